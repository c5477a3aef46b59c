// The main window's command table as the window and the wiring read it: every command is reached from a menu or the
// function panel, each place sits in a menu or group declared above it, no name or screen is used twice (a screen named
// twice would open the first row's screen for both), and what each role set of the demo outlet may open is what the
// system's roles give it.
#include "app/MainCommands.h"
#include "core/TerminalConstants.h"
#include "support/SourceTree.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

namespace {

// The roles the demo back office gives a user of the demo outlet.
QStringList demoRoles(const QString &userName)
{
    QFile file(SourceTreePath(QStringLiteral("demo/backoffice.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray users = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("users")).toArray();
    for (const QJsonValue &v : users) {
        const QJsonObject u = v.toObject();
        if (u.value(QStringLiteral("User_Name")).toString() != userName)
            continue;
        QStringList roles;
        for (const QJsonValue &r : u.value(QStringLiteral("Roles")).toArray())
            roles << r.toString();
        return roles;
    }
    return {};
}

bool opensSomething(const TMainCommand &row)
{
    return row.Kind == TMainCommandKind::Screen || row.Kind == TMainCommandKind::OrdersScreen ||
           row.Kind == TMainCommandKind::WebPage;
}

// Every menu item and panel button `user` gets something from, sorted.
QStringList opensFor(const TMainCommandUser &user)
{
    QStringList names;
    for (const TMainCommand &row : MainCommands::Table()) {
        if (!opensSomething(row))
            continue;
        for (const TMainCommandEntry *place : {&row.InMenu, &row.OnPanel}) {
            if (MainCommands::OpensFor(row, *place, user))
                names << place->Name;
        }
    }
    names.sort();
    return names;
}

} // namespace

class tst_MainCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyRowIsReachable();
    void whatEachRoleSetOpens_data();
    void whatEachRoleSetOpens();
    void enabledWithoutTheRoleSaysNoPrivilege();
};

void tst_MainCommands::everyRowIsReachable()
{
    QStringList problems;
    QSet<QString> menus;
    QSet<QString> groups;
    QSet<QString> names;
    QSet<QString> screens;
    for (const TMainCommand &row : MainCommands::Table()) {
        const QString what = !row.InMenu.Name.isEmpty()    ? row.InMenu.Name
                             : !row.OnPanel.Name.isEmpty() ? row.OnPanel.Name
                                                           : row.Screen;
        if (row.InMenu.isPlaced() && !row.InMenu.Parent.isEmpty() && !menus.contains(row.InMenu.Parent))
            problems
                << QStringLiteral("%1 sits in %2, which is not a menu declared above it").arg(what, row.InMenu.Parent);
        if (row.OnPanel.isPlaced() && row.Kind != TMainCommandKind::PanelGroup && !groups.contains(row.OnPanel.Parent))
            problems << QStringLiteral("%1 sits in %2, which is not a panel group declared above it")
                            .arg(what, row.OnPanel.Parent);
        for (const TMainCommandEntry *place : {&row.InMenu, &row.OnPanel}) {
            if (!place->isPlaced())
                continue;
            if (names.contains(place->Name))
                problems << QStringLiteral("the name %1 is used twice").arg(place->Name);
            names.insert(place->Name);
            if (place->Caption.isEmpty())
                problems << QStringLiteral("%1 has no caption").arg(place->Name);
        }
        const bool reached = (row.InMenu.isPlaced() && !row.InMenu.Parent.isEmpty()) || row.OnPanel.isPlaced();
        switch (row.Kind) {
        case TMainCommandKind::Menu:
            menus.insert(row.InMenu.Name);
            break;
        case TMainCommandKind::PanelGroup:
            groups.insert(row.OnPanel.Name);
            break;
        case TMainCommandKind::Screen:
            if (row.Screen.isEmpty() || !row.Open)
                problems << QStringLiteral("%1 opens no screen").arg(what);
            if (screens.contains(row.Screen))
                problems << QStringLiteral("the screen %1 has two rows").arg(row.Screen);
            screens.insert(row.Screen);
            if (!reached)
                problems
                    << QStringLiteral("the screen %1 is reached from neither a menu nor the panel").arg(row.Screen);
            break;
        case TMainCommandKind::OrdersScreen:
            if (!reached)
                problems << QStringLiteral("%1 is reached from neither a menu nor the panel").arg(what);
            break;
        case TMainCommandKind::WebPage:
            if (!row.Page || !reached)
                problems << QStringLiteral("%1 names no page or no menu").arg(what);
            break;
        case TMainCommandKind::Separator:
        case TMainCommandKind::Exit:
        case TMainCommandKind::Inert:
            if (row.InMenu.Parent.isEmpty())
                problems << QStringLiteral("%1 sits in no menu").arg(what);
            break;
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// Who may open what, as the system's roles give it: the station's set-up, the bills, the help pages and About before
// anybody logs in; every logged-in user the outlet's tools and the order browsers; the fast reports of the panel with
// either the cashier's or the reporting role; the switches, the day close, the working date and the credit customers
// with their supervisor roles; the Reports and Charts menus with their reporting roles. The hidden items never open.
void tst_MainCommands::whatEachRoleSetOpens_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<QStringList>("opens");

    const QStringList loggedOut{"Menu_CheckAPIHealth",
                                "Menu_ThisPOSSettings",
                                "Menu_DatabaseConnectionSettings",
                                "Menu_UnPaidBills",
                                "Menu_AllBills",
                                "Menu_AllPayments",
                                "Menu_TrainingManuals",
                                "Menu_TrainingVideos",
                                "Menu_UsersFAQ",
                                "Menu_About"};
    const QStringList anybody = loggedOut + QStringList{"Menu_ChangePassword",
                                                        "Menu_ManageDeliveryAddresses",
                                                        "Menu_ListDeliveryAddresses",
                                                        "Menu_CashBox",
                                                        "DownloadAsstes1",
                                                        "Menu_StoreSettings",
                                                        "Menu_KitchenOrders",
                                                        "btn_Func_OrdersScreen",
                                                        "btn_Close_Order",
                                                        "btn_ReOpen_Order",
                                                        "btn_Func_RePrint_Receipt",
                                                        "btn_Func_CustomerHistory"};
    const QStringList fastReports{"btn_FastReports_ManagerSummary", "btn_FastReports_SoldItems",
                                  "btn_FastReports_TodaysSales"};
    const QStringList supervisor{"btn_Func_Switch_Tables",           "btn_Func_Switch_Waiters",
                                 "btn_Func_Close_Working_Day",       "Menu_WorkingDate",
                                 "Menu_CreditCustomersManagement",   "Menu_CreditCustomersPayments",
                                 "Menu_CustomersOutstandingBalances"};
    const QStringList reports{"Menu_DailyReport",
                              "Menu_ItemsSoldByDate",
                              "Menu_ModifiersSoldByDate",
                              "Menu_Sales_Report_ByDate_Summary",
                              "Menu_Sales_Report_ByDate_Detailed",
                              "Menu_Sales_Report_ByPayment_OneDay",
                              "Menu_Sales_Report_ByPayment_TwoDates",
                              "Menu_CashTransactionsByCashbox",
                              "Menu_CashTransactionsByCashier",
                              "Menu_MobileCompaniesOrdersSummary",
                              "Menu_MobileCompaniesOrdersDetailed",
                              "Menu_ComplementaryOrders",
                              "Menu_ItemsInComplimentaryOrders",
                              "Menu_OrdersWithComplementaryItems",
                              "Menu_CompimentaryItemsByDate",
                              "Menu_OrderWithDiscounts",
                              "Menu_Audit_ReopenedOrders",
                              "Menu_Audit_VoidedItems"};
    const QStringList charts{"Menu_Charts_SalesOrdersCountsValues", "Menu_Charts_SalesOrdersKind",
                             "Menu_Charts_SalesByDeliveryCompanies", "Menu_Charts_DineInSectionsTables"};

    QTest::newRow("nobody logged in") << false << QStringList() << loggedOut;
    // A login that leaves roles behind does not count while nobody is logged in.
    QTest::newRow("nobody, roles left behind")
        << false << QStringList{TRoleIds::Reporting_GenerateReports} << loggedOut;
    QTest::newRow("waiter") << true << demoRoles(QStringLiteral("Sami Nasser")) << anybody;
    QTest::newRow("cashier") << true << demoRoles(QStringLiteral("Omar Khalil")) << anybody + fastReports;
    QTest::newRow("supervisor without charts")
        << true << demoRoles(QStringLiteral("Rana Aziz")) << anybody + fastReports + supervisor + reports;
    QTest::newRow("manager") << true << demoRoles(QStringLiteral("Layla Haddad"))
                             << anybody + fastReports + supervisor + reports + charts;
    // The panel's fast reports for the cashier's role alone; the Reports menu stays closed.
    QTest::newRow("fast reports alone") << true << QStringList{TRoleIds::Cashier_FastReports} << anybody + fastReports;
    QTest::newRow("charts alone") << true << QStringList{TRoleIds::Reporting_GenerateCharts} << anybody + charts;
    QTest::newRow("other letter case") << true
                                       << QStringList{"reporting_generatereports", "supervisor_switchtable",
                                                      "Reporting_GenerateChartsX"}
                                       << anybody;
}

void tst_MainCommands::whatEachRoleSetOpens()
{
    QFETCH(bool, loggedIn);
    QFETCH(QStringList, roles);
    QFETCH(QStringList, opens);
    if (loggedIn)
        QVERIFY2(!roles.isEmpty(), "the demo outlet's user is not in demo/backoffice.json");
    TMainCommandUser user = TMainCommandUser::Holding(roles);
    user.LoggedIn = loggedIn;
    opens.sort();
    QCOMPARE(opensFor(user), opens);
}

// A command whose menu or group the user gets to but whose own roles they lack is enabled: it says "No Privilege!"
// when used, rather than hide what there is.
void tst_MainCommands::enabledWithoutTheRoleSaysNoPrivilege()
{
    const TMainCommandUser waiter = TMainCommandUser::Holding(demoRoles(QStringLiteral("Sami Nasser")));
    QStringList refused;
    for (const TMainCommand &row : MainCommands::Table()) {
        for (const TMainCommandEntry *place : {&row.InMenu, &row.OnPanel}) {
            if (opensSomething(row) && MainCommands::EnabledFor(row, *place, waiter) &&
                !MainCommands::OpensFor(row, *place, waiter))
                refused << place->Name;
        }
    }
    refused.sort();
    QCOMPARE(refused,
             QStringList({"Menu_CreditCustomersManagement", "Menu_CreditCustomersPayments",
                          "Menu_CustomersOutstandingBalances", "Menu_WorkingDate", "btn_FastReports_ManagerSummary",
                          "btn_FastReports_SoldItems", "btn_FastReports_TodaysSales", "btn_Func_Close_Working_Day",
                          "btn_Func_Switch_Tables", "btn_Func_Switch_Waiters"}));
}

QTEST_MAIN(tst_MainCommands)
#include "tst_maincommands.moc"
