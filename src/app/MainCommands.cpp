/*
 * Builds, once, the table of every menu, menu item, function-panel group and panel button of the
 * main window, and answers which of them a given user may see, have enabled and open. Each row has
 * a kind, a place in a menu and/or on the panel, flags, required roles and, for screens, a factory
 * that opens the screen modally from the terminal services and the parent window. Most factories
 * first check for the data module, and some for the order engine, and do nothing without them.
 * Rows are made by small helpers and refined by copying builders, and access is decided by walking
 * up from an entry's parent container to the top.
 */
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
#include "backofficeforms/UploadOrdersRestUnit.h"
#include "controls/DialogFactory.h"
#include "core/ProcessMemory.h"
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
#include <algorithm>

// The report forms that are nothing but their report's description on the frame.
PELVORO_REPORT_FORM(TReOpenedOrdersForm, ItemPaymentAuditReports::ReOpenedOrders)

namespace {

using TServices = TTerminalServicesPtr;

// Creates the screen, runs it modally through the dialog factory and frees it.
template <class TForm, class... TArgs> void runModal(TArgs &&...args)
{
    // The form lives on the stack, so it is destroyed as soon as its modal run returns.
    TForm form(std::forward<TArgs>(args)...);
    Dialogs().exec(form);
}

// A form that needs nothing but the window it opens over.
template <class TForm> TScreenFactory standalone()
{
    // The services are ignored: the form gets only its parent, so it opens even without a data
    // module.
    return [](const TServices &, QWidget *parent) { runModal<TForm>(parent); };
}

// A screen on the program's data module, which does not open without one.
TScreenFactory onDataModule(std::function<void(TDataModule1 &, const TServices &, QWidget *)> open)
{
    return [open = std::move(open)](const TServices &services, QWidget *parent) {
        // Without a data module the command does nothing at all: no screen and no message.
        if (TDataModule1 *dm = services->dataModule())
            open(*dm, services, parent);
    };
}

// A form on the terminal scope, with default options of each type given.
template <class TForm, class... TOptions> TScreenFactory scopeScreen()
{
    return onDataModule([](TDataModule1 &dm, const TServices &, QWidget *parent) {
        // TOptions()... makes one default value per option type, passed between the scope and the
        // parent: scopeScreen<TPulseForm, TPulseOptions> constructs TPulseForm(scope,
        // TPulseOptions(), parent), and with no option types the form gets (scope, parent).
        runModal<TForm>(dm.Scope(), TOptions()..., parent);
    });
}

// The back-office screens' scope: the terminal scope with the receipt header and the currency they print, and the
// print spooler their papers go to.
TBackOfficeScope backOfficeScope(const TDataModule1 &dm, const TServices &services)
{
    // Filled afresh from the data module at each opening, so a changed receipt header or currency
    // shows the next time a screen opens.
    TBackOfficeScope scope;
    scope.Terminal = dm.Scope();
    scope.Receipt_Header = dm.Receipt_Header;
    scope.Currency_Symbol = dm.Currency_Symbol_PL;
    scope.Spooler = services->spooler();
    return scope;
}

// A back-office form on its scope; `prepare` is handed the form before it is shown.
template <class TForm> TScreenFactory backOfficeScreen(std::function<void(TForm &, const TServices &)> prepare = {})
{
    return onDataModule([prepare](TDataModule1 &dm, const TServices &services, QWidget *parent) {
        // The form is built on the stack here, not through runModal, so that prepare can reach it
        // between construction and its modal run.
        TForm form(backOfficeScope(dm, services), parent);
        // Whatever prepare sets, such as the cash screen's keyboard, is in place before the form
        // shows.
        if (prepare)
            prepare(form, services);
        Dialogs().exec(form);
    });
}

// The station's settings: the data module's scope, settings file, displays and receipt logo.
void openStationSettings(TDataModule1 &dm, const TServices &services, QWidget *parent)
{
    TPOSSettingsContext context;
    context.Spooler = services->spooler();
    context.Scope = dm.Scope();
    context.SettingsFileName = dm.SettingsFileName();
    // The pole display test and the second screen are both bound to this data module, so the
    // settings screen acts on the devices the terminal already drives.
    context.PoleDisplay = TerminalPorts::PoleDisplayTest(&dm);
    context.SecondScreen = &dm.SecondScreen();
    context.ReceiptLogo = dm.LogoGraphic;
    runModal<TPOSSettingsForm>(std::move(context), parent);
}

// A report on the report-screen frame, its 80 mm print headed by the receipt header.
template <class TForm> TScreenFactory reportScreen()
{
    return onDataModule([](TDataModule1 &dm, const TServices &services, QWidget *parent) {
        TReportScreenOptions report;
        report.Receipt_Header = dm.Receipt_Header;
        report.spooler = services->spooler();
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
    // qobject_cast gives null when the parent is not the main window; the QPointer becomes null if
    // the window is destroyed during the dialog's event loop. In both cases no restart is tried
    // and mainWindowShowing reports false.
    const QPointer<TMainForm> mainForm = qobject_cast<TMainForm *>(parent);
    TDatabaseConnectionSettingsOptions options;
    options.mainWindowShowing = [mainForm] { return mainForm && mainForm->isVisible(); };
    bool restart = false;
    {
        // Unlike the data-module screens, this one opens even without a data module, which is
        // passed as it is, so that a station with no working connection can still be set up.
        TDatabaseConnectionSettingsForm form(services->dataModule(), options, parent);
        Dialogs().exec(form);
        // Read before the block ends, while the form still exists; the form is destroyed before
        // the restart below begins.
        restart = form.RestartChosen();
    }
    if (restart && mainForm)
        mainForm->RestartApplication();
}

void openApiStatus(const TServices &services, QWidget *parent)
{
    // Also passed the data module as it is, without the data-module check, so the check can run
    // before any setup.
    TCheckApiStatusForm form(services->dataModule(), {}, parent);
    Dialogs().exec(form);
}

void openDailyManagerReport(TDataModule1 &dm, const TServices &services, QWidget *parent)
{
    TDailyManagerReportOptions options;
    options.Receipt_Header = dm.Receipt_Header;
    options.spooler = services->spooler();
    // Notifications from the report go through the data module's notifier.
    options.ports.notify = TerminalPorts::Notifier(&dm);
    // The day's credit-customer payments of this outlet, from the back office.
    options.creditSummary = [](const TTerminalScope &scope, const QDate &day, QObject *context,
                               TCreditSummaryDone done) {
        // The tenant's ids are held as text and converted here; a non-numeric id becomes 0.
        TCreditCustomerService::GetPaymentSummaryAsync(
            scope.Tenant.Customer_ID.toLongLong(), scope.Tenant.Restaurant_ID.toLongLong(),
            scope.Tenant.Outlet_ID.toLongLong(), day, context,
            [done = std::move(done)](std::optional<TPaymentSummaryList> summary, const QString &error) {
                // A missing summary passes the service's error on unchanged and builds no rows.
                if (!summary) {
                    done(std::nullopt, error);
                    return;
                }
                // Each entry of the summary becomes a row of kind, quantity and amount, in the
                // service's order; the error text is handed on even on success.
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
    // A cancelled dialog returns false and leaves the address untouched, since nothing is copied
    // before the check.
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
    // Held through a QPointer because the scope lambda below may run after the data module is
    // gone; it then yields an empty scope instead of reading freed memory.
    const QPointer<TDataModule1> dm = services->dataModule();
    ports.ports.notify = TerminalPorts::Notifier(dm);
    ports.ports.approve =
        Approvals::ApprovalPort([dm] { return dm ? dm->Scope() : TTerminalScope(); }, parent, services->keyboard());
    // Both printers come from the services, not from the data module, so they work as long as the
    // services do.
    ports.printReceipt = TerminalPorts::ReceiptPrinter(services);
    ports.printAccountantCopy = TerminalPorts::AccountantCopyPrinter(services);
    return ports;
}

// A screen on the orders of the program's data module and, with `needsEngine`, its order engine; it does not open
// without them.
TScreenFactory orderScreen(bool needsEngine,
                           std::function<void(const TServices &, const TTerminalScope &, QWidget *)> open)
{
    return [needsEngine, open = std::move(open)](const TServices &services, QWidget *parent) {
        TDataModule1 *dm = services->dataModule();
        // With needsEngine false only the data module is required; with true a missing engine also
        // leaves the command without effect.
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
        // An empty openUrl from the services gives an empty TOpenUrl, so the controller gets an
        // empty function exactly when the services offer none.
        const TSubscriptionInvoicesController::TOpenUrl open =
            services->openUrl() ? TSubscriptionInvoicesController::TOpenUrl(services->openUrl())
                                : TSubscriptionInvoicesController::TOpenUrl();
        runModal<TForm>(scope.Tenant.Customer_ID, parent, open, scope.Invoice_Pages_Url);
    });
}

// The orders browsers and the switch screens of the function panel.
template <class TForm> TScreenFactory switchScreen()
{
    return orderScreen(false, [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
        // The engine may be null here, since switch screens are built with needsEngine false.
        TForm::Execute(scope, s->engine(), parent);
    });
}

// The day close, on the terminal scope; what it read goes back to the system when it closes.
void openDayClose(TDataModule1 &dm, const TServices &, QWidget *parent)
{
    // The day close gets a scope of its own kind, made from the terminal scope.
    TUploadOrdersRestForm::execDayClose(TCloseDayScope::fromScope(dm.Scope()), parent);
    // Runs only once the day-close screen has returned.
    ProcessMemory::releaseFreed();
}

// ---- Rows ----

// The screen's id: its class name, as moc gives it, so that it is spelt once, where the class is declared.
template <class TForm> QString idOf()
{
    // Without Q_OBJECT a class would inherit its base's staticMetaObject and so its base's class
    // name; every such screen would then share one id. The assert makes that a compile error
    // instead.
    static_assert(QtPrivate::HasQ_OBJECT_Macro<TForm>::Value, "a screen's class names itself with Q_OBJECT");
    return QString::fromLatin1(TForm::staticMetaObject.className());
}

// A screen, to be placed in a menu, on the function panel or both.
template <class TForm> TMainCommand screenRow(TScreenFactory open)
{
    // The row's menu and panel places start unset; until inMenu or onPanel sets one, the row is
    // placed nowhere and never enabled.
    TMainCommand row;
    row.Kind = TMainCommandKind::Screen;
    row.Screen = idOf<TForm>();
    row.Open = std::move(open);
    return row;
}

// The rows of the screens opened the common ways, each named by its class once.
template <class TForm> TMainCommand reportRow()
{
    return screenRow<TForm>(reportScreen<TForm>());
}

template <class TForm> TMainCommand chartRow()
{
    return screenRow<TForm>(chartScreen<TForm>());
}

template <class TForm, class... TOptions> TMainCommand scopeRow()
{
    return screenRow<TForm>(scopeScreen<TForm, TOptions...>());
}

template <class TForm> TMainCommand backOfficeRow()
{
    return screenRow<TForm>(backOfficeScreen<TForm>());
}

template <class TForm> TMainCommand invoicesRow()
{
    return screenRow<TForm>(invoicesScreen<TForm>());
}

// A screen that needs nothing of the terminal's: the window has it without the wiring too.
template <class TForm> TMainCommand standaloneRow()
{
    // The Standalone flag marks a screen that needs none of the terminal's wiring, as standalone()
    // opens it with only a parent.
    return screenRow<TForm>(standalone<TForm>()).with(TMainCommandFlag::Standalone);
}

template <class TForm> TMainCommand switchRow()
{
    return screenRow<TForm>(switchScreen<TForm>());
}

// A container row: the parent names the menu above it (empty for a top-level menu), and its roles
// are required of every item beneath it through ContainerOpenTo.
TMainCommand menuRow(const QString &name, const QString &caption, const QString &parent = {},
                     TMainCommandFlags flags = {}, const QStringList &roles = {})
{
    TMainCommand row;
    row.Kind = TMainCommandKind::Menu;
    // A menu row has no screen id and no factory; it is only a container.
    row.InMenu = {name, caption, parent, roles};
    row.Flags = flags;
    return row;
}

TMainCommand panelGroupRow(const QString &name, const QString &caption)
{
    TMainCommand row;
    row.Kind = TMainCommandKind::PanelGroup;
    // A group has no parent and no roles, so only its AfterLogin flag limits it.
    row.OnPanel = {name, caption, {}, {}};
    // The panel is the logged-in user's.
    row.Flags = TMainCommandFlag::AfterLogin;
    return row;
}

// An item of a menu that is no screen: a web page, a separator, Exit or one without a command.
TMainCommand itemRow(TMainCommandKind kind, const QString &name, const QString &caption, const QString &menu,
                     TMainCommandFlags flags = {})
{
    TMainCommand row;
    row.Kind = kind;
    // Rows of these kinds carry no screen id and no factory; what they do is chosen by their kind.
    row.InMenu = {name, caption, menu, {}};
    row.Flags = flags;
    return row;
}

TMainCommand webPageRow(const QString &name, const QString &caption, const QString &menu, TSetting page)
{
    TMainCommand row = itemRow(TMainCommandKind::WebPage, name, caption, menu);
    // The page is a setting, looked up when the item is used, not a fixed address.
    row.Page = page;
    return row;
}

TMainCommand separatorRow(const QString &menu)
{
    // Separators have neither name nor caption and are told apart only by the menu they sit in.
    return itemRow(TMainCommandKind::Separator, {}, {}, menu);
}

TMainCommand ordersScreenRow()
{
    TMainCommand row;
    // Placed only through onPanel; it has no screen id and no factory of its own.
    row.Kind = TMainCommandKind::OrdersScreen;
    return row;
}

// Built once, by Table(); each row is a value, copied into the list.
QList<TMainCommand> makeTable()
{
    using namespace TRoleIds;
    using namespace MenuIds;
    using namespace PanelIds;
    using F = TMainCommandFlag;
    // One role guards all three credit-customer items; the Tools menu above them asks only for a
    // login.
    const QStringList credit{Supervisor_ManageCreditCustomers};
    // From the function panel the fast reports ask for either role; from the Reports menu, which only a reporting
    // user opens, for nothing more.
    const QStringList fastReports{Cashier_FastReports, Reporting_GenerateReports};

    // Container() takes the first row of a matching name, so a container must be listed once; each
    // item names its container by the container's name.
    return {
        panelGroupRow(grp_OrdersManagement, QStringLiteral(" Orders Management ")),
        panelGroupRow(grp_FastReports, QStringLiteral(" Fast Reports ")),
        panelGroupRow(grp_WorkingDay, QStringLiteral(" Working Day ")),

        menuRow(Menu_File, QStringLiteral("File")),
        scopeRow<TChangePasswordForm, TShowMessageFunc>()
            .inMenu(Menu_ChangePassword, QStringLiteral("Change Password"), Menu_File)
            .with(F::AfterLogin),
        // Reachable before any login, so that a station can be set up.
        screenRow<TCheckApiStatusForm>(openApiStatus)
            .inMenu(QStringLiteral("Menu_CheckAPIHealth"), QStringLiteral("Check API Health"), Menu_File),
        itemRow(TMainCommandKind::Exit, Menu_Exit, QStringLiteral("Exit"), Menu_File),

        menuRow(Menu_Tools, QStringLiteral("Tools"), {}, F::AfterLogin),
        menuRow(Menu_CreditCustomers, QStringLiteral("Credit Customers"), Menu_Tools),
        backOfficeRow<TCreditCustomersManagementForm>().inMenu(QStringLiteral("Menu_CreditCustomersManagement"),
                                                               QStringLiteral("Management"), Menu_CreditCustomers,
                                                               credit),
        backOfficeRow<TCreditCustomersPaymentsForm>().inMenu(QStringLiteral("Menu_CreditCustomersPayments"),
                                                             QStringLiteral("Payments"), Menu_CreditCustomers, credit),
        backOfficeRow<TRepCreditCustomersOutstandingBalancesForm>().inMenu(
            QStringLiteral("Menu_CustomersOutstandingBalances"), QStringLiteral("Balances"), Menu_CreditCustomers,
            credit),
        menuRow(Menu_DeliveryAddresses, QStringLiteral("Delivery Addresses"), Menu_Tools),
        screenRow<TDeliveryAddressesManagementForm>(onDataModule([](TDataModule1 &dm, const TServices &,
                                                                    QWidget *parent) {
            // The management screen gets the scope and the shared address-entry function, which
            // keeps no state, so each add or modify opens a fresh dialog.
            runModal<TDeliveryAddressesManagementForm>(dm.Scope(), addressEntry(), parent);
        })).inMenu(QStringLiteral("Menu_ManageDeliveryAddresses"), QStringLiteral("Manage"), Menu_DeliveryAddresses),
        scopeRow<TDeliveryAddressesFullListForm>().inMenu(QStringLiteral("Menu_ListDeliveryAddresses"),
                                                          QStringLiteral("List"), Menu_DeliveryAddresses),
        // Everybody logged in: the cash screen asks for its own role.
        screenRow<TCashManagementForm>(backOfficeScreen<TCashManagementForm>([](TCashManagementForm &form,
                                                                                const TServices &services) {
            // The keyboard is taken from the services at each opening and handed to the form
            // before it shows.
            form.setKeyboard(services->keyboard());
        })).inMenu(QStringLiteral("Menu_CashBox"), QStringLiteral("Cash Management"), Menu_Tools),

        menuRow(Menu_Reports, QStringLiteral("Reports"), {}, F::AfterLogin, {Reporting_GenerateReports}),
        screenRow<TReports_DailyManagerReportForm>(onDataModule(openDailyManagerReport))
            .inMenu(QStringLiteral("Menu_DailyReport"), QStringLiteral("Daily Manager Report"), Menu_Reports)
            .onPanel(QStringLiteral("btn_FastReports_ManagerSummary"), QStringLiteral("Manager Summary"),
                     grp_FastReports, fastReports),
        menuRow(Menu_MenuPerformance, QStringLiteral("Menu Performance"), Menu_Reports),
        reportRow<TRepListOfOrderedItemsForm>()
            .inMenu(QStringLiteral("Menu_ItemsSoldByDate"), QStringLiteral("Items Sold By Date"), Menu_MenuPerformance)
            .onPanel(QStringLiteral("btn_FastReports_SoldItems"), QStringLiteral("Sold Items"), grp_FastReports,
                     fastReports),
        reportRow<TRepListOfOrderedModifiersForm>().inMenu(
            QStringLiteral("Menu_ModifiersSoldByDate"), QStringLiteral("Modifiers Sold By Date"), Menu_MenuPerformance),
        menuRow(Menu_SalesByOrderKind, QStringLiteral("Sales By Order Kind"), Menu_Reports),
        reportRow<TReports_SalesByDate_SummaryForm>().inMenu(QStringLiteral("Menu_Sales_Report_ByDate_Summary"),
                                                             QStringLiteral("Summarized Sales Report"),
                                                             Menu_SalesByOrderKind),
        reportRow<TReports_SalesByDate_DetailsForm>().inMenu(QStringLiteral("Menu_Sales_Report_ByDate_Detailed"),
                                                             QStringLiteral("Detailed Sales Report"),
                                                             Menu_SalesByOrderKind),
        menuRow(Menu_SalesByPaymentsMethod, QStringLiteral("Sales By Payments Method"), Menu_Reports),
        reportRow<TReports_AllPaymentMethodsDailyForm>()
            .inMenu(QStringLiteral("Menu_Sales_Report_ByPayment_OneDay"), QStringLiteral("One Day"),
                    Menu_SalesByPaymentsMethod)
            .onPanel(QStringLiteral("btn_FastReports_TodaysSales"), QStringLiteral("Today's Sales"), grp_FastReports,
                     fastReports)
            .wide(),
        reportRow<TReports_AllPaymentMethodsMonthlyForm>().inMenu(
            QStringLiteral("Menu_Sales_Report_ByPayment_TwoDates"), QStringLiteral("Between Two Dates"),
            Menu_SalesByPaymentsMethod),
        menuRow(Menu_CashTransactions, QStringLiteral("Cash Transactions"), Menu_Reports),
        reportRow<TReports_CashTransactionsByCashboxForm>().inMenu(QStringLiteral("Menu_CashTransactionsByCashbox"),
                                                                   QStringLiteral("By Cashbox"), Menu_CashTransactions),
        reportRow<TReports_CashTransactionsByCashierForm>().inMenu(QStringLiteral("Menu_CashTransactionsByCashier"),
                                                                   QStringLiteral("By Cashier"), Menu_CashTransactions),
        menuRow(Menu_MobileCompaniesReports, QStringLiteral("Mobile Companies Reports"), Menu_Reports),
        reportRow<TReports_MobileCompaniesOrdersSummaryForm>().inMenu(
            QStringLiteral("Menu_MobileCompaniesOrdersSummary"), QStringLiteral("Summarized Sales Report"),
            Menu_MobileCompaniesReports),
        reportRow<TReports_MobileCompaniesOrdersDetailedForm>().inMenu(
            QStringLiteral("Menu_MobileCompaniesOrdersDetailed"), QStringLiteral("Detailed Sales Report"),
            Menu_MobileCompaniesReports),
        menuRow(Menu_ComplimentaryReports, QStringLiteral("Complimentary Reports"), Menu_Reports),
        reportRow<TReports_ComplementaryOrdersDailyForm>().inMenu(QStringLiteral("Menu_ComplementaryOrders"),
                                                                  QStringLiteral("Complimentary Orders"),
                                                                  Menu_ComplimentaryReports),
        reportRow<TRepListOfItemsInComplimentaryOrdersForm>().inMenu(QStringLiteral("Menu_ItemsInComplimentaryOrders"),
                                                                     QStringLiteral("Items In Complimentary Orders"),
                                                                     Menu_ComplimentaryReports),
        separatorRow(Menu_ComplimentaryReports),
        scopeRow<TOrdersWithComplementaryItemsForm, TOrdersWithComplementaryItemsOptions>().inMenu(
            QStringLiteral("Menu_OrdersWithComplementaryItems"), QStringLiteral("Orders With Complimentary Items"),
            Menu_ComplimentaryReports),
        reportRow<TRepListOfComplimentaryItemsForm>().inMenu(QStringLiteral("Menu_CompimentaryItemsByDate"),
                                                             QStringLiteral("Complimentary Items In Orders"),
                                                             Menu_ComplimentaryReports),
        menuRow(Menu_AuditReports, QStringLiteral("Audit Reports"), Menu_Reports),
        reportRow<TReports_DiscountedOrdersDailyForm>().inMenu(QStringLiteral("Menu_OrderWithDiscounts"),
                                                               QStringLiteral("Discounted Orders"), Menu_AuditReports),
        reportRow<TReOpenedOrdersForm>().inMenu(QStringLiteral("Menu_Audit_ReopenedOrders"),
                                                QStringLiteral("Re-Opened Orders"), Menu_AuditReports),
        reportRow<TVoidedItemsForm>().inMenu(QStringLiteral("Menu_Audit_VoidedItems"), QStringLiteral("Voided Items"),
                                             Menu_AuditReports),

        menuRow(Menu_Charts, QStringLiteral("Charts"), {}, F::AfterLogin, {Reporting_GenerateCharts}),
        chartRow<TCharts_SalesOrdersCountsValuesForm>().inMenu(QStringLiteral("Menu_Charts_SalesOrdersCountsValues"),
                                                               QStringLiteral("Sales Orders Counts && Values"),
                                                               Menu_Charts),
        chartRow<TCharts_SalesOrdersKindsForm>().inMenu(QStringLiteral("Menu_Charts_SalesOrdersKind"),
                                                        QStringLiteral("Sales Orders Kinds"), Menu_Charts),
        chartRow<TCharts_DeliveryCompaniesForm>().inMenu(QStringLiteral("Menu_Charts_SalesByDeliveryCompanies"),
                                                         QStringLiteral("Sales By Delivery Companies"), Menu_Charts),
        chartRow<TCharts_DineInSectionsTablesForm>().inMenu(QStringLiteral("Menu_Charts_DineInSectionsTables"),
                                                            QStringLiteral("Dine In Sections && Tables"), Menu_Charts),

        menuRow(Menu_Settings, QStringLiteral("Settings")),
        screenRow<TPOSSettingsForm>(onDataModule(openStationSettings))
            .inMenu(QStringLiteral("Menu_ThisPOSSettings"), QStringLiteral("This POS Settings"), Menu_Settings),
        // Reachable before any login, so that a station can be set up.
        screenRow<TDatabaseConnectionSettingsForm>(openDatabaseSettings)
            .inMenu(QStringLiteral("Menu_DatabaseConnectionSettings"), QStringLiteral("Database Connection"),
                    Menu_Settings),
        menuRow(Menu_OutletSettings, QStringLiteral("Outlet Settings"), Menu_Settings, F::AfterLogin),
        screenRow<TSyncAssetsForm>(onDataModule([](TDataModule1 &dm, const TServices &, QWidget *parent) {
            // The asset download gets the data module itself, not just its scope.
            runModal<TSyncAssetsForm>(&dm, parent);
        })).inMenu(QStringLiteral("DownloadAsstes1"), QStringLiteral("Download Asstes"), Menu_OutletSettings),
        separatorRow(Menu_OutletSettings),
        screenRow<TWorkingDateForm>(onDataModule([](TDataModule1 &dm, const TServices &, QWidget *parent) {
            // The working date's changes are reported through the data module's notifier; the row
            // also refreshes the working date once it closes.
            runModal<TWorkingDateForm>(dm.Scope(), TerminalPorts::Notifier(&dm), parent);
        }))
            .inMenu(QStringLiteral("Menu_WorkingDate"), QStringLiteral("Working Date"), Menu_OutletSettings,
                    {Supervisor_ChangeWorkingDay})
            .with(F::RefreshesWorkingDate),
        scopeRow<TOutletStoreSettingsForm>().inMenu(QStringLiteral("Menu_StoreSettings"),
                                                    QStringLiteral("Store Settings"), Menu_OutletSettings),
        scopeRow<TKitchenOrdersSettingsForm>().inMenu(QStringLiteral("Menu_KitchenOrders"),
                                                      QStringLiteral("Kitchen Orders"), Menu_OutletSettings),

        menuRow(Menu_Bills, QStringLiteral("Bills")),
        menuRow(Menu_BillsAndPayments, QStringLiteral("Bills && Payments"), Menu_Bills),
        // Also the status bar's unpaid-bills button, which shows only once a login has counted some.
        invoicesRow<TUnPaidBillsForm>().inMenu(QStringLiteral("Menu_UnPaidBills"), QStringLiteral("Un Paid Bills"),
                                               Menu_BillsAndPayments),
        invoicesRow<TAllBillsForm>().inMenu(QStringLiteral("Menu_AllBills"), QStringLiteral("All Bills"),
                                            Menu_BillsAndPayments),
        invoicesRow<TAllPaymentsForm>().inMenu(QStringLiteral("Menu_AllPayments"), QStringLiteral("All Payments"),
                                               Menu_BillsAndPayments),

        menuRow(Menu_Help, QStringLiteral("Help")),
        menuRow(Menu_Support, QStringLiteral("Support"), Menu_Help, F::Hidden),
        webPageRow(QStringLiteral("Menu_CreatSupportTicket"), QStringLiteral("Creat Support Ticket"), Menu_Support,
                   TSetting::Support_Ticket_Page),
        webPageRow(QStringLiteral("Menu_CheckTicketStatus"), QStringLiteral("Check Ticket Status"), Menu_Support,
                   TSetting::Ticket_Status_Page),
        menuRow(Menu_Training, QStringLiteral("Training"), Menu_Help),
        webPageRow(QStringLiteral("Menu_TrainingManuals"), QStringLiteral("Training Manuals"), Menu_Training,
                   TSetting::Training_Manuals_Page),
        webPageRow(QStringLiteral("Menu_TrainingVideos"), QStringLiteral("Training Videos"), Menu_Training,
                   TSetting::Training_Videos_Page),
        webPageRow(QStringLiteral("Menu_UsersFAQ"), QStringLiteral("Users' FAQ"), Menu_Training,
                   TSetting::Users_FAQ_Page),
        separatorRow(Menu_Help),
        standaloneRow<TAboutForm>().inMenu(Menu_About, QStringLiteral("About"), Menu_Help),
        // Behind the scenes only: these items are never shown and never enabled.
        standaloneRow<TStyleForm>().inMenu(Menu_Style, QStringLiteral("Terminal Style"), Menu_Help).with(F::Hidden),
        scopeRow<TPulseForm, TPulseOptions>()
            .inMenu(QStringLiteral("Pulse1"), QStringLiteral("Pulse"), Menu_Help)
            .with(F::Hidden),
        scopeRow<TPrpareJsonForOrderForm>()
            .inMenu(QStringLiteral("Json1"), QStringLiteral("Json"), Menu_Help)
            .with(F::Hidden),
        itemRow(TMainCommandKind::Inert, QStringLiteral("FloorPlan1"), QStringLiteral("FloorPlan"), Menu_Help,
                F::Hidden),

        // The function panel's own, in its order.
        ordersScreenRow().onPanel(btn_Func_OrdersScreen, QStringLiteral("Orders Screen"), grp_OrdersManagement).wide(),
        switchRow<TSwitchOrderChangeTableForm>().onPanel(QStringLiteral("btn_Func_Switch_Tables"),
                                                         QStringLiteral("Switch Tables"), grp_OrdersManagement,
                                                         {Supervisor_SwitchTable}),
        switchRow<TSwitchOrderChangeWaiterForm>().onPanel(QStringLiteral("btn_Func_Switch_Waiters"),
                                                          QStringLiteral("Switch Waiters"), grp_OrdersManagement,
                                                          {Supervisor_SwitchWaiters}),
        screenRow<TForceCloseOrderForm>(
            orderScreen(true,
                        [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                            // Built with needsEngine true, so the engine passed here is never
                            // null.
                            TForceCloseOrderForm::Execute(scope, s->engine(), orderBrowserPorts(s, parent), parent);
                        }))
            .onPanel(QStringLiteral("btn_Close_Order"), QStringLiteral("Force Close Order"), grp_OrdersManagement),
        // No role here: the screen asks for an approval.
        screenRow<TReOpenOrderForm>(orderScreen(true,
                                                [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                                                    // Also built with needsEngine true: the reopen needs
                                                    // the engine as force close does.
                                                    TReOpenOrderForm::Execute(scope, s->engine(),
                                                                              orderBrowserPorts(s, parent), parent);
                                                }))
            .onPanel(QStringLiteral("btn_ReOpen_Order"), QStringLiteral("Re-Open Order"), grp_OrdersManagement),
        screenRow<TRePrintReceipetForm>(
            orderScreen(false,
                        [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                            // Re-printing needs no engine: only the scope and the order browsers'
                            // ports, including the printers.
                            TRePrintReceipetForm::Execute(scope, orderBrowserPorts(s, parent), parent);
                        }))
            .onPanel(QStringLiteral("btn_Func_RePrint_Receipt"), QStringLiteral("Re-Print Receipt"),
                     grp_OrdersManagement),
        screenRow<TCustomerHistoryForm>(
            orderScreen(false,
                        [](const TServices &s, const TTerminalScope &scope, QWidget *parent) {
                            // Like the re-print, only the data module is required, not the engine.
                            TCustomerHistoryForm::Execute(scope, orderBrowserPorts(s, parent), parent);
                        }))
            .onPanel(QStringLiteral("btn_Func_CustomerHistory"), QStringLiteral("Customer History"),
                     grp_OrdersManagement),
        // The day may have moved on once it closes.
        screenRow<TUploadOrdersRestForm>(onDataModule(openDayClose))
            .onPanel(btn_Func_Close_Working_Day, QStringLiteral("Close Working Day"), grp_WorkingDay,
                     {Supervisor_CloseWorkingDate})
            .wide()
            .with(F::ChecksConnections | F::RefreshesWorkingDate),
    };
}

} // namespace

// ---- The row's places --------------------------------------------------------------------------------

TMainCommand TMainCommand::inMenu(const QString &name, const QString &caption, const QString &menu,
                                  const QStringList &roles) const
{
    // Each builder copies the row and returns the copy, so chained calls on a temporary compose;
    // inMenu replaces the whole menu entry, so a second call keeps only the last.
    TMainCommand row = *this;
    row.InMenu = {name, caption, menu, roles};
    return row;
}

TMainCommand TMainCommand::onPanel(const QString &name, const QString &caption, const QString &group,
                                   const QStringList &roles) const
{
    TMainCommand row = *this;
    // The whole panel entry is replaced, which puts Wide back to its default: wide() has to come
    // after onPanel, as it does in the table.
    row.OnPanel = {name, caption, group, roles};
    return row;
}

TMainCommand TMainCommand::wide() const
{
    TMainCommand row = *this;
    // Only the panel place has a width; on a row never placed on the panel this has no visible
    // effect.
    row.OnPanel.Wide = true;
    return row;
}

TMainCommand TMainCommand::with(TMainCommandFlags flags) const
{
    TMainCommand row = *this;
    // Flags are or'ed in, so with() can add a flag but never clears one already set.
    row.Flags |= flags;
    return row;
}

// A user built this way counts as logged in even with no roles; such a user opens only entries
// whose role list is empty.
TMainCommandUser TMainCommandUser::Holding(const QStringList &roles)
{
    // The whole role id, letter case included, as the terminal's role check compares it.
    return {true, [roles](const QString &role) { return roles.contains(role); }};
}

namespace MainCommands {

const QList<TMainCommand> &Table()
{
    // A function-local static: built on the first call, thread-safely, and kept for the rest of
    // the program, so the references and pointers handed out stay valid.
    static const QList<TMainCommand> table = makeTable();
    return table;
}

const TMainCommand *Container(const QString &name)
{
    // An empty name stands for the top level, which has no container.
    if (name.isEmpty())
        return nullptr;
    // A linear scan; menus match by their menu name and panel groups by their panel name, so an
    // item that shares a menu's name is never taken for its container.
    for (const TMainCommand &row : Table()) {
        if ((row.Kind == TMainCommandKind::Menu && row.InMenu.Name == name) ||
            (row.Kind == TMainCommandKind::PanelGroup && row.OnPanel.Name == name))
            return &row;
    }
    return nullptr;
}

namespace {

bool holdsOneOf(const QStringList &roles, const TMainCommandUser &user)
{
    // An empty role list asks for nothing, even of a logged-out user; otherwise a logged-in user
    // with a role check must hold any one of the roles. With the fast reports' two roles, a
    // cashier holding only Cashier_FastReports passes.
    return roles.isEmpty() ||
           (user.LoggedIn && user.HasRole &&
            std::any_of(roles.cbegin(), roles.cend(), [&](const QString &r) { return user.HasRole(r); }));
}

// The row itself, wherever it sits: shown, and logged in where it asks for it.
bool rowOpenTo(const TMainCommand &row, const TMainCommandUser &user)
{
    // Hidden outranks everything: a hidden row is closed to everyone, logged in or not.
    return !row.Flags.testFlag(TMainCommandFlag::Hidden) &&
           (user.LoggedIn || !row.Flags.testFlag(TMainCommandFlag::AfterLogin));
}

} // namespace

bool ContainerOpenTo(const TMainCommand &container, const TMainCommandUser &user)
{
    // Each container is judged by its own place: a panel group by its panel entry, a menu by its
    // menu entry.
    const TMainCommandEntry &self =
        container.Kind == TMainCommandKind::PanelGroup ? container.OnPanel : container.InMenu;
    // A container fails if it is hidden, needs a login the user lacks, or asks for roles the user
    // holds none of.
    if (!rowOpenTo(container, user) || !holdsOneOf(self.Roles, user))
        return false;
    // Walks up the parents: "Management" sits in Credit Customers, which sits in Tools, which
    // needs a login, so a logged-out user fails at Tools. The table's parent links must not form a
    // cycle, or this recursion never ends.
    const TMainCommand *above = Container(self.Parent);
    return !above || ContainerOpenTo(*above, user);
}

bool EnabledFor(const TMainCommand &row, const TMainCommandEntry &entry, const TMainCommandUser &user)
{
    // An entry never placed, or a row that is hidden or needs a login the user lacks, is never
    // enabled.
    if (!entry.isPlaced() || !rowOpenTo(row, user))
        return false;
    const TMainCommand *in = Container(entry.Parent);
    // An entry whose parent is empty or names no container is never enabled, even if the row
    // itself is open.
    return in && ContainerOpenTo(*in, user);
}

bool OpensFor(const TMainCommand &row, const TMainCommandEntry &entry, const TMainCommandUser &user)
{
    // Enabled only checks the row and its containers; opening also needs the entry's own roles. A
    // logged-in user without Supervisor_ChangeWorkingDay sees Working Date enabled, yet OpensFor
    // is false for it.
    return EnabledFor(row, entry, user) && holdsOneOf(entry.Roles, user);
}

} // namespace MainCommands

#include "MainCommands.moc"
