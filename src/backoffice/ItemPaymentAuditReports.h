// The item, payment and audit reports: what was sold item by item and modifier by modifier, the complimentary items,
// what was collected by payment method, cash box and cashier, and the after-kitchen voids and reopened orders, each
// a description put on the report-screen frame.
#pragma once

#include "backoffice/ReportScreenFrame.h"

namespace ItemPaymentAuditReports {
TReportDefinition OrderedItems();
TReportDefinition OrderedModifiers();
TReportDefinition ComplimentaryItems();
TReportDefinition ItemsInComplimentaryOrders();
TReportDefinition PaymentMethodsDaily();
TReportDefinition PaymentMethodsMonthly();
TReportDefinition CashByCashbox();
TReportDefinition CashByCashier();
TReportDefinition VoidedItems();
TReportDefinition ReOpenedOrders();
// All ten, for the template check, the tests and the gallery.
QList<TReportDefinition> All();
} // namespace ItemPaymentAuditReports
