// The forms of the item, payment and audit reports, each a one-line subclass of the report-screen form (the
// re-opened orders' is declared with its entry in the main window's command table).
#pragma once

#include "backoffice/ItemPaymentAuditReports.h"
#include "backofficeforms/ReportScreenForm.h"

// "Report - List Of Sold Menu Items"
class TRepListOfOrderedItemsForm : public TReportScreenForm
{
    Q_OBJECT
public:
    explicit TRepListOfOrderedItemsForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                        QWidget *parent = nullptr)
        : TReportScreenForm(ItemPaymentAuditReports::OrderedItems(), scope, std::move(options), parent)
    {}
};

// "Report - List Of Ordered Modifiers Form"
class TRepListOfOrderedModifiersForm : public TReportScreenForm
{
    Q_OBJECT
public:
    explicit TRepListOfOrderedModifiersForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                            QWidget *parent = nullptr)
        : TReportScreenForm(ItemPaymentAuditReports::OrderedModifiers(), scope, std::move(options), parent)
    {}
};

// "Report - Complimentary Items Sold in Normal Orders"
class TRepListOfComplimentaryItemsForm : public TReportScreenForm
{
    Q_OBJECT
public:
    explicit TRepListOfComplimentaryItemsForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                              QWidget *parent = nullptr)
        : TReportScreenForm(ItemPaymentAuditReports::ComplimentaryItems(), scope, std::move(options), parent)
    {}
};

// "Report -Items Sold In Complimentery Orders"
class TRepListOfItemsInComplimentaryOrdersForm : public TReportScreenForm
{
    Q_OBJECT
public:
    explicit TRepListOfItemsInComplimentaryOrdersForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                                      QWidget *parent = nullptr)
        : TReportScreenForm(ItemPaymentAuditReports::ItemsInComplimentaryOrders(), scope, std::move(options), parent)
    {}
};

// "Sales By Payment Methods - Daily Report"
class TReports_AllPaymentMethodsDailyForm : public TReportScreenForm
{
    Q_OBJECT
public:
    explicit TReports_AllPaymentMethodsDailyForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                                 QWidget *parent = nullptr)
        : TReportScreenForm(ItemPaymentAuditReports::PaymentMethodsDaily(), scope, std::move(options), parent)
    {}
};

// "Sales By Payment Methods - Between Two Dates"
class TReports_AllPaymentMethodsMonthlyForm : public TReportScreenForm
{
    Q_OBJECT
public:
    explicit TReports_AllPaymentMethodsMonthlyForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                                   QWidget *parent = nullptr)
        : TReportScreenForm(ItemPaymentAuditReports::PaymentMethodsMonthly(), scope, std::move(options), parent)
    {}
};

// "Cash Sales - By Cashbox"
class TReports_CashTransactionsByCashboxForm : public TReportScreenForm
{
    Q_OBJECT
public:
    explicit TReports_CashTransactionsByCashboxForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                                    QWidget *parent = nullptr)
        : TReportScreenForm(ItemPaymentAuditReports::CashByCashbox(), scope, std::move(options), parent)
    {}
};

// "Cash Transactions - By Cashier"
class TReports_CashTransactionsByCashierForm : public TReportScreenForm
{
    Q_OBJECT
public:
    explicit TReports_CashTransactionsByCashierForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                                    QWidget *parent = nullptr)
        : TReportScreenForm(ItemPaymentAuditReports::CashByCashier(), scope, std::move(options), parent)
    {}
};

// "Report - Voided Items Between Two Dates"
class TVoidedItemsForm : public TReportScreenForm
{
    Q_OBJECT
public:
    explicit TVoidedItemsForm(const TTerminalScope &scope, TReportScreenOptions options = {}, QWidget *parent = nullptr)
        : TReportScreenForm(ItemPaymentAuditReports::VoidedItems(), scope, std::move(options), parent)
    {}
};
