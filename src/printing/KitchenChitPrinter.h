// The kitchen chit printer: the order engine's chit port over the kitchen printing module, with "Retry".
#pragma once

#include "orders/OrderOperationRecords.h"
#include "reporting/ReceiptTypes.h"

#include <QString>
#include <functional>

// What the engine calls once a kitchen send or a void is committed. It prints the chit through the kitchen
// printing module; when that fails it says that the change was saved and offers "Retry", which prints the same
// captured chit again (the send is committed and its lines are marked printed, so nothing else could bring the
// ticket to the kitchen). The outcome handed back is the last attempt's.
class TKitchenChitPrinter : public TKitchenChitPort
{
public:
    // Tells the user that the chit failed (`text`) and, when `canRetry`, asks whether to print it again (true). The
    // terminal's is a message box with "Retry" and "Close"; without one the failure is logged and not retried.
    using TFailurePrompt = std::function<bool(const QString &text, bool canRetry)>;
    // The chit of one attempt; the terminal's goes to TKitchenPrintingDataModule::Instance().
    using TOrderPrinter = std::function<TReceiptResult(const TOrderKitchenSendInfo &Info)>;
    using TVoidPrinter = std::function<TReceiptResult(const TOrderVoidInfo &Info)>;

    // Empty printers: the terminal's module.
    explicit TKitchenChitPrinter(TFailurePrompt prompt = {}, TOrderPrinter orderPrinter = {},
                                 TVoidPrinter voidPrinter = {});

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

private:
    template <class TInfo, class TPrinter>
    TKitchenChitOutcome printWithRetry(const TInfo &info, const TPrinter &printer, const QString &failedText,
                                       const QString &refusedText);

    TFailurePrompt m_prompt;
    TOrderPrinter m_orderPrinter;
    TVoidPrinter m_voidPrinter;
};
