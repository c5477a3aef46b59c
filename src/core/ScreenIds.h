// The screens of the main window by their names (each screen's class name), for the code that names a screen besides
// its row in the main window's command table: the form's object name, the window's own buttons. A screen nothing
// else names has no constant here; its row spells its name.
#pragma once

#include <QString>

namespace ScreenIds {
inline const QString TAboutForm = QStringLiteral("TAboutForm");
inline const QString TAllBillsForm = QStringLiteral("TAllBillsForm");
inline const QString TAllPaymentsForm = QStringLiteral("TAllPaymentsForm");
inline const QString TCashManagementForm = QStringLiteral("TCashManagementForm");
inline const QString TChangePasswordForm = QStringLiteral("TChangePasswordForm");
inline const QString TCharts_DeliveryCompaniesForm = QStringLiteral("TCharts_DeliveryCompaniesForm");
inline const QString TCharts_DineInSectionsTablesForm = QStringLiteral("TCharts_DineInSectionsTablesForm");
inline const QString TCharts_SalesOrdersCountsValuesForm = QStringLiteral("TCharts_SalesOrdersCountsValuesForm");
inline const QString TCharts_SalesOrdersKindsForm = QStringLiteral("TCharts_SalesOrdersKindsForm");
inline const QString TCheckApiStatusForm = QStringLiteral("TCheckApiStatusForm");
inline const QString TCreditCustomersManagementForm = QStringLiteral("TCreditCustomersManagementForm");
inline const QString TCreditCustomersPaymentsForm = QStringLiteral("TCreditCustomersPaymentsForm");
inline const QString TCustomerHistoryForm = QStringLiteral("TCustomerHistoryForm");
inline const QString TDatabaseConnectionSettingsForm = QStringLiteral("TDatabaseConnectionSettingsForm");
inline const QString TDeliveryAddressesFullListForm = QStringLiteral("TDeliveryAddressesFullListForm");
inline const QString TDeliveryAddressesManagementForm = QStringLiteral("TDeliveryAddressesManagementForm");
inline const QString TForceCloseOrderForm = QStringLiteral("TForceCloseOrderForm");
inline const QString TKitchenOrdersSettingsForm = QStringLiteral("TKitchenOrdersSettingsForm");
inline const QString TOrdersWithComplementaryItemsForm = QStringLiteral("TOrdersWithComplementaryItemsForm");
inline const QString TOutletStoreSettingsForm = QStringLiteral("TOutletStoreSettingsForm");
inline const QString TPOSSettingsForm = QStringLiteral("TPOSSettingsForm");
inline const QString TPrpareJsonForOrderForm = QStringLiteral("TPrpareJsonForOrderForm");
inline const QString TPulseForm = QStringLiteral("TPulseForm");
inline const QString TReOpenOrderForm = QStringLiteral("TReOpenOrderForm");
inline const QString TRePrintReceipetForm = QStringLiteral("TRePrintReceipetForm");
inline const QString TRepCreditCustomersOutstandingBalancesForm =
    QStringLiteral("TRepCreditCustomersOutstandingBalancesForm");
inline const QString TRepListOfComplimentaryItemsForm = QStringLiteral("TRepListOfComplimentaryItemsForm");
inline const QString TRepListOfItemsInComplimentaryOrdersForm =
    QStringLiteral("TRepListOfItemsInComplimentaryOrdersForm");
inline const QString TRepListOfOrderedItemsForm = QStringLiteral("TRepListOfOrderedItemsForm");
inline const QString TRepListOfOrderedModifiersForm = QStringLiteral("TRepListOfOrderedModifiersForm");
inline const QString TReports_AllPaymentMethodsDailyForm = QStringLiteral("TReports_AllPaymentMethodsDailyForm");
inline const QString TReports_AllPaymentMethodsMonthlyForm = QStringLiteral("TReports_AllPaymentMethodsMonthlyForm");
inline const QString TReports_CashTransactionsByCashboxForm = QStringLiteral("TReports_CashTransactionsByCashboxForm");
inline const QString TReports_CashTransactionsByCashierForm = QStringLiteral("TReports_CashTransactionsByCashierForm");
inline const QString TReports_ComplementaryOrdersDailyForm = QStringLiteral("TReports_ComplementaryOrdersDailyForm");
inline const QString TReports_DailyManagerReportForm = QStringLiteral("TReports_DailyManagerReportForm");
inline const QString TReports_DiscountedOrdersDailyForm = QStringLiteral("TReports_DiscountedOrdersDailyForm");
inline const QString TReports_MobileCompaniesOrdersDetailedForm =
    QStringLiteral("TReports_MobileCompaniesOrdersDetailedForm");
inline const QString TReports_MobileCompaniesOrdersSummaryForm =
    QStringLiteral("TReports_MobileCompaniesOrdersSummaryForm");
inline const QString TReports_SalesByDate_DetailsForm = QStringLiteral("TReports_SalesByDate_DetailsForm");
inline const QString TReports_SalesByDate_SummaryForm = QStringLiteral("TReports_SalesByDate_SummaryForm");
inline const QString TStyleForm = QStringLiteral("TStyleForm");
inline const QString TSwitchOrderChangeTableForm = QStringLiteral("TSwitchOrderChangeTableForm");
inline const QString TSwitchOrderChangeWaiterForm = QStringLiteral("TSwitchOrderChangeWaiterForm");
inline const QString TSyncAssetsForm = QStringLiteral("TSyncAssetsForm");
inline const QString TUnPaidBillsForm = QStringLiteral("TUnPaidBillsForm");
inline const QString TVoidedItemsForm = QStringLiteral("TVoidedItemsForm");
inline const QString TWorkingDateForm = QStringLiteral("TWorkingDateForm");
} // namespace ScreenIds
