#include "app/TerminalWiring.h"

#include "api/ApiHttp.h"
#include "api/CreditCustomerService.h"
#include "app/PosUpdateWindowUnit.h"
#include "app/SplashUnit.h"
#include "app/TerminalPorts.h"
#include "backoffice/OrderJsonHelper.h"
#include "backofficeforms/CashManagementUnit.h"
#include "backofficeforms/ChartScreens.h"
#include "backofficeforms/CreditCustomersManagementUnit.h"
#include "backofficeforms/CreditCustomersReportsUnit.h"
#include "backofficeforms/DailyManagerReportUnit.h"
#include "backofficeforms/ItemPaymentAuditReportForms.h"
#include "backofficeforms/OrdersWithComplementaryItemsUnit.h"
#include "backofficeforms/PulseUnit.h"
#include "backofficeforms/ReportsBetweenDatesForms.h"
#include "backofficeforms/SubscriptionInvoicesUnit.h"
#include "backofficeforms/UploadOrdersRestUnit.h"
#include "controls/DialogFactory.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UPosTouchKeyboard.h"
#include "core/ProcessMemory.h"
#include "core/ScreenIds.h"
#include "loginforms/ChangePasswordUnit.h"
#include "loginforms/GetApproval.h"
#include "printing/AccountantCopyPrintingDataModule.h"
#include "printing/KitchenChitPrinter.h"
#include "printing/KitchenPrintingDataModule.h"
#include "printing/PrintingScope.h"
#include "printing/ReceiptPrintingDataModule.h"
#include "screenforms/DeliveryAddressesUnit.h"
#include "screenforms/OrderBrowserForms.h"
#include "screenforms/OrderKindDialogs.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screenforms/PostCloseDialogUnit.h"
#include "screenforms/SwitchOrderForms.h"
#include "settingsforms/CheckApiStatusUnit.h"
#include "settingsforms/DatabaseConnectionSettingsUnit.h"
#include "settingsforms/OutletSettingsUnits.h"
#include "settingsforms/POSSettingsUnit.h"
#include "settingsforms/SyncAssetsUnit.h"
#include "settingsforms/WorkingDateUnit.h"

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

TPrintingScopeProvider printingScopeOf(TDataModule1 *dataModule)
{
    return [dm = QPointer<TDataModule1>(dataModule)] {
        return dm ? TerminalWiring::PrintingScope(*dm) : TPrintingScope();
    };
}

using TServices = std::shared_ptr<TTerminalServices>;

// The printing modules in the start-up's order (receipts, then the accountant copy); the kitchen module is made
// by its first chit, which the engine prints through its chit port once a send or a void is committed.
void createPrintingModules(TStartupContext &context, TTerminalServices &services)
{
    const TPrintingScopeProvider scope = printingScopeOf(services.dataModule());
    ReceiptPrintingDataModule = context.adopt(std::make_unique<TReceiptPrintingDataModule>(scope, services.engine()));
    services.setReceipts(ReceiptPrintingDataModule);
    AccountantCopyPrintingDataModule = context.adopt(std::make_unique<TAccountantCopyPrintingDataModule>(scope));
    TAccountantCopyPrintingDataModule::setDefaultScopeProvider(scope);
    TKitchenPrintingDataModule::setDefaultScopeProvider(scope);
    if (TSharedOrderFunctionsHelper *engine = services.engine())
        engine->setKitchenChitPort(std::make_shared<TKitchenChitPrinter>(
            [](const QString &text, bool canRetry) { return AskToRetry(nullptr, text, canRetry); }));
}

// At start-up: the settings form with the reason in red, and no main window to restart through.
void openStartupDatabaseSettings(TDataModule1 &dataModule, const QString &statusText)
{
    TDatabaseConnectionSettingsForm form(&dataModule);
    form.SetStatus(statusText, TStatusTone::Failure);
    Dialogs().exec(form);
}

// From the main window's menu: a restart is offered once a new host is saved.
void openDatabaseSettingsScreen(const TServices &services, QWidget *parent)
{
    const QPointer<TMainForm> mainForm = qobject_cast<TMainForm *>(parent);
    TDatabaseConnectionSettingsOptions options;
    options.mainWindowShowing = [mainForm] { return mainForm && mainForm->isVisible(); };
    bool restart = false;
    {
        TDatabaseConnectionSettingsForm form(services->dataModule(), options, parent);
        Dialogs().exec(form);
        restart = form.RestartChosen();
    }
    if (restart && mainForm)
        mainForm->RestartApplication();
}

