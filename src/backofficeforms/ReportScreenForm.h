// The report screen: the widgets of the report-screen frame (filter strip, grid, totals panel, buttons) over its
// controller.
#pragma once

#include "backoffice/ReportScreenFrame.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TActivityIndicator;
class TBusyWidgets;
class TFetchingDataForm;

// A modal report screen built from a report's description. The widgets keep the names every report shares;
// those of filters the report does not have are null. Messages and the save dialogs run through the dialog
// factory.
class TReportScreenForm : public QDialog
{
    Q_OBJECT
public:
    TReportScreenForm(const TReportDefinition &definition, const TTerminalScope &scope,
                      TReportScreenOptions options = {}, QWidget *parent = nullptr);
    ~TReportScreenForm() override;

    QDateEdit *dtp_Start_Date = nullptr;
    QDateEdit *dtp_End_Date = nullptr; // none on a one-day report (its picker is dtp_Day)
    QComboBox *cb_Kinds = nullptr;     // the order kinds, or the item lists' category kinds
    QComboBox *cb_Waiters = nullptr;
    QComboBox *cb_Cashiers = nullptr;
    QComboBox *cb_Companies = nullptr;
    QPushButton *btn_Generate = nullptr;
    QPushButton *btn_Export = nullptr;       // only on reports with an Excel export
    QPushButton *btn_PDF = nullptr;          // only on reports with an A4 template
    QPushButton *btn_Print_A4 = nullptr;     // only on reports with an A4 template
    QPushButton *btn_Print_Narrow = nullptr; // only on reports with an 80 mm template
    QPushButton *btn_Close = nullptr;
    QTableView *grid_Details = nullptr;
    QLineEdit *edt_Grand_Total = nullptr; // where the report has a grand total
    QPlainTextEdit *mem_Detail = nullptr; // "Discount Remarks" of the selected row, where the report has it
    TActivityIndicator *ActivityIndicator1 = nullptr;

    TReportScreenController *controller() const { return m_controller; }
    // The totals panel's field of a totals column (null when the panel does not show it).
    QLineEdit *totalsField(const QString &column) const;
    // What the filter strip holds now.
    TReportFilterState FilterState() const;

public Q_SLOTS:
    void FormCreate();
    void FormShow();
    void btn_GenerateClick();
    void GenerateResults();
    void btn_ExportClick();
    void btn_PDFClick();
    void btn_Print_A4Click();
    void btn_Print_NarrowClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildLayout();
    void showTotals();
    void showDetailMemo();
    void fillUsers(const QStringList &names);
    void startProgress();
    void stopProgress();
    // The grid's rows as tall as a finger needs and its two-line names take.
    void fitRowHeight();
    QComboBox *userCombo() const { return cb_Waiters ? cb_Waiters : cb_Cashiers; }

    TReportDefinition m_definition;
    TReportScreenController *m_controller = nullptr;
    TBusyWidgets *m_busy = nullptr;
    QList<QPair<TReportTotalsField, QLineEdit *>> m_totalsFields;
    QPointer<TFetchingDataForm> m_waitBox;
    bool m_shown = false;
};

// Declares the form of a report that is nothing but its description on the frame, as a class named after its screen
// (the name the main window's commands and the dialogs know it by), in one line of the main window's command table:
//     PELVORO_REPORT_FORM(TReOpenedOrdersForm, ItemPaymentAuditReports::ReOpenedOrders)
// moc reads the class from the macro: a library that uses it names PELVORO_REPORT_FORM in its AUTOMOC_MACRO_NAMES.
#define PELVORO_REPORT_FORM(Name, Definition)                                                                          \
    class Name : public TReportScreenForm                                                                              \
    {                                                                                                                  \
        Q_OBJECT                                                                                                       \
    public:                                                                                                            \
        explicit Name(const TTerminalScope &scope, TReportScreenOptions options = {}, QWidget *parent = nullptr)       \
            : TReportScreenForm(Definition(), scope, std::move(options), parent)                                       \
        {}                                                                                                             \
    };
