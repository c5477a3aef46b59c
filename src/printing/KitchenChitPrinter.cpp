#include "printing/KitchenChitPrinter.h"

#include "controls/DialogFactory.h"
#include "controls/TouchControlsCommon.h"
#include "printing/KitchenPrintingDataModule.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>

TKitchenChitPrinter::TKitchenChitPrinter(TFailurePrompt prompt, TOrderPrinter orderPrinter, TVoidPrinter voidPrinter)
    : m_prompt(std::move(prompt)), m_orderPrinter(std::move(orderPrinter)), m_voidPrinter(std::move(voidPrinter))
{
    if (!m_prompt)
        m_prompt = [](const QString &text, bool canRetry) { return AskToRetry(text, canRetry); };
    if (!m_orderPrinter)
        m_orderPrinter = [](const TOrderKitchenSendInfo &info) { return TKitchenPrintingDataModule::PrintOrder(info); };
    if (!m_voidPrinter)
        m_voidPrinter = [](const TOrderVoidInfo &info) { return TKitchenPrintingDataModule::PrintVoid(info); };
}

bool TKitchenChitPrinter::AskToRetry(const QString &text, bool canRetry, QWidget *parent)
{
    if (!canRetry) {
        Dialogs().message(parent, text, QMessageBox::Critical);
        return false;
    }
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Retry | QMessageBox::Close, parent);
    box.setDefaultButton(QMessageBox::Retry);
    box.setFont(touchFont(20));
    for (QAbstractButton *button : box.buttons()) {
        button->setMinimumSize(140, 56);
        button->setFont(touchFont(20, true));
    }
    return Dialogs().exec(box) == QMessageBox::Retry;
}

template <class TInfo, class TPrinter>
TKitchenChitOutcome TKitchenChitPrinter::printWithRetry(const TInfo &info, const TPrinter &printer,
                                                        const QString &failedText, const QString &refusedText)
{
    TKitchenChitOutcome outcome;
    outcome.Attempted = true;
    for (;;) {
        // `info` holds the captured chit: every attempt prints exactly what the first one tried to.
        const TReceiptResult result = printer(info);
        outcome.Code = result.Code;
        outcome.Desc = result.Desc;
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
    return printWithRetry(Info, m_orderPrinter, KitchenFailedText, KitchenRefusedText);
}

TKitchenChitOutcome TKitchenChitPrinter::PrintKitchenVoid(const TOrderVoidInfo &Info)
{
    return printWithRetry(Info, m_voidPrinter, VoidFailedText, VoidRefusedText);
}
