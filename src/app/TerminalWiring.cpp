#include "app/TerminalWiring.h"

#include "api/ApiHttp.h"
#include "app/MainCommands.h"
#include "app/PosUpdateWindowUnit.h"
#include "app/SplashUnit.h"
#include "app/TerminalPorts.h"
#include "controls/DialogFactory.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UPosTouchKeyboard.h"
#include "core/ProcessMemory.h"
#include "printdialogs/PrintOutcomePresenter.h"
#include "printdialogs/QtReportOutputSink.h"
#include "printing/AccountantCopyPrintingDataModule.h"
#include "printing/KitchenPrintingDataModule.h"
#include "printing/PrintingScope.h"
#include "printing/ReceiptPrintingDataModule.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screenforms/PostCloseDialogUnit.h"
#include "settingsforms/DatabaseConnectionSettingsUnit.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <exception>

Q_LOGGING_CATEGORY(lcWiring, "pelvoro.app.wiring")

namespace {

// The order engine as a module of the program: it lives as long as the program and is reachable
// through SharedOrderFunctionsHelper while it does.
class TSharedOrderFunctionsModule : public QObject
{
public:
    TSharedOrderFunctionsHelper *helper() { return &m_helper; }

    explicit TSharedOrderFunctionsModule(TDataModule1 *dataModule)
    {
        setObjectName(QStringLiteral("TSharedOrderFunctionsHelper"));
        m_helper.setConnection(dataModule->ADOConnection1());
        m_helper.setContextProvider([dm = QPointer<TDataModule1>(dataModule)] {
            return dm ? TOrderEngineContext::fromScope(dm->Scope()) : TOrderEngineContext();
        });
        SharedOrderFunctionsHelper = &m_helper;
    }
    ~TSharedOrderFunctionsModule() override
    {
        if (SharedOrderFunctionsHelper == &m_helper)
            SharedOrderFunctionsHelper = nullptr;
    }

private:
    TSharedOrderFunctionsHelper m_helper;
};

TPrintingScopeProvider printingScopeOf(TDataModule1 *dataModule, TPrintSpooler *spooler)
{
    return [dm = QPointer<TDataModule1>(dataModule), spooler = QPointer<TPrintSpooler>(spooler)] {
        return dm ? TerminalWiring::PrintingScope(*dm, spooler) : TPrintingScope();
    };
}

// The print spooler (every paper goes through it, off the main thread), what tells the cashier of its papers, and
// the printing modules that hand it their papers, in the order they are freed backwards: the modules go before
// the spooler, the spooler before the engine and the data module.
void createPrinting(TStartupContext &context, TTerminalServices &services, const TTerminalWiringOptions &options)
{
    std::shared_ptr<TReportOutputSink> sink =
        options.outputSink ? options.outputSink() : std::shared_ptr<TReportOutputSink>();
    if (!sink)
        sink = std::make_shared<TQtReportOutputSink>();
    TPrintSpooler *spooler = context.adopt(std::make_unique<TPrintSpooler>(sink, options.spoolerLimits));
    services.setSpooler(spooler);
    context.adopt(std::make_unique<TPrintOutcomePresenter>(*spooler));
    const TPrintingScopeProvider scope = printingScopeOf(services.dataModule(), spooler);
    services.setReceipts(context.adopt(std::make_unique<TReceiptPrintingDataModule>(scope, services.engine())));
    services.setAccountantCopies(context.adopt(std::make_unique<TAccountantCopyPrintingDataModule>(scope)));
    services.setKitchen(context.adopt(std::make_unique<TKitchenPrintingDataModule>(scope)));
}

// At start-up: the settings form with the reason in red, and no main window to restart through.
void openStartupDatabaseSettings(TDataModule1 &dataModule, const QString &statusText)
{
    TDatabaseConnectionSettingsForm form(&dataModule);
    form.SetStatus(statusText, TStatusTone::Failure);
    Dialogs().exec(form);
}

// The orders screen for a kind (0: all kinds), with the data module's settings and customer displays.
void openOrdersScreen(const TTerminalServicesPtr &services, int orderKind)
{
    const QPointer<TDataModule1> dm = services->dataModule();
    TSharedOrderFunctionsHelper *engine = services->engine();
    if (!dm || !engine)
        return;
    TOrdersManagementOptions options;
    options.settings.GMT_Offset_In_Minutes = dm->GMT_Offset_In_Minutes;
    options.settings.Currency_Symbol_PL = dm->Currency_Symbol_PL;
    options.settings.Limit_To_Waiter_Orders = dm->Limit_To_Waiter_Orders;
    options.displays.pole = [dm](const QString &upper, const QString &lower) {
        if (dm)
            dm->ShowCustomerDisplay(upper, lower);
    };
    options.displays.showOrder = [dm](int kind, const QString &kindDesc, TMoney valueNet) {
        if (dm)
            dm->SecondScreen().ShowOrder(kind, kindDesc, valueNet);
    };
    options.displays.showIdle = [dm] {
        if (dm)
            dm->SecondScreen().ShowIdle();
    };
    // The commands: the managers' notifications, the settings they read and the post-close outputs. The order
    // dialogs the screen does not bring itself come with their own screens.
    options.ports.notify = TerminalPorts::Notifier(dm);
    options.keyboard = services->keyboard();
    options.commands.printReceipt = TerminalPorts::ReceiptPrinter(services);
    options.commands.printKitchenChit = TerminalPorts::KitchenChitPrinter(services);
    options.commands.printVoidChit = TerminalPorts::VoidChitPrinter(services);
    options.spooler = services->spooler();
    options.commands.Takeaway_Ask_For_Customer_Info = dm->Takeaway_Ask_For_Customer_Info;
    options.commands.PrintAccountantCopy = dm->PrintAccountantCopy;
    options.commands.writeWelcome = [dm] {
        if (dm)
            dm->WriteWelcome();
    };
    TPostCloseSettings postClose;
    postClose.PrintDoubleCheck = dm->PrintDoubleCheck;
    postClose.PrintAccountantCopy = dm->PrintAccountantCopy;
    postClose.Notifications_Language = dm->Notifications_Language;
    postClose.Currency_Symbol_PL = dm->Currency_Symbol_PL;
    TPostClosePorts postClosePorts;
    postClosePorts.printReceipt = TerminalPorts::ReceiptPrinter(services);
    postClosePorts.printAccountantCopy = TerminalPorts::AccountantCopyPrinter(services);
    options.dialogs.postCloseOutputs = [dm, postClose, postClosePorts](int orderKind, qint64 masterId) {
        QString warning;
        if (dm) {
            TPostCloseContext context{dm->Scope(), postClose, postClosePorts};
            TPostCloseDialogForm::RunPostCloseOutputs(QApplication::activeWindow(), orderKind, warning, masterId,
                                                      context);
        }
        return warning;
    };
    const std::unique_ptr<TOrdersManagementForm> form = TOrdersManagementForm::CreateWithOrderKind(
        orderKind, dm->Scope(), engine, std::move(options), QApplication::activeWindow());
    form->setWindowState(Qt::WindowMaximized);
    Dialogs().exec(*form);
}

void showWarningBox(const QString &text)
{
    QMessageBox::warning(nullptr, TerminalStartup::ApplicationTitle, text);
}

// A screen of the main window's commands, unless the options bring their own.
void registerScreen(TMainFormOptions &options, const QString &name, std::function<void(QWidget *parent)> open)
{
    if (!options.screens.contains(name))
        options.screens.insert(name, std::move(open));
}

} // namespace

