// The order reports between two dates: sales in detail and by kind, discounted and complimentary orders, and the
// delivery companies' orders in detail and by company, each a description put on the report-screen frame.
#pragma once

#include "backoffice/ReportScreenFrame.h"

namespace ReportsBetweenDates {
TReportDefinition SalesByDateDetails();
TReportDefinition SalesByDateSummary();
TReportDefinition DiscountedOrders();
TReportDefinition ComplementaryOrders();
TReportDefinition MobileCompaniesDetailed();
TReportDefinition MobileCompaniesSummary();
// All six, for the template check and the gallery.
QList<TReportDefinition> All();
} // namespace ReportsBetweenDates
