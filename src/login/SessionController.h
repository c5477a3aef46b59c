// The session at the main window: the checks before a login, the login method's form, who is logged in, and the
// unpaid bills; no widgets.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class TDataModule1;

// The login forms the outlet's login method chooses between.
enum class TLoginFormKind { UserComboWithPassword, CardWithPassword, CardOnly };

// Works on the terminal's data module, which holds the user logged in and their roles. Its answers come on the main
// thread and never after the controller is gone.
class TSessionController : public QObject
{
    Q_OBJECT
public:
    static inline const QString NotConnectedText = QStringLiteral("You Are Not Connected to Internet!");
    static inline const QString ApiNotAvailableText =
        QStringLiteral("Corvane Api Server is not available, please try again later");
    static inline const QString LoginMethodNotDefinedText = QStringLiteral("Login Method is Not Defined!");
    static inline const QString BillsNotCheckedText = QStringLiteral("We Could Not Check Your Bills");

    explicit TSessionController(TDataModule1 *dataModule, QObject *parent = nullptr);

    // Checks the internet, then the back office; `done` gets the text of the first check that failed, or nothing
    // when both passed. The back office's status request waits for up to the cloud's time-outs on a pool thread,
    // so the caller's window keeps painting; an answer without internet comes at once.
    void CheckConnections(std::function<void(const QString &problem)> done);
    bool isCheckingConnections() const { return m_checking > 0; }

    // The form of the outlet's login method; an unknown method gives the user-and-PIN form and `problem` the text
    // that says so.
    TLoginFormKind LoginFormKind(QString *problem = nullptr) const;
    // After the login form closed with OK: true when somebody is logged in now, whom the second screen then
    // welcomes.
    bool CompleteLogin();
    QString LoggedInName() const;
    // The user and their roles go, so that nobody keeps the last user's rights; the second screen shows the
    // welcome without a name, then idles.
    void LogOut();

    // Asks the back office how many bills of the customer are unpaid; `done` gets the count, or the text that
    // says why it could not be known.
    void CheckUnpaidBills(std::function<void(int count, const QString &error)> done);

private:
    QPointer<TDataModule1> m_dataModule;
    int m_checking = 0;
};
