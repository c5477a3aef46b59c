#include "app/TerminalWiring.h"

#include "api/ApiHttp.h"
#include "api/CreditCustomerService.h"
#include "app/PosUpdateWindowUnit.h"
#include "app/SplashUnit.h"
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
#include "controls/UPosTouchKeyboard.h"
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

// The printing modules in the start-up's order (receipts, then the accountant copy); the kitchen module is made
// by its first chit, which the engine prints through its chit port once a send or a void is committed.
void createPrintingModules(TStartupContext &context, TDataModule1 *dataModule)
{
    const TPrintingScopeProvider scope = printingScopeOf(dataModule);
    ReceiptPrintingDataModule =
        context.adopt(std::make_unique<TReceiptPrintingDataModule>(scope, SharedOrderFunctionsHelper));
    AccountantCopyPrintingDataModule = context.adopt(std::make_unique<TAccountantCopyPrintingDataModule>(scope));
    TAccountantCopyPrintingDataModule::setDefaultScopeProvider(scope);
    TKitchenPrintingDataModule::setDefaultScopeProvider(scope);
    if (SharedOrderFunctionsHelper)
        SharedOrderFunctionsHelper->setKitchenChitPort(std::make_shared<TKitchenChitPrinter>(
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
void openDatabaseSettingsScreen(QWidget *parent)
{
    const QPointer<TMainForm> mainForm = qobject_cast<TMainForm *>(parent);
    TDatabaseConnectionSettingsOptions options;
    options.mainWindowShowing = [mainForm] { return mainForm && mainForm->isVisible(); };
    bool restart = false;
    {
        TDatabaseConnectionSettingsForm form(DataModule1, options, parent);
        Dialogs().exec(form);
        restart = form.RestartChosen();
    }
    if (restart && mainForm)
        mainForm->RestartApplication();
}

void openApiStatusScreen(QWidget *parent)
{
    TCheckApiStatusForm form(DataModule1, {}, parent);
    Dialogs().exec(form);
}

// The orders screen for a kind (0: all kinds), with the data module's settings and customer displays.
void openOrdersScreen(int orderKind)
{
    const QPointer<TDataModule1> dm = DataModule1;
    if (!dm || !SharedOrderFunctionsHelper)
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
    options.ports.notify = [dm](const QString &message, const QString &kind, TNotificationDone done) {
        if (!dm) {
            if (done)
                done(QStringLiteral("Error"), QStringLiteral("The terminal is closing."));
            return;
        }
        dm->SendNotificationAsyncWithReturn(message, kind, std::move(done));
    };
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
    options.dialogs.postCloseOutputs = [dm, postClose](int orderKind, qint64 masterId) {
        QString warning;
        if (dm) {
            TPostCloseContext context{dm->Scope(), postClose, {}};
            TPostCloseDialogForm::RunPostCloseOutputs(QApplication::activeWindow(), orderKind, warning, masterId,
                                                      context);
        }
        return warning;
    };
    const std::unique_ptr<TOrdersManagementForm> form = TOrdersManagementForm::CreateWithOrderKind(
        orderKind, dm->Scope(), SharedOrderFunctionsHelper, std::move(options), QApplication::activeWindow());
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
template <typename TForm>
void registerSettingsScreen(QHash<QString, std::function<void(QWidget *)>> &screens, const QString &name)
{
    if (screens.value(name))
        return;
    screens.insert(name, [](QWidget *parent) {
        if (!DataModule1)
            return;
        const std::unique_ptr<TForm> form = TForm::create(*DataModule1, parent);
        Dialogs().exec(*form);
    });
}

// A report between two dates on the program's data module, run modally; a screen registered already stays.
template <typename TForm> void registerReportScreen(TMainFormOptions &options, const QString &name)
{
    registerScreen(options, name, [](QWidget *parent) {
        if (!DataModule1)
            return;
        TReportScreenOptions report;
        report.Receipt_Header = DataModule1->Receipt_Header;
        runModal<TForm>(DataModule1->Scope(), std::move(report), parent);
    });
}

template <typename TForm> void registerChartScreen(TMainFormOptions &options, const QString &name)
{
    registerScreen(options, name, [](QWidget *parent) {
        if (DataModule1)
            runModal<TForm>(DataModule1->Scope(), TChartScreenOptions(), parent);
    });
}

void openDailyManagerReport(QWidget *parent)
{
    if (!DataModule1)
        return;
    TDailyManagerReportOptions options;
    options.Receipt_Header = DataModule1->Receipt_Header;
    options.ports.notify = [dm = QPointer<TDataModule1>(DataModule1)](const QString &message, const QString &kind,
                                                                      TNotificationDone done) {
        if (!dm) {
            if (done)
                done(QStringLiteral("Error"), QStringLiteral("The terminal is closing."));
            return;
        }
        dm->SendNotificationAsyncWithReturn(message, kind, std::move(done));
    };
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
    runModal<TReports_DailyManagerReportForm>(DataModule1->Scope(), std::move(options), parent);
}

// The order browsers' ports: the manager notifications and approvals of the program's data module.
TOrderBrowserPorts orderBrowserPorts(QWidget *parent)
{
    TOrderBrowserPorts ports;
    const QPointer<TDataModule1> dm = DataModule1;
    ports.ports.notify = [dm](const QString &message, const QString &kind, TNotificationDone done) {
        if (!dm) {
            if (done)
                done(QStringLiteral("Error"), QStringLiteral("The terminal is closing."));
            return;
        }
        dm->SendNotificationAsyncWithReturn(message, kind, std::move(done));
    };
    ports.ports.approve = Approvals::ApprovalPort([dm] { return dm ? dm->Scope() : TTerminalScope(); }, parent);
    return ports;
}

void registerOrderBrowsers(TMainFormOptions &options)
{
    registerScreen(options, ScreenIds::TRePrintReceipetForm, [](QWidget *parent) {
        if (DataModule1)
            TRePrintReceipetForm::Execute(DataModule1->Scope(), orderBrowserPorts(parent), parent);
    });
    registerScreen(options, ScreenIds::TReOpenOrderForm, [](QWidget *parent) {
        if (DataModule1 && SharedOrderFunctionsHelper)
            TReOpenOrderForm::Execute(DataModule1->Scope(), SharedOrderFunctionsHelper, orderBrowserPorts(parent),
                                      parent);
    });
    registerScreen(options, ScreenIds::TForceCloseOrderForm, [](QWidget *parent) {
        if (DataModule1 && SharedOrderFunctionsHelper)
            TForceCloseOrderForm::Execute(DataModule1->Scope(), SharedOrderFunctionsHelper, orderBrowserPorts(parent),
                                          parent);
    });
    registerScreen(options, ScreenIds::TSwitchOrderChangeTableForm, [](QWidget *parent) {
        if (DataModule1)
            TSwitchOrderChangeTableForm::Execute(DataModule1->Scope(), SharedOrderFunctionsHelper, parent);
    });
    registerScreen(options, ScreenIds::TSwitchOrderChangeWaiterForm, [](QWidget *parent) {
        if (DataModule1)
            TSwitchOrderChangeWaiterForm::Execute(DataModule1->Scope(), SharedOrderFunctionsHelper, parent);
    });
    registerScreen(options, ScreenIds::TCustomerHistoryForm, [](QWidget *parent) {
        if (DataModule1)
            TCustomerHistoryForm::Execute(DataModule1->Scope(), orderBrowserPorts(parent), parent);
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

void registerReportScreens(TMainFormOptions &options)
{
    registerReportScreen<TReports_SalesByDate_DetailsForm>(options, ScreenIds::TReports_SalesByDate_DetailsForm);
    registerReportScreen<TReports_SalesByDate_SummaryForm>(options, ScreenIds::TReports_SalesByDate_SummaryForm);
    registerReportScreen<TReports_DiscountedOrdersDailyForm>(options, ScreenIds::TReports_DiscountedOrdersDailyForm);
    registerReportScreen<TReports_ComplementaryOrdersDailyForm>(options,
                                                                ScreenIds::TReports_ComplementaryOrdersDailyForm);
    registerReportScreen<TReports_MobileCompaniesOrdersDetailedForm>(
        options, ScreenIds::TReports_MobileCompaniesOrdersDetailedForm);
    registerReportScreen<TReports_MobileCompaniesOrdersSummaryForm>(
        options, ScreenIds::TReports_MobileCompaniesOrdersSummaryForm);
    registerScreen(options, ScreenIds::TReports_DailyManagerReportForm, openDailyManagerReport);
    registerReportScreen<TRepListOfOrderedItemsForm>(options, ScreenIds::TRepListOfOrderedItemsForm);
    registerReportScreen<TRepListOfOrderedModifiersForm>(options, ScreenIds::TRepListOfOrderedModifiersForm);
    registerReportScreen<TRepListOfComplimentaryItemsForm>(options, ScreenIds::TRepListOfComplimentaryItemsForm);
    registerReportScreen<TRepListOfItemsInComplimentaryOrdersForm>(options,
                                                                   ScreenIds::TRepListOfItemsInComplimentaryOrdersForm);
    registerReportScreen<TReports_AllPaymentMethodsDailyForm>(options, ScreenIds::TReports_AllPaymentMethodsDailyForm);
    registerReportScreen<TReports_AllPaymentMethodsMonthlyForm>(options,
                                                                ScreenIds::TReports_AllPaymentMethodsMonthlyForm);
    registerReportScreen<TReports_CashTransactionsByCashboxForm>(options,
                                                                 ScreenIds::TReports_CashTransactionsByCashboxForm);
    registerReportScreen<TReports_CashTransactionsByCashierForm>(options,
                                                                 ScreenIds::TReports_CashTransactionsByCashierForm);
    registerReportScreen<TVoidedItemsForm>(options, ScreenIds::TVoidedItemsForm);
    registerReportScreen<TReOpenedOrdersForm>(options, ScreenIds::TReOpenedOrdersForm);
    registerScreen(options, ScreenIds::TOrdersWithComplementaryItemsForm, [](QWidget *parent) {
        if (DataModule1)
            runModal<TOrdersWithComplementaryItemsForm>(DataModule1->Scope(), TOrdersWithComplementaryItemsOptions(),
                                                        parent);
    });
    // Reached only through the hidden, disabled "Pulse" item.
    registerScreen(options, ScreenIds::TPulseForm, [](QWidget *parent) {
        if (DataModule1)
            runModal<TPulseForm>(DataModule1->Scope(), TPulseOptions(), parent);
    });
    registerChartScreen<TCharts_SalesOrdersCountsValuesForm>(options, ScreenIds::TCharts_SalesOrdersCountsValuesForm);
    registerChartScreen<TCharts_SalesOrdersKindsForm>(options, ScreenIds::TCharts_SalesOrdersKindsForm);
    registerChartScreen<TCharts_DeliveryCompaniesForm>(options, ScreenIds::TCharts_DeliveryCompaniesForm);
    registerChartScreen<TCharts_DineInSectionsTablesForm>(options, ScreenIds::TCharts_DineInSectionsTablesForm);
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
    if (!options.openDatabaseSettings)
        options.openDatabaseSettings = openStartupDatabaseSettings;
    // Reachable before any login, so that a station can be set up.
    if (!options.mainForm.screens.contains(ScreenIds::TDatabaseConnectionSettingsForm))
        options.mainForm.screens.insert(ScreenIds::TDatabaseConnectionSettingsForm, openDatabaseSettingsScreen);
    if (!options.mainForm.screens.contains(ScreenIds::TCheckApiStatusForm))
        options.mainForm.screens.insert(ScreenIds::TCheckApiStatusForm, openApiStatusScreen);
    registerSettingsScreen<TPOSSettingsForm>(options.mainForm.screens, ScreenIds::TPOSSettingsForm);
    registerSettingsScreen<TOutletStoreSettingsForm>(options.mainForm.screens, ScreenIds::TOutletStoreSettingsForm);
    registerSettingsScreen<TKitchenOrdersSettingsForm>(options.mainForm.screens, ScreenIds::TKitchenOrdersSettingsForm);
    if (!options.mainForm.openOrdersScreen)
        options.mainForm.openOrdersScreen = openOrdersScreen;
    if (!options.mainForm.openDayClose)
        options.mainForm.openDayClose = [](QWidget *parent) { TUploadOrdersRestForm::execDayClose(parent); };
    if (!options.mainForm.startUpdateCheck)
        options.mainForm.startUpdateCheck = PosUpdate::NewMainWindowWorkflow;
    registerScreen(options.mainForm, ScreenIds::TChangePasswordForm,
                   [](QWidget *parent) { runModal<TChangePasswordForm>(nullptr, TShowMessageFunc(), parent); });
    registerScreen(options.mainForm, ScreenIds::TWorkingDateForm,
                   [](QWidget *parent) { runModal<TWorkingDateForm>(nullptr, parent); });
    registerScreen(options.mainForm, ScreenIds::TSyncAssetsForm,
                   [](QWidget *parent) { runModal<TSyncAssetsForm>(nullptr, parent); });
    registerSettingsScreen<TCashManagementForm>(options.mainForm.screens, ScreenIds::TCashManagementForm);
    registerSettingsScreen<TCreditCustomersManagementForm>(options.mainForm.screens,
                                                           ScreenIds::TCreditCustomersManagementForm);
    registerSettingsScreen<TCreditCustomersPaymentsForm>(options.mainForm.screens,
                                                         ScreenIds::TCreditCustomersPaymentsForm);
    registerSettingsScreen<TRepCreditCustomersOutstandingBalancesForm>(
        options.mainForm.screens, ScreenIds::TRepCreditCustomersOutstandingBalancesForm);
    // The address book adds and changes addresses through the delivery address dialog.
    registerScreen(options.mainForm, ScreenIds::TDeliveryAddressesManagementForm, [](QWidget *parent) {
        if (DataModule1)
            runModal<TDeliveryAddressesManagementForm>(DataModule1->Scope(), addressEntry(), parent);
    });
    registerScreen(options.mainForm, ScreenIds::TDeliveryAddressesFullListForm, [](QWidget *parent) {
        if (DataModule1)
            runModal<TDeliveryAddressesFullListForm>(DataModule1->Scope(), parent);
    });
    // The subscription bills open in the desktop's browser, or wherever the main window's options send web pages.
    const auto openUrl = options.mainForm.openUrl;
    auto invoices = [openUrl](TInvoiceList list) {
        return [openUrl, list](QWidget *parent) {
            if (!DataModule1)
                return;
            const QString customer = DataModule1->Scope().Tenant.Customer_ID;
            const TSubscriptionInvoicesController::TOpenUrl open =
                openUrl ? TSubscriptionInvoicesController::TOpenUrl(openUrl)
                        : TSubscriptionInvoicesController::TOpenUrl();
            // Each list opens as its own screen class.
            switch (list) {
            case TInvoiceList::UnPaidBills:
                runModal<TUnPaidBillsForm>(customer, parent, open);
                break;
            case TInvoiceList::AllBills:
                runModal<TAllBillsForm>(customer, parent, open);
                break;
            case TInvoiceList::AllPayments:
                runModal<TAllPaymentsForm>(customer, parent, open);
                break;
            }
        };
    };
    registerScreen(options.mainForm, ScreenIds::TUnPaidBillsForm, invoices(TInvoiceList::UnPaidBills));
    registerScreen(options.mainForm, ScreenIds::TAllBillsForm, invoices(TInvoiceList::AllBills));
    registerScreen(options.mainForm, ScreenIds::TAllPaymentsForm, invoices(TInvoiceList::AllPayments));
    registerReportScreens(options.mainForm);
    registerOrderBrowsers(options.mainForm);
    if (!options.createMainWindow) {
        options.createMainWindow = [mainForm = options.mainForm](TStartupContext &,
                                                                 TDataModule1 &dataModule) -> std::unique_ptr<QWidget> {
            return std::make_unique<TMainForm>(&dataModule, mainForm);
        };
    }

    TStartupHooks hooks;
    hooks.initialiseUnits = [] { TApiHttp::InitialiseUnit(); };

    hooks.createDataModules = [options](TStartupContext &context) {
        TDataModule1 *dataModule = context.adopt(std::make_unique<TDataModule1>(options.dataModule));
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

        context.adopt(std::make_unique<TSharedOrderFunctionsModule>(dataModule));
        createPrintingModules(context, dataModule);
        context.adopt(CreateTouchKeyboard1());

        OrderJsonHelper::setScopeProvider(
            [dm = QPointer<TDataModule1>(dataModule)] { return dm ? dm->Scope() : TTerminalScope(); });
        QObject::connect(dataModule, &QObject::destroyed,
                         [] { OrderJsonHelper::setScopeProvider(OrderJsonHelper::TScopeProvider()); });
        return true;
    };

    hooks.createMainWindow = [options](TStartupContext &context) -> std::unique_ptr<QWidget> {
        TDataModule1 *dataModule = DataModule1;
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
    hooks.finaliseUnits = [] { TApiHttp::ShutDown(3000); };
    return hooks;
}

} // namespace TerminalWiring
