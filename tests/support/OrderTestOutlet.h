// The order tests' outlet: its settings row, counters and tables, and order rows written directly.
#pragma once

#include "core/Money.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"

#include <QDate>
#include <QSqlDatabase>
#include <QVariant>

// One outlet ready to take orders in a test database: its settings row, the seven counters and two
// dining tables, plus order rows written directly for tests of operations that find them in place.
namespace OrderTestOutlet {

constexpr qint64 CustomerId = 7;
constexpr qint64 RestaurantId = 8;
constexpr qint64 OutletId = 9;
constexpr qint64 TableId = 101;
constexpr qint64 SecondTableId = 102;

// The logged-in cashier with the closing and discount roles, VAT 15 %, three currency decimals.
TOrderEngineContext context();
// A connection that reads NUMERIC exactly.
QSqlDatabase connect(TestDatabase &db, const QString &name);

// A terminal's connection to `database` (as TestDatabase::params() gives it) that goes through `proxy`, reads NUMERIC
// exactly and waits at most `responseDeadlineMs` for an answer (0: the connection's own bound); closed when it goes.
// `db` is not open, with `error` set, when it could not be opened.
class ProxiedConnection
{
public:
    ProxiedConnection(TDbConnectionParams database, const TcpProxy &proxy, const QString &name,
                      int responseDeadlineMs = 0);
    ~ProxiedConnection();
    ProxiedConnection(const ProxiedConnection &) = delete;
    ProxiedConnection &operator=(const ProxiedConnection &) = delete;

    QSqlDatabase db;
    QString error;

private:
    QString m_name;
};
// Settings row (working date 2024-05-01), every counter at 0, tables TableId and SecondTableId.
void seed(QSqlDatabase db);
// Empties every table seed() and the order tests fill, then seeds again.
void reset(QSqlDatabase db);

void addOrder(QSqlDatabase db, qint64 masterId, int kind = 1, const QString &status = QStringLiteral("Open"),
              TMoney delivery = TMoney(), int origin = 1);
void addLine(QSqlDatabase db, qint64 masterId, qint64 detailId, TMoney taxedPrice, TMoney selectiveTax = TMoney(),
             TMoney cost = TMoney());
void addPayment(QSqlDatabase db, qint64 masterId, qint64 paymentId, TMoney amount);

// Runs a fixture statement; a failure ends the test run with the database's message.
void exec(QSqlDatabase db, const QString &sql);
// The first column of the first row (invalid when there is no row).
QVariant scalar(QSqlDatabase db, const QString &sql);
TMoney money(QSqlDatabase db, const QString &sql);
inline TMoney m(const char *text)
{
    return *TMoney::parse(QString::fromLatin1(text));
}

} // namespace OrderTestOutlet
