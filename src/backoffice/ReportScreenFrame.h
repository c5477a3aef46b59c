// The report-screen frame: what every report between two dates shares, without widgets.
//
// A report is a description (TReportDefinition) put on the frame: its filters, its detail and totals queries,
// its grid columns, its totals panel and its templates. The controller runs the queries for a filter state,
// holds the rows for the grid, and makes the outputs (Excel, PDF, A4 and 80 mm through the preview); the form
// (TReportScreenForm) builds the widgets from the same description. To put a new report on the frame:
//
//   1. write the detail and totals SQL as constants, with "{TENANT}" and any of the frame's parameters:
//      :Start_Date, :End_Date (use ReportFrameSql::DateRange, both days whole), :All_Kinds / :Order_Kind,
//      :All_Waiters / :Waiter_Name (the waiter or cashier name), :GetAll / :Company_ID; a parameter the SQL
//      does not name is not bound. ReportFrameSql::StandardTotals gives the usual totals row;
//   2. fill a TReportDefinition (filters, columns, totals fields, template names, export and PDF titles);
//   3. add its templates under Reports/en with a row in the template check;
//   4. give it its entry in the main window's command table (app/MainCommands.cpp): the form declared in one line,
//      PELVORO_REPORT_FORM(<its FormName>, <the definition's function>), and its row, reportRow<...>() placed in its
//      menu (and on the function panel, if it goes there) with the roles each place asks for.
#pragma once

#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/ExcelWriter.h"
#include "core/Money.h"
#include "core/RecordsetTableModel.h"
#include "core/TerminalScope.h"
#include "reporting/PrintSpooler.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct TReportOutputResult;
struct TPdfOptions;
class TReportDataset;
class TReportRenderer;

// The filter combo boxes a report shows, in the order of the filter heading.
enum class TReportFilter {
    Kinds,      // cb_Kinds "Order Kind:"
    Waiters,    // cb_Waiters "Waiters:"
    Cashiers,   // cb_Cashiers "Cashiers:"
    Companies,  // cb_Companies "Mobile Companies:"
    Categories, // cb_Kinds "Kind:" over the menu's category kinds, compared as text
};

// The date pickers a report shows.
enum class TReportDates {
    Range,      // dtp_Start_Date, dtp_End_Date
    ShortRange, // dtp_Start, dtp_End
    Day,        // one picker, dtp_Day
};

// How the 80 mm print (and the A4 print) reach the printer.
enum class TReportPrintMode {
    Preview,          // the preview on the station's printer
    Direct,           // prepared and sent to the printer at once
    DirectWithDialog, // at once, after the print dialog
};

// How a report shows that it is loading.
enum class TReportProgress {
    Indicator, // the activity indicator of the screen
    WaitBox,   // the wait box over the screen
};

// How a totals field shows its value.
enum class TReportValueFormat {
    Count,   // "#,##0"
    Money,   // the currency format
    Average, // "#,##0.00"
};

// One read-only field of the totals panel: its caption ("Orders Count:") and the totals column it shows.
struct TReportTotalsField {
    QString Caption;
    QString Column;
    TReportValueFormat Format = TReportValueFormat::Money;
};

// What makes one report: everything the frame needs to show it and print it.
struct TReportDefinition {
    QString FormName; // the screen's class name, also its object name
    QString Caption;
    QList<TReportFilter> Filters;
    QString DetailSql; // OrdersDetailsQ
    QString TotalsSql; // TotalsQ (one row)
    QList<TRecordsetColumn> Columns;
    QList<TReportTotalsField> Totals;
    // A memo under the totals showing this column of the selected row ("Discount Remarks"); none when empty.
    QString DetailMemoColumn;
    QString DetailMemoCaption;
    // Templates in the "en" folder, without ".fr3"; the 80 mm one may be empty (no "Print" button).
    QString TemplateA4;
    QString TemplateNarrow;
    QString ExcelTitle;
    bool ExportRegenerates = true;
    bool ExportNeedsRows = false; // "Nothing To Export" for an empty grid
    QString PdfTitle;
    bool PdfSubjectPrefixed = true;
    bool PdfSummaryMetadata = false; // Keywords, Creator and Author of the summary reports
    bool GeneratesOnShow = false;
    TReportProgress Progress = TReportProgress::Indicator;
    TReportDates Dates = TReportDates::Range;
    bool OpensOnMonth = false; // the pickers open on the working date's month
    // The dataset alias the templates see. Empty: the detail rows as repDS_Details and the totals as repDS_Totals;
    // otherwise the detail rows alone under this alias.
    QString TemplateAlias;
    // The memos filled: Mem_Filter_Heading, or Mem_Date ("From .. To .." or the day) with Mem_Category (80 mm:
    // Mem_Kind) and, where the report has one, Mem_CashBox; and "Mem_" + the column of each of the Totals, as the
    // panel shows it, where the template has such a memo.
    bool DatedMemos = false;
    bool CashBoxMemo = false;
    TReportPrintMode NarrowPrint = TReportPrintMode::Preview;
    bool A4PrintDialog = false;
    // A read-only edt_Grand_Total showing the sum of this column over the detail rows; none when empty.
    QString GrandTotalColumn;
    QString GrandTotalCaption = QStringLiteral("Grand Total:");
    // Where the user list comes from, when the report has a waiter or cashier filter.
    QString UsersErrorText() const;