// The orders screen for a kind (0: all kinds), with the data module's settings and customer displays.
void openOrdersScreen(const TServices &services, int orderKind)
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

// Creates the screen, runs it modally through the dialog factory and frees it.
template <class TForm, class... TArgs> void runModal(TArgs &&...args)
{
    TForm form(std::forward<TArgs>(args)...);
    Dialogs().exec(form);
}

// A settings form of the program's data module, run modally; a screen registered already (a test's) stays.
// `prepare` is handed the form before it is shown.
template <typename TForm>
void registerSettingsScreen(TMainFormOptions &options, const QString &name, const TServices &services,
                            std::function<void(TForm &)> prepare = {})
{
    registerScreen(options, name, [services, prepare](QWidget *parent) {
        TDataModule1 *dm = services->dataModule();
        if (!dm)
            return;
        const std::unique_ptr<TForm> form = TForm::create(*dm, parent);
        if (prepare)
            prepare(*form);
        Dialogs().exec(*form);
    });
}

// A report between two dates on the program's data module, run modally; a screen registered already stays.
template <typename TForm>
void registerReportScreen(TMainFormOptions &options, const QString &name, const TServices &services)
{
    registerScreen(options, name, [services](QWidget *parent) {
        TDataModule1 *dm = services->dataModule();
        if (!dm)
            return;
        TReportScreenOptions report;
        report.Receipt_Header = dm->Receipt_Header;
        runModal<TForm>(dm->Scope(), std::move(report), parent);
    });
}

template <typename TForm>
void registerChartScreen(TMainFormOptions &options, const QString &name, const TServices &services)
{
    registerScreen(options, name, [services](QWidget *parent) {
        if (TDataModule1 *dm = services->dataModule())
            runModal<TForm>(dm->Scope(), TChartScreenOptions(), parent);
    });
}

void openDailyManagerReport(const TServices &services, QWidget *parent)
{
    TDataModule1 *dm = services->dataModule();
    if (!dm)
        return;
    TDailyManagerReportOptions options;
    options.Receipt_Header = dm->Receipt_Header;
    options.ports.notify = TerminalPorts::Notifier(dm);
    // The day's credit-customer payments of this outlet, from the back office.
    options.creditSummary = [](const TTerminalScope &scope, const QDate &day, QObject *context,
                               TCreditSummaryDone done) {
        TCreditCustomerService::GetPaymentSummaryAsync(
            scope.Tenant.Customer_ID.toLongLong(), scope.Tenant.Restaurant_ID.toLongLong(),
            scope.Tenant.Outlet_ID.toLongLong(), day, context,
            [done = std::move(done)](std::optional<TPaymentSummaryList> summary, const QString &error) {
                if (!summary) {
                    done(std::nullopt, error);
                    return;
                }
                TCreditPaymentSummary rows;
                for (const TPaymentSummaryDto &s : *summary)
                    rows.append({s.Payment_Kind, s.Total_Qty, s.Total_Amount});
                done(rows, error);
            });
    };
    runModal<TReports_DailyManagerReportForm>(dm->Scope(), std::move(options), parent);
}

// The order browsers' ports: the manager notifications and approvals of the program's data module, and its
// receipt printer.
TOrderBrowserPorts orderBrowserPorts(const TServices &services, QWidget *parent)
{
    TOrderBrowserPorts ports;
    const QPointer<TDataModule1> dm = services->dataModule();
    ports.ports.notify = TerminalPorts::Notifier(dm);
    ports.ports.approve =
        Approvals::ApprovalPort([dm] { return dm ? dm->Scope() : TTerminalScope(); }, parent, services->keyboard());
    ports.printReceipt = TerminalPorts::ReceiptPrinter(services);
    return ports;
}

// A screen on the program's data module and, with `needsEngine`, its order engine; it does not open without them.
void registerOrderScreen(TMainFormOptions &options, const QString &name, const TServices &services, bool needsEngine,
                         std::function<void(const TServices &, const TTerminalScope &, QWidget *)> open)
{
    registerScreen(options, name, [services, needsEngine, open = std::move(open)](QWidget *parent) {
        TDataModule1 *dm = services->dataModule();
        if (dm && (!needsEngine || services->engine()))
            open(services, dm->Scope(), parent);
    });
}

