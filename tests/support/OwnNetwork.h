// A network of the test's own: the test program runs again inside new user, network and mount namespaces, where its
// loopback device also carries the addresses the test asks for and /etc/hosts names them. Whatever the test sends to
// those addresses (a private 10.x or a public-looking 203.0.113.x) stays inside the namespace: nothing reaches a real
// network. Works as root and as a user wherever the kernel lets users make namespaces ("unshare -rnm").
//
//   class tst_X : public QObject {
//       ...
//   public:
//       static void initMain() { OwnNetwork::Enter({{"10.77.0.5", "lanapi.test"}}); }
//   };
//   void tst_X::init()
//   {
//       QVERIFY2(!OwnNetwork::SetUpFailed(), qPrintable(OwnNetwork::Unavailable()));
//       if (!OwnNetwork::Inside())
//           QSKIP(qPrintable(OwnNetwork::Unavailable()));
//   }
#pragma once

#include <QList>
#include <QString>

namespace OwnNetwork {

struct THost {
    QString Address; // IPv4, put on the namespace's loopback device
    QString Name;    // empty: none in /etc/hosts
};

// From a test's initMain, before the application object exists: unless the program already runs inside, runs it
// again inside the namespaces (this process is replaced); inside, brings the loopback device up with `hosts`
// added and /etc/hosts replaced. Where namespaces cannot be made, returns and Unavailable() says why.
void Enter(const QList<THost> &hosts);
// The program runs inside, set up.
bool Inside();
// Why the program does not run inside (empty when it does).
QString Unavailable();
// The namespaces were made but could not be set up: a fault, not a system without namespaces.
bool SetUpFailed();

} // namespace OwnNetwork
