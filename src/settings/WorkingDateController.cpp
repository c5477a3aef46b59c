/*
 * Reads and changes the outlet's working date and last closed day kept in POSGeneralSettings. Load
 * caches both dates. Confirm runs one transaction: it locks the settings row, refuses while any
 * order is not closed or when the new date is invalid or earlier than the locked or loaded date,
 * writes both dates, and commits. Only after the commit does it update the cache and send a
 * notification whose answer is told through a copy of the ports. Refusals and database errors roll
 * back and are told to the user.
 */
#include "settings/WorkingDateController.h"

#include "core/DbTransaction.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWorkingDate, "pelvoro.settings.workingdate")

namespace {

using P = TDatabaseParameter;

const char *const SettingsSql = "SELECT Working_Date, Last_Closed_Day FROM POSGeneralSettings WHERE {TENANT}";
// The row every order opening reads under a share lock: held here until the commit.
const char *const SettingsForUpdateSql = "SELECT Working_Date FROM POSGeneralSettings WHERE {TENANT} FOR UPDATE";
// Orders of any working date count: one left in "Check" from an earlier day blocks the change too.
const QString NotClosedOrderSql =
    QStringLiteral("SELECT Master_ID FROM OrdersMaster WHERE {TENANT} AND Financial_Status <> %1 LIMIT 1")
        .arg(SqlLiteral::text(TFinancialStatus::Closed));
// Writes both dates at once; Confirm requires exactly one affected row.
const char *const UpdateSql = "UPDATE POSGeneralSettings SET Working_Date = :Working_Date, "
                              "Last_Closed_Day = :Last_Closed_Day WHERE {TENANT}";

const QString NoSettingsText = QStringLiteral("This outlet has no working date yet.");

// Converts the Latin-1 text and fills in the {TENANT} filter.
QString tenantSql(const char *sql)
{
    return TenantFilter::Sql(QString::fromLatin1(sql));
}

QDateTime midnight(const QDate &day)
{
    // Dates are stored as datetimes at 00:00 local time.
    return QDateTime(day, QTime(0, 0));
}

// A refusal inside the transaction: rolled back, told in the system's words.
struct TRefusal {
    // Told to the user as it is, with the default message kind.
    QString text;
};

} // namespace

