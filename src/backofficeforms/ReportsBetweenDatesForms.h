// The forms of the order reports between two dates, each a one-line subclass of the report-screen form.
#pragma once

#include "backoffice/ReportsBetweenDates.h"
#include "backofficeforms/ReportScreenForm.h"

// "Detailed Sales Report - Between Two Dates"
class TReports_SalesByDate_DetailsForm : public TReportScreenForm
{
    Q_OBJECT
public:
    // Builds a fresh report description from ReportsBetweenDates for each form and hands it, the
    // terminal scope and the moved options to the shared report screen, which keeps its own copy
    // of the description.
    explicit TReports_SalesByDate_DetailsForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                              QWidget *parent = nullptr)
        : TReportScreenForm(ReportsBetweenDates::SalesByDateDetails(), scope, std::move(options), parent)
    {}
};

// "Reports - Sales By Date - Summary"
class TReports_SalesByDate_SummaryForm : public TReportScreenForm
{
    Q_OBJECT
public:
    // Same pattern as the detailed form, with the summary description; everything else comes from
    // TReportScreenForm.
    explicit TReports_SalesByDate_SummaryForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                              QWidget *parent = nullptr)
        : TReportScreenForm(ReportsBetweenDates::SalesByDateSummary(), scope, std::move(options), parent)
    {}
};

// "Report - Discounted Orders Between Two Dates"
class TReports_DiscountedOrdersDailyForm : public TReportScreenForm
{
    Q_OBJECT
public:
    // The class name keeps "Daily" while the description it passes is
    // ReportsBetweenDates::DiscountedOrders, the between-two-dates report.
    explicit TReports_DiscountedOrdersDailyForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                                QWidget *parent = nullptr)
        : TReportScreenForm(ReportsBetweenDates::DiscountedOrders(), scope, std::move(options), parent)
    {}
};

// "Report - Complimentary Orders Between Two Dates"
class TReports_ComplementaryOrdersDailyForm : public TReportScreenForm
{
    Q_OBJECT
public:
    // Uses ReportsBetweenDates::ComplementaryOrders; the class's meta-object name is what the main
    // window and dialogs know this screen by.
    explicit TReports_ComplementaryOrdersDailyForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                                   QWidget *parent = nullptr)
        : TReportScreenForm(ReportsBetweenDates::ComplementaryOrders(), scope, std::move(options), parent)
    {}
};

// "Reports - Mobile Companies Orders Detailed"
class TReports_MobileCompaniesOrdersDetailedForm : public TReportScreenForm
{
    Q_OBJECT
public:
    // Passes the detailed mobile-companies description, so the shown filters and buttons follow
    // that description.
    explicit TReports_MobileCompaniesOrdersDetailedForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                                        QWidget *parent = nullptr)
        : TReportScreenForm(ReportsBetweenDates::MobileCompaniesDetailed(), scope, std::move(options), parent)
    {}
};

// "Reports - Mobile Companies Orders Summary"
class TReports_MobileCompaniesOrdersSummaryForm : public TReportScreenForm
{
    Q_OBJECT
public:
    // The summary counterpart of the mobile-companies form; it differs only in the description
    // passed.
    explicit TReports_MobileCompaniesOrdersSummaryForm(const TTerminalScope &scope, TReportScreenOptions options = {},
                                                       QWidget *parent = nullptr)
        : TReportScreenForm(ReportsBetweenDates::MobileCompaniesSummary(), scope, std::move(options), parent)
    {}
};
