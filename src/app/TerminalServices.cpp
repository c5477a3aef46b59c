#include "app/TerminalServices.h"

#include "controls/UPosTouchKeyboard.h"
#include "data/DataUnit1.h"
#include "printing/ReceiptPrintingDataModule.h"

TDataModule1 *TTerminalServices::dataModule() const
{
    return m_dataModule;
}

TReceiptPrintingDataModule *TTerminalServices::receipts() const
{
    return static_cast<TReceiptPrintingDataModule *>(m_receipts.data());
}

TTouchKeyboard *TTerminalServices::keyboard() const
{
    return static_cast<TTouchKeyboard *>(m_keyboard.data());
}

void TTerminalServices::setDataModule(TDataModule1 *dataModule)
{
    m_dataModule = dataModule;
}

void TTerminalServices::setEngine(TSharedOrderFunctionsHelper *engine, QObject *owner)
{
    m_engine = engine;
    m_engineOwner = owner;
}

void TTerminalServices::setReceipts(TReceiptPrintingDataModule *receipts)
{
    m_receipts = receipts;
}

void TTerminalServices::setKeyboard(TTouchKeyboard *keyboard)
{
    m_keyboard = keyboard;
}