void registerOrderBrowsers(TMainFormOptions &options, const TServices &services)
{
    registerOrderScreen(options, ScreenIds::TRePrintReceipetForm, services, false,
                        [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                            TRePrintReceipetForm::Execute(scope, orderBrowserPorts(s, parent), parent);
                        });
    registerOrderScreen(options, ScreenIds::TReOpenOrderForm, services, true,
                        [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                            TReOpenOrderForm::Execute(scope, s->engine(), orderBrowserPorts(s, parent), parent);
                        });
    registerOrderScreen(options, ScreenIds::TForceCloseOrderForm, services, true,
                        [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                            TForceCloseOrderForm::Execute(scope, s->engine(), orderBrowserPorts(s, parent), parent);
                        });
    registerOrderScreen(options, ScreenIds::TSwitchOrderChangeTableForm, services, false,
                        [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                            TSwitchOrderChangeTableForm::Execute(scope, s->engine(), parent);
                        });
    registerOrderScreen(options, ScreenIds::TSwitchOrderChangeWaiterForm, services, false,
                        [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                            TSwitchOrderChangeWaiterForm::Execute(scope, s->engine(), parent);
                        });
    registerOrderScreen(options, ScreenIds::TCustomerHistoryForm, services, false,
                        [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                            TCustomerHistoryForm::Execute(scope, orderBrowserPorts(s, parent), parent);
                        });
}

// The address book's add and modify go through the same address dialog as a new delivery order.
TAddressEntry addressEntry()
{
    return [](TDeliveryAddress &address, QWidget *parent) {
        TAddressDetForm form(parent);
        form.SetAddress(address);
        if (Dialogs().exec(form) != QDialog::Accepted)
            return false;
        const TDeliveryAddress entered = form.Address();
        // The dialog has no id, city or street: those of the address edited stay.
        address.Phone_Number = entered.Phone_Number;
        address.Customer_Name = entered.Customer_Name;
        address.Area = entered.Area;
        address.Building = entered.Building;
        address.Floor = entered.Floor;
        address.Flat = entered.Flat;
        address.Remarks = entered.Remarks;
        return true;
    };
}

void registerReportScreens(TMainFormOptions &options, const TServices &services)
{
    registerReportScreen<TReports_SalesByDate_DetailsForm>(options, ScreenIds::TReports_SalesByDate_DetailsForm,
                                                           services);
    registerReportScreen<TReports_SalesByDate_SummaryForm>(options, ScreenIds::TReports_SalesByDate_SummaryForm,
                                                           services);
    registerReportScreen<TReports_DiscountedOrdersDailyForm>(options, ScreenIds::TReports_DiscountedOrdersDailyForm,
                                                             services);
    registerReportScreen<TReports_ComplementaryOrdersDailyForm>(
        options, ScreenIds::TReports_ComplementaryOrdersDailyForm, services);
    registerReportScreen<TReports_MobileCompaniesOrdersDetailedForm>(
        options, ScreenIds::TReports_MobileCompaniesOrdersDetailedForm, services);
    registerReportScreen<TReports_MobileCompaniesOrdersSummaryForm>(
        options, ScreenIds::TReports_MobileCompaniesOrdersSummaryForm, services);
    registerScreen(options, ScreenIds::TReports_DailyManagerReportForm,
                   [services](QWidget *parent) { openDailyManagerReport(services, parent); });
    registerReportScreen<TRepListOfOrderedItemsForm>(options, ScreenIds::TRepListOfOrderedItemsForm, services);
    registerReportScreen<TRepListOfOrderedModifiersForm>(options, ScreenIds::TRepListOfOrderedModifiersForm, services);
    registerReportScreen<TRepListOfComplimentaryItemsForm>(options, ScreenIds::TRepListOfComplimentaryItemsForm,
                                                           services);
    registerReportScreen<TRepListOfItemsInComplimentaryOrdersForm>(
        options, ScreenIds::TRepListOfItemsInComplimentaryOrdersForm, services);
    registerReportScreen<TReports_AllPaymentMethodsDailyForm>(options, ScreenIds::TReports_AllPaymentMethodsDailyForm,
                                                              services);
    registerReportScreen<TReports_AllPaymentMethodsMonthlyForm>(
        options, ScreenIds::TReports_AllPaymentMethodsMonthlyForm, services);
    registerReportScreen<TReports_CashTransactionsByCashboxForm>(
        options, ScreenIds::TReports_CashTransactionsByCashboxForm, services);
    registerReportScreen<TReports_CashTransactionsByCashierForm>(
        options, ScreenIds::TReports_CashTransactionsByCashierForm, services);
    registerReportScreen<TVoidedItemsForm>(options, ScreenIds::TVoidedItemsForm, services);
    registerReportScreen<TReOpenedOrdersForm>(options, ScreenIds::TReOpenedOrdersForm, services);
    registerScreen(options, ScreenIds::TOrdersWithComplementaryItemsForm, [services](QWidget *parent) {
        if (TDataModule1 *dm = services->dataModule())
            runModal<TOrdersWithComplementaryItemsForm>(dm->Scope(), TOrdersWithComplementaryItemsOptions(), parent);
    });
    // Reached only through the hidden, disabled "Pulse" item.
    registerScreen(options, ScreenIds::TPulseForm, [services](QWidget *parent) {
        if (TDataModule1 *dm = services->dataModule())
            runModal<TPulseForm>(dm->Scope(), TPulseOptions(), parent);
    });
    registerChartScreen<TCharts_SalesOrdersCountsValuesForm>(options, ScreenIds::TCharts_SalesOrdersCountsValuesForm,
                                                             services);
    registerChartScreen<TCharts_SalesOrdersKindsForm>(options, ScreenIds::TCharts_SalesOrdersKindsForm, services);
    registerChartScreen<TCharts_DeliveryCompaniesForm>(options, ScreenIds::TCharts_DeliveryCompaniesForm, services);
    registerChartScreen<TCharts_DineInSectionsTablesForm>(options, ScreenIds::TCharts_DineInSectionsTablesForm,
                                                          services);
}

} // namespace

