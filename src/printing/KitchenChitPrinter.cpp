#include "printing/KitchenChitPrinter.h"

#include "printing/KitchenPrintingDataModule.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKitchenChit, "pelvoro.printing.kitchen")

TKitchenChitPrinter::TKitchenChitPrinter(TFailurePrompt prompt, TOrderPrinter orderPrinter, TVoidPrinter voidPrinter,
                                         TNotice notice)
    : m_prompt(std::move(prompt)), m_orderPrinter(std::move(orderPrinter)), m_voidPrinter(std::move(voidPrinter)),
      m_notice(std::move(notice))
{
    if (!m_prompt) {
        // Without someone to ask, the failure is logged and not retried.
        m_prompt = [](const QString &text, bool) {
            qCWarning(lcKitchenChit).noquote() << text;
            return false;
        };
    }
    if (!m_orderPrinter)
        m_orderPrinter = [](const TOrderKitchenSendInfo &info) { return TKitchenPrintingDataModule::PrintOrder(info); };
    if (!m_voidPrinter)
        m_voidPrinter = [](const TOrderVoidInfo &info) { return TKitchenPrintingDataModule::PrintVoid(info); };
    if (!m_notice)
        m_notice = [prompt = m_prompt](const QString &text) { prompt(text, false); };
}

template <class TInfo, class TPrinter>
TKitchenChitOutcome TKitchenChitPrinter::printWithRetry(const TInfo &info, const TPrinter &printer,
                                                        const QString &failedText, const QString &refusedText,
                                                        const QString &waitingText)
{
    TKitchenChitOutcome outcome;
    outcome.Attempted = true;
    // `info` holds the captured chit and the first attempt's time: every attempt prints exactly what the first one
    // tried to.
    TInfo chit = info;
    if (!chit.ChitTime.isValid())
        chit.ChitTime = QDateTime::currentDateTime();
    for (;;) {
        const TReceiptResult result = printer(chit);
        outcome.Code = result.Code;
        outcome.Desc = result.Desc;
        // Kept by the printer's queue: printing it again would bring the kitchen two chits.
        if (result.isOk() && result.Waiting) {
            outcome.Reported = true;
            m_notice(waitingText + QLatin1Char('\n') + result.Desc);
            return outcome;
        }
        if (result.isOk())
            return outcome;
        // A refused chit (its capture is incomplete) would be refused again.
        const bool canRetry = result.Code != QLatin1String("Invalid");
        const QString text = (canRetry ? failedText : refusedText) + QLatin1Char('\n') + result.Desc;
        outcome.Reported = true;
        if (!m_prompt(text, canRetry))
            return outcome;
    }
}

TKitchenChitOutcome TKitchenChitPrinter::PrintKitchenOrder(const TOrderKitchenSendInfo &Info)
{
    return printWithRetry(Info, m_orderPrinter, KitchenFailedText, KitchenRefusedText, KitchenWaitingText);
}

TKitchenChitOutcome TKitchenChitPrinter::PrintKitchenVoid(const TOrderVoidInfo &Info)
{
    return printWithRetry(Info, m_voidPrinter, VoidFailedText, VoidRefusedText, VoidWaitingText);
}
