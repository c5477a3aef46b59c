// The statement of account of one account, without widgets: the cash box's and a credit customer's.
#pragma once

#include "api/FetchSOA.h"
#include "backoffice/BackOfficeScope.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "reporting/ReportDataset.h"
#include "reporting/ReportOutputService.h"

#include <QDate>
#include <QObject>

class TReportRenderer;

// The period line of the prints: "From dd/MM/yyyy To dd/MM/yyyy".
QString ReportPeriodText(const QDate &from, const QDate &to);
// A captured table as a report's dataset, its columns under their own names.
TReportDataset ReportRowsOf(const TCapturedRecordset &rows);
// Loads a template of the "en" folder (these reports print in English whatever the receipts' language) that names
// no dataset but `aliases`; false with `error` otherwise.
bool LoadEnglishTemplate(TReportRenderer &report, const QString &file, const QStringList &aliases, QString *error);
// The prepared report's preview with the print dialog, starting at `printer` when one is named; a failure is told.
void PreviewWithPrintDialog(const TReportRenderer &report, const QString &printer, const QString &documentName,
                            const TControllerPorts &ports, TPrintSpooler *spooler);

// The account a statement is of and how the prints name it.
struct TStatementAccount {
    qint64 AccountID = 0; // 0: none, and nothing is asked for
    QString HeadingA4;    // Mem_Account_Name on A4 and in the PDF; also the screen's heading
    QString HeadingRoll;  // Mem_Account_Name on the roll
};

// What the statements of different accounts say differently.
struct TStatementTexts {
    QString LoadError;    // the request's default error text
    QString NoAccount;    // told instead of asking when there is no account
    QString EmptyA4;      // told when A4 is printed without rows; empty: nothing is said
    QString DocumentName; // the preview's and the PDF's title
};

// One account's statement between two dates, loaded in the background when asked (a second load waits for the first;
// a closed screen acts on no late answer), in Detail_ID order, and printed on A4 or on the roll from the statement
// templates (always English), or exported to a PDF in a folder the user chose. The account comes from Account(),
// which each kind of statement supplies.
class TAccountStatementController : public QObject
{
    Q_OBJECT
public:
    TAccountStatementController(TBackOfficeScope scope, TControllerPorts ports, TStatementTexts texts,
                                QObject *parent = nullptr);

    virtual TStatementAccount Account() const = 0;

    QDate WorkingDate() const { return m_workingDate; }
    TAsyncRequestGuard *guard() const { return m_guard; }
    const TSoaDataSet &Statement() const { return m_statement; }
    bool HasRows() const { return m_statement.rowCount() > 0; }

    void RefreshSOA(const QDate &from, const QDate &to);
    // The statement's report ready to print: the template of the paper, the rows and the headings. False with
    // `error` when the template cannot be read or prepared.
    bool PrepareReport(TReportRenderer &report, bool a4, const QDate &from, const QDate &to, QString *error) const;
    // The preview with the print dialog; the roll's starts at the station's printer. Without rows nothing is printed
    // (A4 says EmptyA4 when there is one).
    void PrintA4(const QDate &from, const QDate &to);
    void PrintNarrow(const QDate &from, const QDate &to);
    // The A4 statement as the PDF `name` in `folder` (never over an existing file), opened afterwards. Nothing
    // without rows or without a folder.
    TReportOutputResult ExportPdf(const QDate &from, const QDate &to, const QString &folder, const QString &name);
    // The screen closed: nothing late acts.
    void Close() { m_guard->close(); }

Q_SIGNALS:
    void statementChanged();

protected:
    TBackOfficeScope m_scope;
    TControllerPorts m_ports;

private:
    void print(bool a4, const QDate &from, const QDate &to);

    TStatementTexts m_texts;
    QDate m_workingDate;
    TAsyncRequestGuard *m_guard = nullptr;
    TSoaDataSet m_statement;
};
