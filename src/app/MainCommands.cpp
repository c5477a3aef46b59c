#include "app/MainCommands.h"

#include "api/CreditCustomerService.h"
#include "app/AboutUnit.h"
#include "app/MainUnit.h"
#include "app/StyleUnit.h"
#include "app/TerminalPorts.h"
#include "backoffice/ItemPaymentAuditReports.h"
#include "backofficeforms/CashManagementUnit.h"
#include "backofficeforms/ChartScreens.h"
#include "backofficeforms/CreditCustomersManagementUnit.h"
#include "backofficeforms/CreditCustomersReportsUnit.h"
#include "backofficeforms/DailyManagerReportUnit.h"
#include "backofficeforms/ItemPaymentAuditReportForms.h"
#include "backofficeforms/OrdersWithComplementaryItemsUnit.h"
#include "backofficeforms/PrpareJsonForOrderUnit.h"
#include "backofficeforms/PulseUnit.h"
#include "backofficeforms/ReportScreenForm.h"
#include "backofficeforms/ReportsBetweenDatesForms.h"
#include "backofficeforms/SubscriptionInvoicesUnit.h"
#include "controls/DialogFactory.h"
#include "core/ScreenIds.h"
#include "core/TerminalConstants.h"
#include "data/DataUnit1.h"
#include "loginforms/ChangePasswordUnit.h"
#include "loginforms/GetApproval.h"
#include "screenforms/DeliveryAddressesUnit.h"
#include "screenforms/OrderBrowserForms.h"
#include "screenforms/OrderKindDialogs.h"
#include "screenforms/SwitchOrderForms.h"
#include "settingsforms/CheckApiStatusUnit.h"
#include "settingsforms/DatabaseConnectionSettingsUnit.h"
#include "settingsforms/OutletSettingsUnits.h"
#include "settingsforms/POSSettingsUnit.h"
#include "settingsforms/SyncAssetsUnit.h"
#include "settingsforms/WorkingDateUnit.h"

#include <QPointer>

// The report forms that are nothing but their report's description on the frame.
PELVORO_REPORT_FORM(TReOpenedOrdersForm, ItemPaymentAuditReports::ReOpenedOrders)