namespace TerminalWiring {

TPrintingScope PrintingScope(const TDataModule1 &dataModule)
{
    TPrintingScope scope;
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
    // Reachable before any login, so that a station can be set up.
    registerScreen(options.mainForm, ScreenIds::TDatabaseConnectionSettingsForm,
                   [services](QWidget *parent) { openDatabaseSettingsScreen(services, parent); });
    registerScreen(options.mainForm, ScreenIds::TCheckApiStatusForm, [services](QWidget *parent) {
        TCheckApiStatusForm form(services->dataModule(), {}, parent);
        Dialogs().exec(form);
    });
    registerSettingsScreen<TPOSSettingsForm>(options.mainForm, ScreenIds::TPOSSettingsForm, services);
    registerSettingsScreen<TOutletStoreSettingsForm>(options.mainForm, ScreenIds::TOutletStoreSettingsForm, services);
    registerSettingsScreen<TKitchenOrdersSettingsForm>(options.mainForm, ScreenIds::TKitchenOrdersSettingsForm,
                                                       services);
    if (!options.mainForm.openOrdersScreen)
        options.mainForm.openOrdersScreen = [services](int orderKind) {
            openOrdersScreen(services, orderKind);
            // The screen's items, tiles and lines are freed with it: their pages go back until the next opening.
            ProcessMemory::releaseFreed();
        };
    if (!options.mainForm.openDayClose) {
        options.mainForm.openDayClose = [services](QWidget *parent) {
            if (TDataModule1 *dm = services->dataModule())
                TUploadOrdersRestForm::execDayClose(TCloseDayScope::fromScope(dm->Scope()), parent);
            ProcessMemory::releaseFreed();
        };
    }
    if (!options.mainForm.startUpdateCheck)
        options.mainForm.startUpdateCheck = PosUpdate::NewMainWindowWorkflow;
    // The user's own screens open only for a data module, which holds the user.
    registerScreen(options.mainForm, ScreenIds::TChangePasswordForm, [services](QWidget *parent) {
        if (TDataModule1 *dm = services->dataModule())
            runModal<TChangePasswordForm>(dm, TShowMessageFunc(), parent);
    });
    registerScreen(options.mainForm, ScreenIds::TWorkingDateForm, [services](QWidget *parent) {
        if (TDataModule1 *dm = services->dataModule())
            runModal<TWorkingDateForm>(dm, parent);
    });
    registerScreen(options.mainForm, ScreenIds::TSyncAssetsForm, [services](QWidget *parent) {
        if (TDataModule1 *dm = services->dataModule())
            runModal<TSyncAssetsForm>(dm, parent);
    });
    registerSettingsScreen<TCashManagementForm>(
        options.mainForm, ScreenIds::TCashManagementForm, services,
        [services](TCashManagementForm &form) { form.setKeyboard(services->keyboard()); });
    registerSettingsScreen<TCreditCustomersManagementForm>(options.mainForm, ScreenIds::TCreditCustomersManagementForm,
                                                           services);
    registerSettingsScreen<TCreditCustomersPaymentsForm>(options.mainForm, ScreenIds::TCreditCustomersPaymentsForm,
                                                         services);
    registerSettingsScreen<TRepCreditCustomersOutstandingBalancesForm>(
        options.mainForm, ScreenIds::TRepCreditCustomersOutstandingBalancesForm, services);
    // The address book adds and changes addresses through the delivery address dialog.
    registerScreen(options.mainForm, ScreenIds::TDeliveryAddressesManagementForm, [services](QWidget *parent) {
        if (TDataModule1 *dm = services->dataModule())
            runModal<TDeliveryAddressesManagementForm>(dm->Scope(), addressEntry(), parent);
    });
    registerScreen(options.mainForm, ScreenIds::TDeliveryAddressesFullListForm, [services](QWidget *parent) {
        if (TDataModule1 *dm = services->dataModule())
            runModal<TDeliveryAddressesFullListForm>(dm->Scope(), parent);
    });
    // The subscription bills open in the desktop's browser, or wherever the main window's options send web pages.
    const auto openUrl = options.mainForm.openUrl;
    auto invoices = [openUrl, services](TInvoiceList list) {
        return [openUrl, services, list](QWidget *parent) {
            TDataModule1 *dm = services->dataModule();
            if (!dm)
                return;
            const TTerminalScope scope = dm->Scope();
            const QString customer = scope.Tenant.Customer_ID;
            const QString pages = scope.Invoice_Pages_Url;
            const TSubscriptionInvoicesController::TOpenUrl open =
                openUrl ? TSubscriptionInvoicesController::TOpenUrl(openUrl)
                        : TSubscriptionInvoicesController::TOpenUrl();
            // Each list opens as its own screen class.
            switch (list) {
            case TInvoiceList::UnPaidBills:
                runModal<TUnPaidBillsForm>(customer, parent, open, pages);
                break;
            case TInvoiceList::AllBills:
                runModal<TAllBillsForm>(customer, parent, open, pages);
                break;
            case TInvoiceList::AllPayments:
                runModal<TAllPaymentsForm>(customer, parent, open, pages);
                break;
            }
        };
    };
    registerScreen(options.mainForm, ScreenIds::TUnPaidBillsForm, invoices(TInvoiceList::UnPaidBills));
    registerScreen(options.mainForm, ScreenIds::TAllBillsForm, invoices(TInvoiceList::AllBills));
    registerScreen(options.mainForm, ScreenIds::TAllPaymentsForm, invoices(TInvoiceList::AllPayments));
    registerReportScreens(options.mainForm, services);
    registerOrderBrowsers(options.mainForm, services);
    if (!options.createMainWindow) {
        options.createMainWindow = [mainForm = options.mainForm](TStartupContext &,
                                                                 TDataModule1 &dataModule) -> std::unique_ptr<QWidget> {
            return std::make_unique<TMainForm>(&dataModule, mainForm);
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
        createPrintingModules(context, *services);
        services->setKeyboard(context.adopt(CreateTouchKeyboard1()));

        OrderJsonHelper::setScopeProvider(
            [dm = QPointer<TDataModule1>(dataModule)] { return dm ? dm->Scope() : TTerminalScope(); });
        QObject::connect(dataModule, &QObject::destroyed,
                         [] { OrderJsonHelper::setScopeProvider(OrderJsonHelper::TScopeProvider()); });
        return true;
    };

    hooks.createMainWindow = [options, services](TStartupContext &context) -> std::unique_ptr<QWidget> {
        TDataModule1 *dataModule = services->dataModule();
        if (!dataModule)
            return nullptr;
        std::unique_ptr<QWidget> window = options.createMainWindow(context, *dataModule);
        if (window) {
            // Runs once the event loop does, which is after the splash has gone.
            QTimer::singleShot(
                0, window.get(),
                [dm = QPointer<TDataModule1>(dataModule), show = options.showWarnings, w = window.get()] {
                    if (!dm)
                        return;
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

    // Requests still running are cancelled; a pool thread that does not end in time is not waited for.
    hooks.finaliseUnits = [] {
        TMainThreadWait::setPresenter({});
        TApiHttp::ShutDown(3000);
    };
    return hooks;
}

} // namespace TerminalWiring
