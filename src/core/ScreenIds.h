// The ids of the main window: its screens by their names (each screen's class name), for code that names a screen
// without seeing its class (a report's description, the status bar's button), and the menus and panel groups of its
// command table. A screen nothing else names has no constant here: its row and its form take the name from its class.
#pragma once

#include <QString>

namespace ScreenIds {
inline const QString TReports_ComplementaryOrdersDailyForm = QStringLiteral("TReports_ComplementaryOrdersDailyForm");
inline const QString TReports_DiscountedOrdersDailyForm = QStringLiteral("TReports_DiscountedOrdersDailyForm");
inline const QString TReports_MobileCompaniesOrdersDetailedForm =
    QStringLiteral("TReports_MobileCompaniesOrdersDetailedForm");
inline const QString TReports_MobileCompaniesOrdersSummaryForm =
    QStringLiteral("TReports_MobileCompaniesOrdersSummaryForm");
inline const QString TReports_SalesByDate_DetailsForm = QStringLiteral("TReports_SalesByDate_DetailsForm");
inline const QString TReports_SalesByDate_SummaryForm = QStringLiteral("TReports_SalesByDate_SummaryForm");
inline const QString TUnPaidBillsForm = QStringLiteral("TUnPaidBillsForm");
inline const QString TVoidedItemsForm = QStringLiteral("TVoidedItemsForm");
} // namespace ScreenIds

// The menus of the main window and the items it names itself, as its command table places them.
namespace MenuIds {
inline const QString Menu_File = QStringLiteral("Menu_File");
inline const QString Menu_Tools = QStringLiteral("Menu_Tools");
inline const QString Menu_CreditCustomers = QStringLiteral("Menu_CreditCustomers");
inline const QString Menu_DeliveryAddresses = QStringLiteral("Menu_DeliveryAddresses");
inline const QString Menu_Reports = QStringLiteral("Menu_Reports");
inline const QString Menu_MenuPerformance = QStringLiteral("Menu_MenuPerformance");
inline const QString Menu_SalesByOrderKind = QStringLiteral("Menu_SalesByOrderKind");
inline const QString Menu_SalesByPaymentsMethod = QStringLiteral("Menu_SalesByPaymentsMethod");
inline const QString Menu_CashTransactions = QStringLiteral("Menu_CashTransactions");
inline const QString Menu_MobileCompaniesReports = QStringLiteral("Menu_MobileCompaniesReports");
inline const QString Menu_ComplimentaryReports = QStringLiteral("Menu_ComplimentaryReports");
inline const QString Menu_AuditReports = QStringLiteral("Menu_AuditReports");
inline const QString Menu_Charts = QStringLiteral("Menu_Charts");
inline const QString Menu_Settings = QStringLiteral("Menu_Settings");
inline const QString Menu_OutletSettings = QStringLiteral("Menu_OutletSettings");
inline const QString Menu_Bills = QStringLiteral("Menu_Bills");
inline const QString Menu_BillsAndPayments = QStringLiteral("Menu_BillsAndPayments");
inline const QString Menu_Help = QStringLiteral("Menu_Help");
inline const QString Menu_Support = QStringLiteral("Menu_Support");
inline const QString Menu_Training = QStringLiteral("Menu_Training");
inline const QString Menu_ChangePassword = QStringLiteral("Menu_ChangePassword");
inline const QString Menu_Exit = QStringLiteral("Menu_Exit");
inline const QString Menu_About = QStringLiteral("Menu_About");
inline const QString Menu_Style = QStringLiteral("Menu_Style");
} // namespace MenuIds

// The groups of the main window's function panel and the buttons it names itself.
namespace PanelIds {
inline const QString grp_OrdersManagement = QStringLiteral("grp_OrdersManagement");
inline const QString grp_FastReports = QStringLiteral("grp_FastReports");
inline const QString grp_WorkingDay = QStringLiteral("grp_WorkingDay");
inline const QString btn_Func_OrdersScreen = QStringLiteral("btn_Func_OrdersScreen");
inline const QString btn_Func_Close_Working_Day = QStringLiteral("btn_Func_Close_Working_Day");
} // namespace PanelIds