namespace {

using TServices = TTerminalServicesPtr;

// Creates the screen, runs it modally through the dialog factory and frees it.
template <class TForm, class... TArgs> void runModal(TArgs &&...args)
{
    TForm form(std::forward<TArgs>(args)...);
    Dialogs().exec(form);
}

// A form that needs nothing but the window it opens over.
template <class TForm> TScreenFactory standalone()
{
    return [](const TServices &, QWidget *parent) { runModal<TForm>(parent); };
}

// A screen on the program's data module, which does not open without one.
TScreenFactory onDataModule(std::function<void(TDataModule1 &, const TServices &, QWidget *)> open)
{
    return [open = std::move(open)](const TServices &services, QWidget *parent) {
        if (TDataModule1 *dm = services->dataModule())
            open(*dm, services, parent);
    };
}

// A form on the terminal scope, with default options of each type given.
template <class TForm, class... TOptions> TScreenFactory scopeScreen()
{
    return onDataModule([](TDataModule1 &dm, const TServices &, QWidget *parent) {
        runModal<TForm>(dm.Scope(), TOptions()..., parent);
    });
}

// The back-office screens' scope: the terminal scope with the receipt header and the currency they print.
TBackOfficeScope backOfficeScope(const TDataModule1 &dm)
{
    TBackOfficeScope scope;
    scope.Terminal = dm.Scope();
    scope.Receipt_Header = dm.Receipt_Header;
    scope.Currency_Symbol = dm.Currency_Symbol_PL;
    return scope;
}

// A back-office form on its scope; `prepare` is handed the form before it is shown.
template <class TForm> TScreenFactory backOfficeScreen(std::function<void(TForm &, const TServices &)> prepare = {})
{
    return onDataModule([prepare](TDataModule1 &dm, const TServices &services, QWidget *parent) {
        TForm form(backOfficeScope(dm), parent);
        if (prepare)
            prepare(form, services);
        Dialogs().exec(form);
    });
}

// The station's settings: the data module's scope, settings file, displays and receipt logo.
void openStationSettings(TDataModule1 &dm, const TServices &, QWidget *parent)
{
    TPOSSettingsContext context;
    context.Scope = dm.Scope();
    context.SettingsFileName = dm.SettingsFileName();
    context.PoleDisplay = TerminalPorts::PoleDisplayTest(&dm);
    context.SecondScreen = &dm.SecondScreen();
    context.ReceiptLogo = dm.LogoGraphic;
    runModal<TPOSSettingsForm>(std::move(context), parent);
}

// A report on the report-screen frame, its 80 mm print headed by the receipt header.
template <class TForm> TScreenFactory reportScreen()
{
    return onDataModule([](TDataModule1 &dm, const TServices &, QWidget *parent) {
        TReportScreenOptions report;
        report.Receipt_Header = dm.Receipt_Header;
        runModal<TForm>(dm.Scope(), std::move(report), parent);
    });
}

template <class TForm> TScreenFactory chartScreen()
{
    return scopeScreen<TForm, TChartScreenOptions>();
}

// From the menu a restart is offered once a new host is saved.
void openDatabaseSettings(const TServices &services, QWidget *parent)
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

void openApiStatus(const TServices &services, QWidget *parent)
{
    TCheckApiStatusForm form(services->dataModule(), {}, parent);
    Dialogs().exec(form);
}

void openDailyManagerReport(TDataModule1 &dm, const TServices &, QWidget *parent)
{
    TDailyManagerReportOptions options;
    options.Receipt_Header = dm.Receipt_Header;
    options.ports.notify = TerminalPorts::Notifier(&dm);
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
    runModal<TReports_DailyManagerReportForm>(dm.Scope(), std::move(options), parent);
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

// A screen on the orders of the program's data module and, with `needsEngine`, its order engine; it does not open
// without them.
TScreenFactory orderScreen(bool needsEngine,
                           std::function<void(const TServices &, const TTerminalScope &, QWidget *)> open)
{
    return [needsEngine, open = std::move(open)](const TServices &services, QWidget *parent) {
        TDataModule1 *dm = services->dataModule();
        if (dm && (!needsEngine || services->engine()))
            open(services, dm->Scope(), parent);
    };
}

// A list of the subscription's bills, each its own screen class; its pages open in the desktop's browser, or
// wherever the main window's options send web pages.
template <class TForm> TScreenFactory invoicesScreen()
{
    return onDataModule([](TDataModule1 &dm, const TServices &services, QWidget *parent) {
        const TTerminalScope scope = dm.Scope();
        const TSubscriptionInvoicesController::TOpenUrl open =
            services->openUrl() ? TSubscriptionInvoicesController::TOpenUrl(services->openUrl())
                                : TSubscriptionInvoicesController::TOpenUrl();
        runModal<TForm>(scope.Tenant.Customer_ID, parent, open, scope.Invoice_Pages_Url);
    });
}

// ---- Rows ----

TMainCommand menuRow(const QString &name, const QString &caption, const QString &parent = {},
                     TMainCommandFlags flags = {})
{
    return {TMainCommandKind::Menu, name, caption, parent, {}, {}, flags, {}, std::nullopt};
}

TMainCommand screenRow(const QString &name, const QString &caption, const QString &parent, const QString &id,
                       TScreenFactory open, const QStringList &roles = {}, TMainCommandFlags flags = {})
{
    return {TMainCommandKind::Screen, name, caption, parent, id, roles, flags, std::move(open), std::nullopt};
}

// A screen the window opens from its function panel or its status bar, not from a menu.
TMainCommand unlistedScreen(const QString &id, TScreenFactory open)
{
    return {TMainCommandKind::Screen, {}, {}, {}, id, {}, {}, std::move(open), std::nullopt};
}

TMainCommand webPageRow(const QString &name, const QString &caption, const QString &parent, TSetting page)
{
    return {TMainCommandKind::WebPage, name, caption, parent, {}, {}, {}, {}, page};
}

TMainCommand separatorRow(const QString &parent)
{
    return {TMainCommandKind::Separator, {}, {}, parent, {}, {}, {}, {}, std::nullopt};
}

// An item that is not a screen: Exit, or one without a command.
TMainCommand itemRow(TMainCommandKind kind, const QString &name, const QString &caption, const QString &parent,
                     TMainCommandFlags flags = {})
{
    return {kind, name, caption, parent, {}, {}, flags, {}, std::nullopt};
}

template <class TForm> QString idOf()
{
    return QString::fromLatin1(TForm::staticMetaObject.className());
}

QList<TMainCommand> makeTable()
{
    using namespace TRoleIds;
    using F = TMainCommandFlag;
    const QString File = QStringLiteral("Menu_File");
    const QString Tools = QStringLiteral("Menu_Tools");
    const QString Credit = QStringLiteral("Menu_CreditCustomers");
    const QString Addresses = QStringLiteral("Menu_DeliveryAddresses");
    const QString Reports = QStringLiteral("Menu_Reports");
    const QString Performance = QStringLiteral("Menu_MenuPerformance");
    const QString ByKind = QStringLiteral("Menu_SalesByOrderKind");
    const QString ByPayment = QStringLiteral("Menu_SalesByPaymentsMethod");
    const QString Cash = QStringLiteral("Menu_CashTransactions");
    const QString Mobile = QStringLiteral("Menu_MobileCompaniesReports");
    const QString Complimentary = QStringLiteral("Menu_ComplimentaryReports");
    const QString Audit = QStringLiteral("Menu_AuditReports");
    const QString Charts = QStringLiteral("Menu_Charts");
    const QString Settings = QStringLiteral("Menu_Settings");
    const QString Outlet = QStringLiteral("Menu_OutletSettings");
    const QString Bills = QStringLiteral("Menu_Bills");
    const QString BillsAndPayments = QStringLiteral("Menu_BillsAndPayments");
    const QString Help = QStringLiteral("Menu_Help");
    const QString Support = QStringLiteral("Menu_Support");
    const QString Training = QStringLiteral("Menu_Training");
    const QStringList credit{Supervisor_ManageCreditCustomers};
    namespace Id = ScreenIds;

    return {
        menuRow(File, QStringLiteral("File")),
        screenRow(QStringLiteral("Menu_ChangePassword"), QStringLiteral("Change Password"), File,
                  Id::TChangePasswordForm, scopeScreen<TChangePasswordForm, TShowMessageFunc>()),
        // Reachable before any login, so that a station can be set up.
        screenRow(QStringLiteral("Menu_CheckAPIHealth"), QStringLiteral("Check API Health"), File,
                  Id::TCheckApiStatusForm, openApiStatus),
        itemRow(TMainCommandKind::Exit, QStringLiteral("Menu_Exit"), QStringLiteral("Exit"), File),

        menuRow(Tools, QStringLiteral("Tools")),
        menuRow(Credit, QStringLiteral("Credit Customers"), Tools),
        screenRow(QStringLiteral("Menu_CreditCustomersManagement"), QStringLiteral("Management"), Credit,
                  Id::TCreditCustomersManagementForm, backOfficeScreen<TCreditCustomersManagementForm>(), credit),
        screenRow(QStringLiteral("Menu_CreditCustomersPayments"), QStringLiteral("Payments"), Credit,
                  Id::TCreditCustomersPaymentsForm, backOfficeScreen<TCreditCustomersPaymentsForm>(), credit),
        screenRow(QStringLiteral("Menu_CustomersOutstandingBalances"), QStringLiteral("Balances"), Credit,
                  Id::TRepCreditCustomersOutstandingBalancesForm,
                  backOfficeScreen<TRepCreditCustomersOutstandingBalancesForm>(), credit),
        menuRow(Addresses, QStringLiteral("Delivery Addresses"), Tools),
        screenRow(QStringLiteral("Menu_ManageDeliveryAddresses"), QStringLiteral("Manage"), Addresses,
                  Id::TDeliveryAddressesManagementForm,
                  onDataModule([](TDataModule1 &dm, const TServices &, QWidget *parent) {
                      runModal<TDeliveryAddressesManagementForm>(dm.Scope(), addressEntry(), parent);
                  })),
        screenRow(QStringLiteral("Menu_ListDeliveryAddresses"), QStringLiteral("List"), Addresses,
                  Id::TDeliveryAddressesFullListForm, scopeScreen<TDeliveryAddressesFullListForm>()),
        screenRow(QStringLiteral("Menu_CashBox"), QStringLiteral("Cash Management"), Tools, Id::TCashManagementForm,
                  backOfficeScreen<TCashManagementForm>([](TCashManagementForm &form, const TServices &services) {
                      form.setKeyboard(services->keyboard());
                  })),

        menuRow(Reports, QStringLiteral("Reports")),
        screenRow(QStringLiteral("Menu_DailyReport"), QStringLiteral("Daily Manager Report"), Reports,
                  Id::TReports_DailyManagerReportForm, onDataModule(openDailyManagerReport)),
        menuRow(Performance, QStringLiteral("Menu Performance"), Reports),
        screenRow(QStringLiteral("Menu_ItemsSoldByDate"), QStringLiteral("Items Sold By Date"), Performance,
                  Id::TRepListOfOrderedItemsForm, reportScreen<TRepListOfOrderedItemsForm>()),
        screenRow(QStringLiteral("Menu_ModifiersSoldByDate"), QStringLiteral("Modifiers Sold By Date"), Performance,
                  Id::TRepListOfOrderedModifiersForm, reportScreen<TRepListOfOrderedModifiersForm>()),
        menuRow(ByKind, QStringLiteral("Sales By Order Kind"), Reports),
        screenRow(QStringLiteral("Menu_Sales_Report_ByDate_Summary"), QStringLiteral("Summarized Sales Report"), ByKind,
                  Id::TReports_SalesByDate_SummaryForm, reportScreen<TReports_SalesByDate_SummaryForm>()),
        screenRow(QStringLiteral("Menu_Sales_Report_ByDate_Detailed"), QStringLiteral("Detailed Sales Report"), ByKind,
                  Id::TReports_SalesByDate_DetailsForm, reportScreen<TReports_SalesByDate_DetailsForm>()),
        menuRow(ByPayment, QStringLiteral("Sales By Payments Method"), Reports),
        screenRow(QStringLiteral("Menu_Sales_Report_ByPayment_OneDay"), QStringLiteral("One Day"), ByPayment,
                  Id::TReports_AllPaymentMethodsDailyForm, reportScreen<TReports_AllPaymentMethodsDailyForm>()),
        screenRow(QStringLiteral("Menu_Sales_Report_ByPayment_TwoDates"), QStringLiteral("Between Two Dates"),
                  ByPayment, Id::TReports_AllPaymentMethodsMonthlyForm,
                  reportScreen<TReports_AllPaymentMethodsMonthlyForm>()),
        menuRow(Cash, QStringLiteral("Cash Transactions"), Reports),
        screenRow(QStringLiteral("Menu_CashTransactionsByCashbox"), QStringLiteral("By Cashbox"), Cash,
                  Id::TReports_CashTransactionsByCashboxForm, reportScreen<TReports_CashTransactionsByCashboxForm>()),
        screenRow(QStringLiteral("Menu_CashTransactionsByCashier"), QStringLiteral("By Cashier"), Cash,
                  Id::TReports_CashTransactionsByCashierForm, reportScreen<TReports_CashTransactionsByCashierForm>()),
        menuRow(Mobile, QStringLiteral("Mobile Companies Reports"), Reports),
        screenRow(QStringLiteral("Menu_MobileCompaniesOrdersSummary"), QStringLiteral("Summarized Sales Report"),
                  Mobile, Id::TReports_MobileCompaniesOrdersSummaryForm,
                  reportScreen<TReports_MobileCompaniesOrdersSummaryForm>()),
        screenRow(QStringLiteral("Menu_MobileCompaniesOrdersDetailed"), QStringLiteral("Detailed Sales Report"), Mobile,
                  Id::TReports_MobileCompaniesOrdersDetailedForm,
                  reportScreen<TReports_MobileCompaniesOrdersDetailedForm>()),
        menuRow(Complimentary, QStringLiteral("Complimentary Reports"), Reports),
        screenRow(QStringLiteral("Menu_ComplementaryOrders"), QStringLiteral("Complimentary Orders"), Complimentary,
                  Id::TReports_ComplementaryOrdersDailyForm, reportScreen<TReports_ComplementaryOrdersDailyForm>()),
        screenRow(QStringLiteral("Menu_ItemsInComplimentaryOrders"), QStringLiteral("Items In Complimentary Orders"),
                  Complimentary, Id::TRepListOfItemsInComplimentaryOrdersForm,
                  reportScreen<TRepListOfItemsInComplimentaryOrdersForm>()),
        separatorRow(Complimentary),
        screenRow(QStringLiteral("Menu_OrdersWithComplementaryItems"),
                  QStringLiteral("Orders With Complimentary Items"), Complimentary,
                  Id::TOrdersWithComplementaryItemsForm,
                  scopeScreen<TOrdersWithComplementaryItemsForm, TOrdersWithComplementaryItemsOptions>()),
        screenRow(QStringLiteral("Menu_CompimentaryItemsByDate"), QStringLiteral("Complimentary Items In Orders"),
                  Complimentary, Id::TRepListOfComplimentaryItemsForm,
                  reportScreen<TRepListOfComplimentaryItemsForm>()),
        menuRow(Audit, QStringLiteral("Audit Reports"), Reports),
        screenRow(QStringLiteral("Menu_OrderWithDiscounts"), QStringLiteral("Discounted Orders"), Audit,
                  Id::TReports_DiscountedOrdersDailyForm, reportScreen<TReports_DiscountedOrdersDailyForm>()),
        screenRow(QStringLiteral("Menu_Audit_ReopenedOrders"), QStringLiteral("Re-Opened Orders"), Audit,
                  idOf<TReOpenedOrdersForm>(), reportScreen<TReOpenedOrdersForm>()),
        screenRow(QStringLiteral("Menu_Audit_VoidedItems"), QStringLiteral("Voided Items"), Audit, Id::TVoidedItemsForm,
                  reportScreen<TVoidedItemsForm>()),

        menuRow(Charts, QStringLiteral("Charts")),
        screenRow(QStringLiteral("Menu_Charts_SalesOrdersCountsValues"),
                  QStringLiteral("Sales Orders Counts && Values"), Charts, Id::TCharts_SalesOrdersCountsValuesForm,
                  chartScreen<TCharts_SalesOrdersCountsValuesForm>()),
        screenRow(QStringLiteral("Menu_Charts_SalesOrdersKind"), QStringLiteral("Sales Orders Kinds"), Charts,
                  Id::TCharts_SalesOrdersKindsForm, chartScreen<TCharts_SalesOrdersKindsForm>()),
        screenRow(QStringLiteral("Menu_Charts_SalesByDeliveryCompanies"), QStringLiteral("Sales By Delivery Companies"),
                  Charts, Id::TCharts_DeliveryCompaniesForm, chartScreen<TCharts_DeliveryCompaniesForm>()),
        screenRow(QStringLiteral("Menu_Charts_DineInSectionsTables"), QStringLiteral("Dine In Sections && Tables"),
                  Charts, Id::TCharts_DineInSectionsTablesForm, chartScreen<TCharts_DineInSectionsTablesForm>()),

        menuRow(Settings, QStringLiteral("Settings")),
        screenRow(QStringLiteral("Menu_ThisPOSSettings"), QStringLiteral("This POS Settings"), Settings,
                  Id::TPOSSettingsForm, onDataModule(openStationSettings)),
        // Reachable before any login, so that a station can be set up.
        screenRow(QStringLiteral("Menu_DatabaseConnectionSettings"), QStringLiteral("Database Connection"), Settings,
                  Id::TDatabaseConnectionSettingsForm, openDatabaseSettings),
        menuRow(Outlet, QStringLiteral("Outlet Settings"), Settings),
        screenRow(QStringLiteral("DownloadAsstes1"), QStringLiteral("Download Asstes"), Outlet, Id::TSyncAssetsForm,
                  onDataModule([](TDataModule1 &dm, const TServices &, QWidget *parent) {
                      runModal<TSyncAssetsForm>(&dm, parent);
                  })),
        separatorRow(Outlet),
        screenRow(QStringLiteral("Menu_WorkingDate"), QStringLiteral("Working Date"), Outlet, Id::TWorkingDateForm,
                  onDataModule([](TDataModule1 &dm, const TServices &, QWidget *parent) {
                      runModal<TWorkingDateForm>(dm.Scope(), TerminalPorts::Notifier(&dm), parent);
                  }),
                  {Supervisor_ChangeWorkingDay}, F::RefreshesWorkingDate),
        screenRow(QStringLiteral("Menu_StoreSettings"), QStringLiteral("Store Settings"), Outlet,
                  Id::TOutletStoreSettingsForm, scopeScreen<TOutletStoreSettingsForm>()),
        screenRow(QStringLiteral("Menu_KitchenOrders"), QStringLiteral("Kitchen Orders"), Outlet,
                  Id::TKitchenOrdersSettingsForm, scopeScreen<TKitchenOrdersSettingsForm>()),

        menuRow(Bills, QStringLiteral("Bills")),
        menuRow(BillsAndPayments, QStringLiteral("Bills && Payments"), Bills),
        screenRow(QStringLiteral("Menu_UnPaidBills"), QStringLiteral("Un Paid Bills"), BillsAndPayments,
                  Id::TUnPaidBillsForm, invoicesScreen<TUnPaidBillsForm>()),
        screenRow(QStringLiteral("Menu_AllBills"), QStringLiteral("All Bills"), BillsAndPayments, Id::TAllBillsForm,
                  invoicesScreen<TAllBillsForm>()),
        screenRow(QStringLiteral("Menu_AllPayments"), QStringLiteral("All Payments"), BillsAndPayments,
                  Id::TAllPaymentsForm, invoicesScreen<TAllPaymentsForm>()),

        menuRow(Help, QStringLiteral("Help")),
        menuRow(Support, QStringLiteral("Support"), Help, F::Hidden),
        webPageRow(QStringLiteral("Menu_CreatSupportTicket"), QStringLiteral("Creat Support Ticket"), Support,
                   TSetting::Support_Ticket_Page),
        webPageRow(QStringLiteral("Menu_CheckTicketStatus"), QStringLiteral("Check Ticket Status"), Support,
                   TSetting::Ticket_Status_Page),
        menuRow(Training, QStringLiteral("Training"), Help),
        webPageRow(QStringLiteral("Menu_TrainingManuals"), QStringLiteral("Training Manuals"), Training,
                   TSetting::Training_Manuals_Page),
        webPageRow(QStringLiteral("Menu_TrainingVideos"), QStringLiteral("Training Videos"), Training,
                   TSetting::Training_Videos_Page),
        webPageRow(QStringLiteral("Menu_UsersFAQ"), QStringLiteral("Users' FAQ"), Training, TSetting::Users_FAQ_Page),
        separatorRow(Help),
        screenRow(QStringLiteral("Menu_About"), QStringLiteral("About"), Help, Id::TAboutForm, standalone<TAboutForm>(),
                  {}, F::Standalone),
        // Behind the scenes only: these items are never shown and never enabled.
        screenRow(QStringLiteral("Menu_Style"), QStringLiteral("Terminal Style"), Help, Id::TStyleForm,
                  standalone<TStyleForm>(), {}, F::Standalone | F::Hidden),
        screenRow(QStringLiteral("Pulse1"), QStringLiteral("Pulse"), Help, Id::TPulseForm,
                  scopeScreen<TPulseForm, TPulseOptions>(), {}, F::Hidden),
        screenRow(QStringLiteral("Json1"), QStringLiteral("Json"), Help, Id::TPrpareJsonForOrderForm,
                  scopeScreen<TPrpareJsonForOrderForm>(), {}, F::Hidden),
        itemRow(TMainCommandKind::Inert, QStringLiteral("FloorPlan1"), QStringLiteral("FloorPlan"), Help, F::Hidden),

        // Opened from the function panel, whose buttons check their own roles.
        unlistedScreen(Id::TSwitchOrderChangeTableForm,
                       orderScreen(false,
                                   [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                                       TSwitchOrderChangeTableForm::Execute(scope, s->engine(), parent);
                                   })),
        unlistedScreen(Id::TSwitchOrderChangeWaiterForm,
                       orderScreen(false,
                                   [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                                       TSwitchOrderChangeWaiterForm::Execute(scope, s->engine(), parent);
                                   })),
        unlistedScreen(Id::TForceCloseOrderForm,
                       orderScreen(true,
                                   [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                                       TForceCloseOrderForm::Execute(scope, s->engine(), orderBrowserPorts(s, parent),
                                                                     parent);
                                   })),
        unlistedScreen(Id::TReOpenOrderForm,
                       orderScreen(true,
                                   [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                                       TReOpenOrderForm::Execute(scope, s->engine(), orderBrowserPorts(s, parent),
                                                                 parent);
                                   })),
        unlistedScreen(Id::TRePrintReceipetForm,
                       orderScreen(false,
                                   [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                                       TRePrintReceipetForm::Execute(scope, orderBrowserPorts(s, parent), parent);
                                   })),
        unlistedScreen(Id::TCustomerHistoryForm,
                       orderScreen(false,
                                   [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                                       TCustomerHistoryForm::Execute(scope, orderBrowserPorts(s, parent), parent);
                                   })),
    };
}

} // namespace

namespace MainCommands {

const QList<TMainCommand> &Table()
{
    static const QList<TMainCommand> table = makeTable();
    return table;
}

} // namespace MainCommands

#include "MainCommands.moc"