    bool has(TReportFilter filter) const { return Filters.contains(filter); }
};

// The SQL pieces the reports share.
namespace ReportFrameSql {
// The working dates from :Start_Date to :End_Date, both whole days included whatever the time of day.
extern const QString DateRange;
// Settled and paid: closed and not force-closed.
extern const QString SaleFilter;
extern const QString KindFilter;
extern const QString WaiterFilter;
extern const QString CashierFilter;
extern const QString CompanyFilter;
// "Order_Kind = <kind>" and "Order_Kind <> <kind>" for one of the named kinds (core/TerminalConstants.h).
QString KindIs(int kind);
QString KindIsNot(int kind);
// The standard totals row's columns (Total_Qty, the sums and the averages on exact numerics); with
// `withTips` also Order_Tips.
QString StandardTotalsColumns(bool withTips = false);
// "CAST(AVG(<expression>) AS NUMERIC(38,2)) AS <alias>": an average per check as every report shows it, the exact
// average rounded once to two decimals (half away from zero), NULL when no order counts. Safe to call while
// constants are built.
QString PerCheckAverage(const QString &expression, const QString &alias);
} // namespace ReportFrameSql

// What the filter strip holds when a report runs.
struct TReportFilterState {
    QDate Start_Date;
    QDate End_Date;
    int KindIndex = 0;    // cb_Kinds
    int UserIndex = 0;    // cb_Waiters or cb_Cashiers: 0 = all
    QString UserName;     // the chosen user's text
    int CompanyIndex = 0; // cb_Companies: 0 = all
    qint64 Company_ID = 0;
    QStringList FilterTexts; // each shown filter's current text, in the order of the strip
    int CategoryIndex = 0;   // cb_Kinds of the item lists: 0 = all
    QString CategoryText;
};

// The three outputs made from a template.
enum class TReportOutput { PrintA4, PrintNarrow, Pdf };

// The back office's list of users of the restaurant, by name in the order received; no list and an error text
// when it failed.
using TReportUsersDone = std::function<void(std::optional<QStringList> names, const QString &error)>;
using TReportUsersLookup = std::function<void(const TTerminalScope &scope, const QString &defaultError,
                                              QObject *context, TReportUsersDone done)>;

// What a report screen reaches outside itself; each part left empty has the terminal's own.
struct TReportScreenOptions {
    // The header of the 80 mm print (the A4 print and the PDF take the scope's Report_Header).
    QString Receipt_Header;
    // Empty: the back office's POS users.
    TReportUsersLookup fetchUsers;
    // The folder a PDF is written to, asked for each export; an empty answer cancels. Empty: a folder dialog
    // opening at the documents folder.
    std::function<QString(const QString &title)> askPdfFolder;
    // The Excel export's file name, error and busy display; the form fills what is empty with its dialogs.
    TExcelExportHooks excel;
    TControllerPorts ports; // message; empty: message boxes through the dialog factory
    // Where its papers go and its previews show (the terminal's print spooler); without one nothing prints.
    QPointer<TPrintSpooler> spooler;
    // The PDF's rows read on threads of their own while its first pages are written, instead of read whole first;
    // the grid gets them once the file is written.
    bool streamPdfRows = true;
};

// The controller of a report screen: the queries, the rows for the grid and the outputs.
class TReportScreenController : public QObject
{
    Q_OBJECT
public:
    static inline const QString NothingToExportText = QStringLiteral("Nothing To Export");
    static inline const QString PdfAuthor = QStringLiteral("Corvane Restaurant Management System");
    static inline const QString PdfCreator = QStringLiteral("Voskel Solutions and Programs");