TWorkingDateController::TWorkingDateController(const TTerminalScope &scope, TControllerPorts ports,
                                               TNotificationClock clock, QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_clock(std::move(clock))
{}

bool TWorkingDateController::Load()
{
    try {
        TSqlStatement q(m_scope.Connection, tenantSql(SettingsSql), TenantFilter::Parameters(m_scope.Tenant));
        q.exec();
        // A missing row and a null working date are both reported as "no working date yet"; a null
        // Last_Closed_Day only leaves the cached value invalid.
        if (!q.next() || q.isNull(QStringLiteral("Working_Date"))) {
            m_ports.tell(NoSettingsText, TMessageKind::Error);
            return false;
        }
        m_workingDate = q.dateTime(QStringLiteral("Working_Date"));
        m_lastClosedDay =
            q.isNull(QStringLiteral("Last_Closed_Day")) ? QDateTime() : q.dateTime(QStringLiteral("Last_Closed_Day"));
        return true;
    } catch (const EDatabaseError &e) {
        m_ports.tell(DatabaseErrorText(e.message()), TMessageKind::Error);
        return false;
    }
}

TWorkingDateController::TOutcome TWorkingDateController::Confirm(const QDate &Working_Date,
                                                                 const QDate &Last_Closed_Day)
{
    // The loaded date until the locked row is read; it is used in the log line and the
    // notification.
    QDate oldDate = m_workingDate.date();
    TDbTransaction tx(m_scope.Connection);
    try {
        tx.begin();
        TSqlStatement settings(m_scope.Connection, tenantSql(SettingsForUpdateSql),
                               TenantFilter::Parameters(m_scope.Tenant));
        settings.exec();
        if (!settings.next())
            throw TRefusal{NoSettingsText};
        // The date as it stands now that the row is held: a day close elsewhere may have moved it on.
        oldDate = settings.dateTime(QStringLiteral("Working_Date")).date();

        TSqlStatement open(m_scope.Connection, TenantFilter::Sql(NotClosedOrderSql),
                           TenantFilter::Parameters(m_scope.Tenant));
        open.exec();
        if (open.next())
            throw TRefusal{OpenOrdersText};
        // Equal dates pass. Example: the form loaded day 10, but another station moved the date to
        // day 11 before the lock; choosing day 10 is then refused, while day 11 is accepted.
        if (!Working_Date.isValid() || Working_Date < oldDate || Working_Date < m_workingDate.date())
            throw TRefusal{BackwardText};

        TSqlStatement update(
            m_scope.Connection, tenantSql(UpdateSql),
            TenantFilter::Parameters(m_scope.Tenant,
                                     {P::DateTime(QStringLiteral("Working_Date"), midnight(Working_Date)),
                                      P::DateTime(QStringLiteral("Last_Closed_Day"), midnight(Last_Closed_Day))}));
        update.exec();
        // Zero or several rows count as a database error, so the change is rolled back and
        // reported as Failed.
        if (update.numRowsAffected() != 1)
            throw EDatabaseError(QStringLiteral("The outlet's settings row was not updated."));
        tx.commit();
    } catch (const TRefusal &refusal) {
        // The rollback also releases the row lock taken by FOR UPDATE.
        tx.rollback();
        m_ports.tell(refusal.text);
        return TOutcome::Refused;
    } catch (const EDatabaseError &e) {
        tx.rollback();
        qCWarning(lcWorkingDate).noquote() << "the working date was not changed:" << e.message();
        m_ports.tell(DatabaseErrorText(e.message()), TMessageKind::Error);
        return TOutcome::Failed;
    }

    qCInfo(lcWorkingDate).noquote() << "working date" << oldDate.toString(Qt::ISODate) << "->"
                                    << Working_Date.toString(Qt::ISODate) << "by user" << m_scope.LoggedIn_Waiter_ID;
    // The cache changes only after a successful commit, so a refusal or failure keeps the earlier
    // values.
    m_workingDate = midnight(Working_Date);
    m_lastClosedDay = midnight(Last_Closed_Day);

    // The answer comes after the form has closed: it holds on to the ports, never to this controller.
    const TControllerPorts ports = m_ports;
    // Sent only after a saved change; the callback tells the notification service's answer later.
    m_ports.sendNotification(NotificationMessage(oldDate, Working_Date), QStringLiteral("ChangeWorkingDay"),
                             [ports](const QString &Code, const QString &Description) {
                                 ports.tell(NotificationAnswerText(Code, Description));
                             });
    return TOutcome::Saved;
}

QString TWorkingDateController::NotificationMessage(const QDate &oldDate, const QDate &newDate) const
{
    // The report header and the clock supply the common heading; the date lines use DayText.
    return TNotificationText(m_scope.Report_Header, m_clock)
        .line(QStringLiteral("Working Date has been changed:"))
        .line(QStringLiteral("From: ") + TNotificationText::DayText(oldDate))
        .line(QStringLiteral("To: ") + TNotificationText::DayText(newDate))
        .line(QStringLiteral("By: ") + m_scope.LoggedIn_Waiter_Name + QStringLiteral("."))
        .text();
}

QString TWorkingDateController::DatabaseErrorText(const QString &message)
{
    const QString lfcr = QStringLiteral("\n\r");
    // The "\n\r" separator is kept as it is; a blank line separates the advice from the error
    // message.
    return QStringLiteral("Sometiong Went Wrong!") + lfcr +
           QStringLiteral("Please Retry or Call System Administrator") + lfcr + lfcr +
           QStringLiteral("Error Message:") + lfcr + message;
}

QString TWorkingDateController::NotificationAnswerText(const QString &Code, const QString &Description)
{
    // The code "OK" yields NotificationSentText; any other code reads "Failed (<code>):
    // <description>".
    if (Code == QLatin1String("OK"))
        return NotificationSentText;
    return QStringLiteral("Failed (%1): %2").arg(Code, Description);
}
