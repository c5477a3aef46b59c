// What the screens of the terminal are handed: the program's modules as the start-up made them.
#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QObject;
class TAccountantCopyPrintingDataModule;
class TDataModule1;
class TKitchenPrintingDataModule;
class TPrintSpooler;
class TReceiptPrintingDataModule;
class TSharedOrderFunctionsHelper;
class TTouchKeyboard;

// The program's modules as the start-up made them. One object, made by the wiring and shared by every screen it opens,
// so that a screen gets what it needs from here and never from a global; a module the start-up has not made yet, or
// has freed already, is null.
class TTerminalServices
{
public:
    TDataModule1 *dataModule() const;
    TSharedOrderFunctionsHelper *engine() const { return m_engineOwner ? m_engine : nullptr; }
    // The print spooler every paper goes through, and the printing modules that hand it their papers.
    TPrintSpooler *spooler() const;
    TReceiptPrintingDataModule *receipts() const;
    TAccountantCopyPrintingDataModule *accountantCopies() const;
    TKitchenPrintingDataModule *kitchen() const;
    TTouchKeyboard *keyboard() const;
    // Opens a web page (the main window's way of opening one); empty: the desktop's browser.
    const std::function<bool(const QUrl &)> &openUrl() const { return m_openUrl; }

    void setDataModule(TDataModule1 *dataModule);
    // `owner` holds the engine; the engine is gone with it.
    void setEngine(TSharedOrderFunctionsHelper *engine, QObject *owner);
    void setSpooler(TPrintSpooler *spooler);
    void setReceipts(TReceiptPrintingDataModule *receipts);
    void setAccountantCopies(TAccountantCopyPrintingDataModule *accountantCopies);
    void setKitchen(TKitchenPrintingDataModule *kitchen);
    void setKeyboard(TTouchKeyboard *keyboard);
    void setOpenUrl(std::function<bool(const QUrl &)> openUrl) { m_openUrl = std::move(openUrl); }

private:
    QPointer<TDataModule1> m_dataModule;
    TSharedOrderFunctionsHelper *m_engine = nullptr;
    QPointer<QObject> m_engineOwner;
    QPointer<QObject> m_spooler;
    QPointer<QObject> m_receipts;
    QPointer<QObject> m_accountantCopies;
    QPointer<QObject> m_kitchen;
    QPointer<QObject> m_keyboard;
    std::function<bool(const QUrl &)> m_openUrl;
};

using TTerminalServicesPtr = std::shared_ptr<TTerminalServices>;