namespace TerminalWiring {

TPrintingScope PrintingScope(const TDataModule1 &dataModule, TPrintSpooler *spooler)
{
    TPrintingScope scope;
    scope.Spooler = spooler;
    scope.Terminal = dataModule.Scope();
    scope.Receipt_Language = dataModule.Receipt_Language;
    scope.Receipt_Header = dataModule.Receipt_Header;
    scope.Receipt_Footer = dataModule.Receipt_Footer;
    scope.LogoGraphic = dataModule.LogoGraphic;
    scope.KitchenCopyGraphic = dataModule.KitchenCopyGraphic;
    scope.Training_Mode = dataModule.Training_Mode;
    scope.PrintAccountantCopy = dataModule.PrintAccountantCopy;
    return scope;
}

int OfferKeptChits(TKitchenPrintingDataModule &kitchen, TPrintSpooler &spooler,
                   const std::function<bool(const QStringList &lines)> &ask)
{
    QList<qint64> papers;
    QString error;
    const QStringList lines = kitchen.HoldKeptChits(&papers, &error);
    if (!error.isEmpty())
        qCWarning(lcWiring).noquote() << "kitchen chits kept from before a stop could not all be offered:" << error;
    if (papers.isEmpty())
        return 0;
    // Printed only when the cashier says so; otherwise each stays in the list of papers not printed.
    const QString question = TKitchenPrintingDataModule::KeptChitsQuestion(lines);
    const bool printNow = ask ? ask(lines) : Dialogs().confirm(nullptr, question);
    if (printNow) {
        for (const qint64 id : std::as_const(papers))
            spooler.retry(id);
    }
    return int(papers.size());
}

TStartupHooks MakeStartupHooks(TTerminalWiringOptions options)
{
    const auto services = std::make_shared<TTerminalServices>();
    if (!options.openDatabaseSettings)
        options.openDatabaseSettings = openStartupDatabaseSettings;
    // Under the kiosk's service a restart is the exit status the service starts the terminal again on: a second
    // process started from here would end with the service's first one.
    if (!options.mainForm.startProgram && TerminalStartup::restartExitStatus() != 0) {
        options.mainForm.startProgram = [](const QString &, const QStringList &, const QString &, QString *) {
            TerminalStartup::requestExitCode(TerminalStartup::restartExitStatus());
            return true;
        };
    }
    services->setOpenUrl(options.mainForm.openUrl);
    // Every screen of the main window's commands, opened with what the start-up made; a screen the options bring
    // already (a test's) stays.
    for (const TMainCommand &row : MainCommands::Table()) {
        if (row.Kind == TMainCommandKind::Screen)
            registerScreen(options.mainForm, row.Screen,
                           [services, open = row.Open](QWidget *parent) { open(services, parent); });
    }
    if (!options.mainForm.openOrdersScreen)
        options.mainForm.openOrdersScreen = [services](int orderKind) {
            openOrdersScreen(services, orderKind);
            // The screen's items, tiles and lines are freed with it: their pages go back until the next opening.
            ProcessMemory::releaseFreed();
        };
    if (!options.mainForm.startUpdateCheck)
        options.mainForm.startUpdateCheck = PosUpdate::NewMainWindowWorkflow;
    if (!options.createMainWindow) {
        options.createMainWindow = [mainForm = options.mainForm,
                                    services](TStartupContext &, TDataModule1 &dataModule) -> std::unique_ptr<QWidget> {
            TMainFormOptions withPrinting = mainForm;
            withPrinting.spooler = services->spooler();
            return std::make_unique<TMainForm>(&dataModule, withPrinting);
        };
    }

    TStartupHooks hooks;
    hooks.initialiseUnits = [] {
        TApiHttp::InitialiseUnit();
        // A long wait for the database or the back office shows the wait box over the window.
        TMainThreadWait::setPresenter(TFetchingDataForm::WaitPresenter());
    };

    hooks.createDataModules = [options, services](TStartupContext &context) {
        TDataModule1 *dataModule = context.adopt(std::make_unique<TDataModule1>(options.dataModule));
        services->setDataModule(dataModule);
        if (!dataModule->Connect()) {
            qCWarning(lcWiring).noquote() << "the start-up connect failed:" << dataModule->LastConnectError();
            if (TSplashForm *splash = context.splash())
                splash->hide();
            // Which server was tried and why it failed, so that the settings can be put right.
            const QString why = dataModule->LastConnectError();
            try {
                options.openDatabaseSettings(*dataModule, why.isEmpty() ? StartupConnectFailedText
                                                                        : StartupConnectFailedText + u'\n' + why);
            } catch (const std::exception &e) {
                qCWarning(lcWiring) << "the database connection settings failed:" << e.what();
            } catch (...) {
                qCWarning(lcWiring) << "the database connection settings failed";
            }
            if (!dataModule->isConnected()) {
                qCInfo(lcWiring) << "no database connection: the terminal ends";
                return false;
            }
            if (TSplashForm *splash = context.splash())
                splash->showNow();
        }

        TSharedOrderFunctionsModule *engine = context.adopt(std::make_unique<TSharedOrderFunctionsModule>(dataModule));
        services->setEngine(engine->helper(), engine);
        createPrinting(context, *services, options);
        services->setKeyboard(context.adopt(CreateTouchKeyboard1()));
        if (options.servicesMade)
            options.servicesMade(services);
        return true;
    };

    hooks.createMainWindow = [options, services](TStartupContext &context) -> std::unique_ptr<QWidget> {
        TDataModule1 *dataModule = services->dataModule();
        if (!dataModule)
            return nullptr;
        std::unique_ptr<QWidget> window = options.createMainWindow(context, *dataModule);
        if (window) {
            // Runs once the event loop does, which is after the splash has gone.
            QTimer::singleShot(0, window.get(),
                               [dm = QPointer<TDataModule1>(dataModule), show = options.showWarnings, w = window.get(),
                                services, ask = options.askKeptChits] {
                                   if (!dm)
                                       return;
                                   // The chits a stop of this station kept from the kitchen, before anything new is
                                   // sent.
                                   if (services->kitchen() && services->spooler())
                                       OfferKeptChits(*services->kitchen(), *services->spooler(), ask);
                                   const QStringList warnings = dm->TakeSettingsWarnings();
                                   if (warnings.isEmpty())
                                       return;
                                   const QString text = warnings.join(QStringLiteral("\n\n"));
                                   if (show)
                                       show(text);
                                   else if (auto *mainForm = qobject_cast<TMainForm *>(w))
                                       mainForm->ShowWarningBanner(text);
                                   else
                                       showWarningBox(text);
                               });
        }
        return window;
    };

    // The system's request to end (SIGTERM) logs out and closes as the cashier's Exit does.
    hooks.endMainWindow = [](QWidget *window) {
        if (auto *mainForm = qobject_cast<TMainForm *>(window))
            mainForm->btn_ExitClick();
        else
            window->close();
    };

    // Requests still running are cancelled; a pool thread that does not end in time is not waited for.
    hooks.finaliseUnits = [] {
        TMainThreadWait::setPresenter({});
        TApiHttp::ShutDown(3000);
    };
    return hooks;
}

} // namespace TerminalWiring
