// The kitchen chit printer: the order engine's chit port over the kitchen printing module, with "Retry".
#pragma once

#include "orders/OrderOperationRecords.h"
#include "reporting/ReceiptTypes.h"

#include <QString>
#include <functional>

// What the engine calls once a kitchen send or a void is committed. It prints the chit through the kitchen
// printing module; when that fails it says that the change was saved and offers "Retry", which prints the same
// captured chit again (the send is committed and its lines are marked printed, so nothing else could bring the
// ticket to the kitchen). A chit the printer's queue keeps without printing it yet (a paused printer) is not
// printed again: the user is told that it waits. The outcome handed back is the last attempt's.
class TKitchenChitPrinter : public TKitchenChitPort
{
public:
    // Tells the user that the chit failed (`text`) and, when `canRetry`, asks whether to print it again (true). The
    // terminal's is a message box with "Retry" and "Close"; without one the failure is logged and not retried.
    using TFailurePrompt = std::function<bool(const QString &text, bool canRetry)>;
    // Tells the user something that is not a failure (a chit waiting in a paused printer's queue). Without one it
    // goes to the failure prompt, with no Retry.
    using TNotice = std::function<void(const QString &text)>;
    // The chit of one attempt; the terminal's goes to TKitchenPrintingDataModule::Instance().
    using TOrderPrinter = std::function<TReceiptResult(const TOrderKitchenSendInfo &Info)>;
    using TVoidPrinter = std::function<TReceiptResult(const TOrderVoidInfo &Info)>;

    // Empty printers: the terminal's module.
    explicit TKitchenChitPrinter(TFailurePrompt prompt = {}, TOrderPrinter orderPrinter = {},
                                 TVoidPrinter voidPrinter = {}, TNotice notice = {});

    TKitchenChitOutcome PrintKitchenOrder(const TOrderKitchenSendInfo &Info) override;
    TKitchenChitOutcome PrintKitchenVoid(const TOrderVoidInfo &Info) override;

    static inline const QString KitchenFailedText = QStringLiteral(
        "The kitchen send was saved, but local printing failed. Do not send the order again; press Retry to print "
        "the same chit again.");
    // When printing it again cannot help (the captured chit itself is refused).
    static inline const QString KitchenRefusedText = QStringLiteral(
        "The kitchen send was saved, but local printing failed. Do not send the order again; arrange a kitchen "
        "reprint.");
    static inline const QString VoidFailedText = QStringLiteral(
        "The void was saved, but kitchen printing failed. Do not void the items again; press Retry to print the same "
        "chit again.");
    static inline const QString VoidRefusedText =
        QStringLiteral("The void was saved, but kitchen printing failed. Do not void the items again.");
    // The chit is in the printer's queue but has not printed yet; the reason follows on the next line.
    static inline const QString KitchenWaitingText =
        QStringLiteral("The kitchen send was saved, but its chit has not printed yet. Do not send the order again.");
    static inline const QString VoidWaitingText =
        QStringLiteral("The void was saved, but its chit has not printed yet. Do not void the items again.");

private:
    template <class TInfo, class TPrinter>
    TKitchenChitOutcome printWithRetry(const TInfo &info, const TPrinter &printer, const QString &failedText,
                                       const QString &refusedText, const QString &waitingText);

    TFailurePrompt m_prompt;
    TOrderPrinter m_orderPrinter;
    TVoidPrinter m_voidPrinter;
    TNotice m_notice;
};
