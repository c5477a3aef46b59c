/*
 * Getters and setters of TTerminalServices. Each module is held through a QPointer, so its getter
 * returns null once the object is destroyed. The spooler, the printing modules and the keyboard
 * are stored as QPointer<QObject> and cast back with static_cast to the type their setter took.
 * That cast holds because each is written only by that setter.
 */
#include "app/TerminalServices.h"

#include "controls/UPosTouchKeyboard.h"
#include "data/DataUnit1.h"
#include "printing/AccountantCopyPrintingDataModule.h"
#include "printing/KitchenPrintingDataModule.h"
#include "printing/ReceiptPrintingDataModule.h"
#include "reporting/PrintSpooler.h"

TDataModule1 *TTerminalServices::dataModule() const
{
    return m_dataModule;
}

TReceiptPrintingDataModule *TTerminalServices::receipts() const
{
    return static_cast<TReceiptPrintingDataModule *>(m_receipts.data());
}

TPrintSpooler *TTerminalServices::spooler() const
{
    return static_cast<TPrintSpooler *>(m_spooler.data());
}

TAccountantCopyPrintingDataModule *TTerminalServices::accountantCopies() const
{
    return static_cast<TAccountantCopyPrintingDataModule *>(m_accountantCopies.data());
}

TKitchenPrintingDataModule *TTerminalServices::kitchen() const
{
    return static_cast<TKitchenPrintingDataModule *>(m_kitchen.data());
}

void TTerminalServices::setSpooler(TPrintSpooler *spooler)
{
    m_spooler = spooler;
}

void TTerminalServices::setAccountantCopies(TAccountantCopyPrintingDataModule *accountantCopies)
{
    m_accountantCopies = accountantCopies;
}

void TTerminalServices::setKitchen(TKitchenPrintingDataModule *kitchen)
{
    m_kitchen = kitchen;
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
    // The engine is kept as a plain pointer. engine() returns it only while owner still exists, so
    // a null owner makes it null at once.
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
