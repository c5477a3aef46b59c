// The daily manager report's controller: the text of one working day's summary, its prints and its notification,
// without widgets.
#pragma once

#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/Money.h"
#include "core/TerminalScope.h"
#include "reporting/PrintSpooler.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct TReportOutputResult;

// One line of the back office's summary of the credit-customer payments an outlet received on a day.
struct TCreditPaymentSummaryRow {
    QString Payment_Kind;
    int Total_Qty = 0;
    TMoney Total_Amount;
};
using TCreditPaymentSummary = QList<TCreditPaymentSummaryRow>;

// The answer to a credit summary request, on the main thread: the rows, or no rows and why.
using TCreditSummaryDone = std::function<void(std::optional<TCreditPaymentSummary> rows, const QString &error)>;
// Asks the back office for the credit payments the scope's outlet received on `day`; `done` is called on the main
// thread, and not at all once `context` is gone. The wiring connects it to the credit-customer service.
using TCreditSummaryRequest =
    std::function<void(const TTerminalScope &scope, const QDate &day, QObject *context, TCreditSummaryDone done)>;

struct TDailyManagerReportOptions {
    QString Receipt_Header;
    // Empty: the credit lines say the summary is not available on this terminal.
    TCreditSummaryRequest creditSummary;
    TControllerPorts ports;          // message and notify
    QPointer<TPrintSpooler> spooler; // where the previews print; without one nothing prints
};

// Composes the report's lines from the outlet's orders of one working day, then appends the credit payments when
// the back office answers. A later Generate makes the earlier answer stale: it is dropped, never appended to the
// newer text. The report is complete once the credit lines are in (or their failure is); only then may it be sent
// to the managers.
class TDailyManagerReportController : public QObject
{
    Q_OBJECT
public:
    static inline const QString NotificationKind = QStringLiteral("DailySummary");
    static inline const QString NoPaymentsText = QStringLiteral("No Payments");
    static inline const QString NoSalesText = QStringLiteral("No Sales Orders");
    static inline const QString CreditFailedText = QStringLiteral("Credit payments could not be loaded");
    static inline const QString NotificationSentText = QStringLiteral("Notification Sent Successfully!");

    TDailyManagerReportController(const TTerminalScope &scope, TDailyManagerReportOptions options,
                                  QObject *parent = nullptr);

    // Builds the text of `day` from the database and asks for the credit summary; false, with the database's
    // message told, when a query fails (the lines built so far stay).
    bool Generate(const QDate &day);
    const QStringList &lines() const { return m_lines; }
    // The lines as the memo holds them, joined by CR LF (what is printed and sent).
    QString text() const;
    // Generated and the credit lines are in.
    bool isComplete() const { return m_complete; }
    bool isNotifying() const { return m_notifying; }
    bool canNotify() const { return m_complete && !m_notifying; }

    // The previews of the A4 and the 80 mm print of the current text, without a print dialog.
    TReportOutputResult PrintA4();
    TReportOutputResult PrintNarrow();
    // Sends the text as a "DailySummary" notification; the answer is told when it arrives.
    void Notify();

    // The per-order text of a delivery company: "%s: %d Orders, Total: %s - %s%% = %s".
    static QString CompanyLine(const QString &name, int orders, TMoney before, TPercentage percentage, TMoney after);
    // A percentage as "0.###": 12.5 -> "12.5", 0 -> "0".
    static QString PercentageText(TPercentage percentage);

Q_SIGNALS:
    // The lines or the state (complete, notifying) changed.
    void changed();

private:
    void appendCredit(std::optional<TCreditPaymentSummary> rows, const QString &error);
    TReportOutputResult print(const QString &templateName);
    void tell(const QString &text, TMessageKind kind = TMessageKind::Error) const;

    TTerminalScope m_scope;
    TDailyManagerReportOptions m_options;
    QStringList m_lines;
    bool m_complete = false;
    bool m_notifying = false;
    TAsyncRequestGuard *m_creditGuard = nullptr;
    TAsyncRequestGuard *m_notifyGuard = nullptr;
};