    TReportScreenController(const TReportDefinition &definition, const TTerminalScope &scope,
                            TReportScreenOptions options, QObject *parent = nullptr);

    const TReportDefinition &definition() const { return m_definition; }
    const TTerminalScope &scope() const { return m_scope; }

    // The order kind of an item of cb_Kinds: 0, 1, 2, 3, 6.
    static int KindOfIndex(int index);
    static QStringList KindItems();
    // The menu's category kinds of the item lists, "All Kinds" first.
    static QStringList CategoryItems();
    // The first and last day of the month of `day`.
    static QPair<QDate, QDate> MonthOf(const QDate &day);

    // Runs the detail and the totals query; false, with the database's message told, when one fails.
    bool Generate(const TReportFilterState &state);
    bool hasGenerated() const { return m_generated; }
    // The detail rows as the grid shows them, and the totals row.
    TRecordsetTableModel *detailsModel() const { return m_details; }
    const TCapturedRecordset &details() const { return m_details->recordset(); }
    const TCapturedRecordset &totals() const { return m_totals; }
    // A totals field as the panel shows it (empty for a NULL average or before any Generate).
    QString totalsText(const TReportTotalsField &field) const;
    // The sum of the grand-total column over the detail rows (0 before any Generate), and as the field shows it.
    TMoney grandTotal() const { return m_grandTotal; }
    QString grandTotalText() const;

    // "From dd/MM/yyyy Till dd/MM/yyyy" then each filter text after " - " (after a line break on 80 mm).
    static QString FilterHeading(const TReportFilterState &state, bool narrow);
    // Mem_Date: "From dd/MM/yyyy To dd/MM/yyyy", or the one day.
    QString DateMemo(const TReportFilterState &state) const;
    // The document properties of this report's PDF, made afresh for each export.
    TPdfOptions PdfOptions() const;

    // Regenerates, fills the template and shows the preview (A4, 80 mm) or writes the PDF into the folder the
    // user chooses, never over an existing file. Failures are told; the result says what happened.
    TReportOutputResult Output(TReportOutput output, const TReportFilterState &state);
    // The Excel export of the detail rows (regenerated first unless the report says otherwise).
    TExcelExportResult Export(const TReportFilterState &state);

    // The delivery companies of the restaurant by name, for cb_Companies; empty (and told) when they cannot be read.
    QList<QPair<qint64, QString>> LoadCompanies();

    // Starts loading the users for the waiter or cashier filter; usersLoaded follows on the main thread.
    void StartUsersLoad();
    TAsyncRequestGuard *usersGuard() const { return m_usersGuard; }

Q_SIGNALS:
    void generated();
    // The user names to append after "All ..."; empty after a failure (already told).
    void usersLoaded(const QStringList &names);

private:
    TDatabaseParameters parametersFor(const QString &sql, const TReportFilterState &state) const;
    TCapturedRecordset run(const QString &sql, const TReportFilterState &state) const;
    // The rows for the grid, the totals panel and the grand total.
    void showRows(const TCapturedRecordset &details, const TCapturedRecordset &totals);
    TReportOutputResult outputWhole(TReportOutput output, const TReportFilterState &state);
    TReportOutputResult outputPdfStreamed(const TReportFilterState &state);
    // The failure text of a template naming a dataset this report does not give it; empty when it names none.
    QString foreignAlias(const TReportRenderer &report) const;
    QString loadTemplate(const QString &name, TReportRenderer &report) const;
    // The report's rows under the names its template reads them by.
    void bindRows(TReportRenderer &report, TReportDataset details, TReportDataset totals) const;
    void fillMemos(TReportRenderer &report, const TReportFilterState &state, bool narrow) const;
    // Tells what a PDF export came to (a failure, or what the user should still know).
    TReportOutputResult toldPdfResult(const TReportOutputResult &result) const;
    void tell(const QString &text, TMessageKind kind = TMessageKind::Error) const;

    TReportDefinition m_definition;
    TTerminalScope m_scope;
    TReportScreenOptions m_options;
    TRecordsetTableModel *m_details = nullptr;
    TCapturedRecordset m_totals;
    TMoney m_grandTotal;
    bool m_generated = false;
    TAsyncRequestGuard *m_usersGuard = nullptr;
};
