/*
 * Builds a generic report screen from a TReportDefinition. The definition decides the date
 * pickers, the filter combo boxes, the totals fields, the optional grand total and detail memo,
 * and which output buttons appear. The form reads its widgets into a TReportFilterState and hands
 * that to TReportScreenController for Generate, Export and the PDF and print outputs. The
 * controller's generated and usersLoaded signals refill the totals and the user combo box. The
 * constructor builds the controller before the layout, and FormCreate runs last, so the widgets
 * exist before dates, companies and the user load are set up. Generation on show happens once,
 * from the first showEvent.
 */
#include "backofficeforms/ReportScreenForm.h"

#include "backofficeforms/ReportScreenStyle.h"
#include "controls/BusyWidgets.h"
#include "controls/DialogFactory.h"
#include "controls/ExcelExportUnit.h"
#include "controls/MessagePorts.h"
#include "controls/UFetchingDataForm.h"
#include "reporting/ReportOutputService.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Where a PDF goes: a folder the user picks for each export, starting in the documents folder.
QString askPdfFolderWithDialog(QWidget *parent)
{
    // The picker opens in the documents folder and accepts folders only.
    QFileDialog dialog(parent, QStringLiteral("Save PDF In Folder"),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Cancelling or selecting nothing gives an empty path.
    if (Dialogs().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// The caption of the leading "all" entry of a user or company combo box; only those filters get
// such an entry added in buildLayout.
QString allItemText(TReportFilter filter)
{
    switch (filter) {
    case TReportFilter::Waiters:
        return QStringLiteral("All Waiters");
    case TReportFilter::Cashiers:
        return QStringLiteral("All Cashiers");
    case TReportFilter::Companies:
        return QStringLiteral("All Mobile Companies");
    case TReportFilter::Categories:
        // For categories and kinds, the first entry of the controller's fixed list is used.
        return TReportScreenController::CategoryItems().constFirst();
    case TReportFilter::Kinds:
        break;
    }
    return TReportScreenController::KindItems().constFirst();
}

} // namespace

TReportScreenForm::TReportScreenForm(const TReportDefinition &definition, const TTerminalScope &scope,
                                     TReportScreenOptions options, QWidget *parent)
    : QDialog(parent), m_definition(definition)
{
    setObjectName(definition.FormName);
    setWindowTitle(definition.Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setModal(true);
    // The caller's ports are wrapped with this dialog before the controller takes the options.
    options.ports = MessagePorts(this, std::move(options.ports));
    // A caller that supplies no folder picker gets the file dialog. The QPointer turns into a null
    // parent once the form is gone.
    if (!options.askPdfFolder)
        options.askPdfFolder = [self = QPointer<QWidget>(this)](const QString &) {
            return askPdfFolderWithDialog(self);
        };
    options.excel = ExcelExportDialogs(std::move(options.excel));
    m_controller = new TReportScreenController(definition, scope, std::move(options), this);
    // The layout needs the controller's details model and guards, so the controller is created
    // first.
    buildLayout();
    setStyleSheet(ReportScreenStyle::StyleSheet(definition.FormName));
    resize(1000, 700);
    FormCreate();
}

TReportScreenForm::~TReportScreenForm() = default;

void TReportScreenForm::buildLayout()
{
    using namespace ReportScreenStyle;
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(12);

    auto *main = new QVBoxLayout;
    main->setSpacing(10);
    root->addLayout(main, 1);

    // The filter strip: the dates on the first row, the report's combo boxes on the second.
    auto *filters = new QGridLayout;
    filters->setHorizontalSpacing(10);
    filters->setVerticalSpacing(8);
    switch (m_definition.Dates) {
    case TReportDates::Day:
        dtp_Start_Date = makePicker(QStringLiteral("dtp_Day"), this);
        filters->addWidget(makeCaption(QStringLiteral("Date:"), dtp_Start_Date, this), 0, 0);
        filters->addWidget(dtp_Start_Date, 0, 1);
        break;
    case TReportDates::Range:
    // A ShortRange report differs only in the pickers' object names.
    case TReportDates::ShortRange: {
        const bool shortNames = m_definition.Dates == TReportDates::ShortRange;
        dtp_Start_Date = makePicker(shortNames ? QStringLiteral("dtp_Start") : QStringLiteral("dtp_Start_Date"), this);
        dtp_End_Date = makePicker(shortNames ? QStringLiteral("dtp_End") : QStringLiteral("dtp_End_Date"), this);
        filters->addWidget(makeCaption(QStringLiteral("From Date:"), dtp_Start_Date, this), 0, 0);
        filters->addWidget(dtp_Start_Date, 0, 1);
        filters->addWidget(makeCaption(QStringLiteral("To Date:"), dtp_End_Date, this), 0, 2);
        filters->addWidget(dtp_End_Date, 0, 3);
        break;
    }
    }
    ActivityIndicator1 = new TActivityIndicator(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->hide();
    filters->addWidget(ActivityIndicator1, 0, 4, Qt::AlignLeft | Qt::AlignVCenter);
    int column = 0;
    // Combo boxes sit in row 1, two grid columns each (caption, then box), in the order of the
    // definition's filters.
    for (TReportFilter filter : m_definition.Filters) {
        QComboBox *combo = nullptr;
        QString caption;
        switch (filter) {
        case TReportFilter::Kinds:
            combo = cb_Kinds = makeCombo(QStringLiteral("cb_Kinds"), this);
            combo->addItems(TReportScreenController::KindItems());
            caption = QStringLiteral("Order Kind:");
            break;
        case TReportFilter::Waiters:
            combo = cb_Waiters = makeCombo(QStringLiteral("cb_Waiters"), this);
            caption = QStringLiteral("Waiters:");
            break;
        case TReportFilter::Cashiers:
            combo = cb_Cashiers = makeCombo(QStringLiteral("cb_Cashiers"), this);
            caption = QStringLiteral("Cashiers:");
            break;
        case TReportFilter::Companies:
            combo = cb_Companies = makeCombo(QStringLiteral("cb_Companies"), this);
            caption = QStringLiteral("Mobile Companies:");
            break;
        // Categories reuse cb_Kinds, so a definition is expected to have Kinds or Categories but
        // not both.
        case TReportFilter::Categories:
            combo = cb_Kinds = makeCombo(QStringLiteral("cb_Kinds"), this);
            combo->addItems(TReportScreenController::CategoryItems());
            caption = QStringLiteral("Kind:");
            break;
        }
        // Only user and company boxes get an "all" entry, with id 0. Kinds and categories start
        // with their own first item.
        if (filter != TReportFilter::Kinds && filter != TReportFilter::Categories)
            combo->addItem(allItemText(filter), QVariant::fromValue<qint64>(0));
        combo->setCurrentIndex(0);
        filters->addWidget(makeCaption(caption, combo, this), 1, column);
        filters->addWidget(combo, 1, column + 1);
        column += 2;
    }
    filters->setColumnStretch(5, 1);
    main->addLayout(filters);

    grid_Details = new QTableView(this);
    grid_Details->setObjectName(QStringLiteral("grid_Details"));
    grid_Details->setModel(m_controller->detailsModel());
    grid_Details->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_Details->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_Details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_Details->setAlternatingRowColors(true);
    // A row is a target: a tap selects it.
    grid_Details->verticalHeader()->setDefaultSectionSize(48);
    grid_Details->verticalHeader()->hide();
    grid_Details->horizontalHeader()->setMinimumSectionSize(70);
    grid_Details->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_Details->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A report has as many columns as its query: they keep their width and a finger moves the grid sideways.
    grid_Details->setProperty("scrollsSideways", QStringLiteral("a report's columns are as many as its query has"));
    // Each column at least as wide as its caption, also before there are rows.
    grid_Details->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Runs on every reset, header change and layout change of the model, so captions set the
    // widths even while the grid is empty.
    const auto fitColumns = [this] {
        grid_Details->resizeColumnsToContents();
        fitRowHeight();
    };
    connect(grid_Details->model(), &QAbstractItemModel::modelReset, grid_Details, fitColumns);
    connect(grid_Details->model(), &QAbstractItemModel::headerDataChanged, grid_Details, fitColumns);
    connect(grid_Details->model(), &QAbstractItemModel::layoutChanged, grid_Details, fitColumns);
    fitColumns();
    main->addWidget(grid_Details, 1);

    // The totals panel: read-only fields, three pairs to a row.
    auto *totals = new QGridLayout;
    totals->setHorizontalSpacing(8);
    totals->setVerticalSpacing(6);
    int index = 0;
    for (const TReportTotalsField &field : m_definition.Totals) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edt_") + field.Column);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setProperty("totals", true);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *label = new QLabel(field.Caption, this);
        label->setProperty("totals", true);
        label->setBuddy(edit);
        // Three label and field pairs per row: field 4 (index 4) goes to row 1, pair 1, which is
        // grid columns 2 and 3.
        const int row = index / 3;
        const int pair = index % 3;
        totals->addWidget(label, row, pair * 2);
        totals->addWidget(edit, row, pair * 2 + 1);
        totals->setColumnStretch(pair * 2 + 1, 1);
        m_totalsFields.append({field, edit});
        ++index;
    }
    if (!m_definition.GrandTotalColumn.isEmpty()) {
        edt_Grand_Total = new QLineEdit(this);
        edt_Grand_Total->setObjectName(QStringLiteral("edt_Grand_Total"));
        edt_Grand_Total->setReadOnly(true);
        edt_Grand_Total->setFocusPolicy(Qt::NoFocus);
        edt_Grand_Total->setProperty("totals", true);
        edt_Grand_Total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edt_Grand_Total->setText(m_controller->grandTotalText());
        auto *label = new QLabel(m_definition.GrandTotalCaption, this);
        label->setProperty("totals", true);
        label->setBuddy(edt_Grand_Total);
        // Rounds up to the first row after the totals fields: 4 fields give row 2, 3 fields give
        // row 1, and no fields give row 0.
        const int row = (index + 2) / 3;
        totals->addWidget(label, row, 0);
        totals->addWidget(edt_Grand_Total, row, 1);
        totals->setColumnStretch(1, 1);
        // Moves index past the grand-total row, so the detail memo below lands on the following
        // row.
        index = (row + 1) * 3;
    }
    if (!m_definition.DetailMemoColumn.isEmpty()) {
        mem_Detail = new QPlainTextEdit(this);
        mem_Detail->setObjectName(QStringLiteral("mem_") + m_definition.DetailMemoColumn);
        mem_Detail->setReadOnly(true);
        mem_Detail->setMaximumHeight(80);
        const int row = (index + 2) / 3;
        auto *caption = new QLabel(m_definition.DetailMemoCaption, this);
        caption->setProperty("totals", true);
        caption->setBuddy(mem_Detail);
        totals->addWidget(caption, row, 0);
        // The memo spans the five columns to the right of its caption, as wide as the three pairs.
        totals->addWidget(mem_Detail, row, 1, 1, 5);
    }
    main->addLayout(totals);

    // The button column.
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    btn_Generate = makeButton(QStringLiteral("Generate"), QStringLiteral("btn_Generate"), this, "primary");
    buttons->addWidget(btn_Generate);
    // A report shows only the outputs it has: Export with an Excel title, PDF and Print A4 with an A4 template.
    if (!m_definition.ExcelTitle.isEmpty()) {
        btn_Export = makeButton(QStringLiteral("Export"), QStringLiteral("btn_Export"), this);
        buttons->addWidget(btn_Export);
        connect(btn_Export, &QPushButton::clicked, this, &TReportScreenForm::btn_ExportClick);
    }
    if (!m_definition.TemplateA4.isEmpty()) {
        btn_PDF = makeButton(QStringLiteral("PDF"), QStringLiteral("btn_PDF"), this);
        btn_Print_A4 = makeButton(QStringLiteral("Print A4"), QStringLiteral("btn_Print_A4"), this);
        buttons->addWidget(btn_PDF);
        buttons->addWidget(btn_Print_A4);
        connect(btn_PDF, &QPushButton::clicked, this, &TReportScreenForm::btn_PDFClick);
        connect(btn_Print_A4, &QPushButton::clicked, this, &TReportScreenForm::btn_Print_A4Click);
    }
    if (!m_definition.TemplateNarrow.isEmpty()) {
        btn_Print_Narrow = makeButton(QStringLiteral("Print"), QStringLiteral("btn_Print_Narrow"), this);
        buttons->addWidget(btn_Print_Narrow);
        connect(btn_Print_Narrow, &QPushButton::clicked, this, &TReportScreenForm::btn_Print_NarrowClick);
    }
    buttons->addStretch(1);
    btn_Close = makeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), this, "close");
    buttons->addWidget(btn_Close);
    root->addLayout(buttons);

    connect(btn_Generate, &QPushButton::clicked, this, &TReportScreenForm::btn_GenerateClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_controller, &TReportScreenController::generated, this, &TReportScreenForm::showTotals);
    connect(m_controller, &TReportScreenController::usersLoaded, this, &TReportScreenForm::fillUsers);
    connect(grid_Details->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TReportScreenForm::showDetailMemo);
    // After a reset, the current row can be gone, and the memo is cleared or refilled to match.
    connect(m_controller->detailsModel(), &QAbstractItemModel::modelReset, this, &TReportScreenForm::showDetailMemo);

    // While the users load, Generate and the user filter wait.
    m_busy = new TBusyWidgets(this);
    // The user load shares ActivityIndicator1 with report generation; stopProgress checks m_busy
    // before hiding it.
    m_busy->watch(m_controller->usersGuard()).indicate(ActivityIndicator1);
    if (userCombo())
        m_busy->disable({btn_Generate, userCombo()});
}

void TReportScreenForm::FormCreate()
{
    const QDateTime today = m_controller->scope().WorkingDate();
    const QDate day = today.isValid() ? today.date() : QDate::currentDate();
    // A month report opens on the first and last day of the working day's month, as MonthOf
    // returns them.
    if (m_definition.OpensOnMonth) {
        const auto [start, end] = TReportScreenController::MonthOf(day);
        dtp_Start_Date->setDate(start);
        dtp_End_Date->setDate(end);
    } else {
        dtp_Start_Date->setDate(day);
        if (dtp_End_Date)
            dtp_End_Date->setDate(day);
    }
    if (cb_Companies) {
        for (const auto &[id, name] : m_controller->LoadCompanies())
            cb_Companies->addItem(name, QVariant::fromValue<qint64>(id));
        cb_Companies->setCurrentIndex(0);
    }
    // Loads the users asynchronously; fillUsers receives them through the usersLoaded signal.
    if (userCombo())
        m_controller->StartUsersLoad();
}

void TReportScreenForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Generates only on the first show, not each time the dialog is shown again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TReportScreenForm::FormShow()
{
    if (m_definition.GeneratesOnShow)
        GenerateResults();
}

void TReportScreenForm::done(int result)
{
    // A user list that arrives after the screen closed is dropped.
    m_controller->usersGuard()->close();
    QDialog::done(result);
}

QLineEdit *TReportScreenForm::totalsField(const QString &column) const
{
    // The column name is matched case-insensitively. The first match wins, and null means the
    // report has no such totals field.
    for (const auto &[field, edit] : m_totalsFields) {
        if (field.Column.compare(column, Qt::CaseInsensitive) == 0)
            return edit;
    }
    return nullptr;
}

TReportFilterState TReportScreenForm::FilterState() const
{
    TReportFilterState state;
    state.Start_Date = dtp_Start_Date->date();
    // A single-day report uses the same date as both start and end.
    state.End_Date = dtp_End_Date ? dtp_End_Date->date() : state.Start_Date;
    for (TReportFilter filter : m_definition.Filters) {
        switch (filter) {
        case TReportFilter::Kinds:
            state.KindIndex = cb_Kinds->currentIndex();
            state.FilterTexts << cb_Kinds->currentText();
            break;
        case TReportFilter::Waiters:
        case TReportFilter::Cashiers:
            // An empty combo box has current index -1, which is reported as 0.
            state.UserIndex = qMax(0, userCombo()->currentIndex());
            state.UserName = userCombo()->currentText();
            state.FilterTexts << userCombo()->currentText();
            break;
        case TReportFilter::Companies:
            state.CompanyIndex = qMax(0, cb_Companies->currentIndex());
            state.Company_ID = cb_Companies->currentData().toLongLong();
            state.FilterTexts << cb_Companies->currentText();
            break;
        case TReportFilter::Categories:
            state.CategoryIndex = qMax(0, cb_Kinds->currentIndex());
            state.CategoryText = cb_Kinds->currentText();
            state.FilterTexts << cb_Kinds->currentText();
            break;
        }
    }
    return state;
}

void TReportScreenForm::startProgress()
{
    // The definition chooses between a separate wait box and the inline indicator.
    if (m_definition.Progress == TReportProgress::WaitBox) {
        m_waitBox = new TFetchingDataForm(this);
        m_waitBox->ShowAndPaint();
    } else {
        ActivityIndicator1->show();
        ActivityIndicator1->SetAnimate(true);
    }
}

void TReportScreenForm::stopProgress()
{
    if (m_waitBox) {
        m_waitBox->hide();
        m_waitBox->deleteLater();
        m_waitBox = nullptr;
    }
    // The indicator keeps running while the user list is still loading, since both share it.
    if (!m_busy->isBusy()) {
        ActivityIndicator1->SetAnimate(false);
        ActivityIndicator1->hide();
    }
}

void TReportScreenForm::btn_GenerateClick()
{
    GenerateResults();
}

void TReportScreenForm::GenerateResults()
{
    startProgress();
    // Repaints are held while the controller fills the model, then the grid redraws once.
    grid_Details->setUpdatesEnabled(false);
    m_controller->Generate(FilterState());
    grid_Details->setUpdatesEnabled(true);
    // Columns are refitted to the new rows only when rows arrived; an empty result keeps the
    // widths set from the captions.
    if (grid_Details->model()->rowCount() > 0) {
        grid_Details->resizeColumnsToContents();
        fitRowHeight();
    }
    stopProgress();
}

void TReportScreenForm::fitRowHeight()
{
    // A row is a target (48 px) and as tall as a name over two lines needs (an item's name in both languages): the
    // first rows are measured, not every row of a long report.
    constexpr int Sampled = 200;
    const QAbstractItemModel *model = grid_Details->model();
    const QFontMetrics metrics(grid_Details->font());
    int height = 48;
    // Only cells holding a line break are measured. A cell wrapped to 60 px gives a height of 68
    // (8 px padding), and nothing goes below 48.
    for (int row = 0; row < qMin(model->rowCount(), Sampled); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString text = model->index(row, column).data().toString();
            if (!text.contains(u'\n'))
                continue;
            const QRect needed = metrics.boundingRect(
                QRect(0, 0, qMax(1, grid_Details->columnWidth(column) - 8), 100000), Qt::TextWordWrap, text);
            height = qMax(height, needed.height() + 8);
        }
    }
    // The header is touched only when the height changes, which avoids a relayout when the height
    // is already right.
    if (grid_Details->verticalHeader()->defaultSectionSize() != height)
        grid_Details->verticalHeader()->setDefaultSectionSize(height);
}

void TReportScreenForm::btn_ExportClick()
{
    m_controller->Export(FilterState());
}

void TReportScreenForm::btn_PDFClick()
{
    // Holds repaints while the controller produces the output, as in GenerateResults.
    grid_Details->setUpdatesEnabled(false);
    m_controller->Output(TReportOutput::Pdf, FilterState());
    grid_Details->setUpdatesEnabled(true);
}

void TReportScreenForm::btn_Print_A4Click()
{
    grid_Details->setUpdatesEnabled(false);
    m_controller->Output(TReportOutput::PrintA4, FilterState());
    grid_Details->setUpdatesEnabled(true);
}

void TReportScreenForm::btn_Print_NarrowClick()
{
    grid_Details->setUpdatesEnabled(false);
    m_controller->Output(TReportOutput::PrintNarrow, FilterState());
    grid_Details->setUpdatesEnabled(true);
}

void TReportScreenForm::showTotals()
{
    for (const auto &[field, edit] : m_totalsFields)
        edit->setText(m_controller->totalsText(field));
    if (edt_Grand_Total)
        edt_Grand_Total->setText(m_controller->grandTotalText());
}

void TReportScreenForm::showDetailMemo()
{
    if (!mem_Detail)
        return;
    // A row of -1, meaning no current index, clears the memo.
    const int row = grid_Details->currentIndex().row();
    mem_Detail->setPlainText(
        row < 0 ? QString() : m_controller->detailsModel()->rawValue(row, m_definition.DetailMemoColumn).toString());
}

void TReportScreenForm::fillUsers(const QStringList &names)
{
    QComboBox *combo = userCombo();
    if (!combo)
        return;
    // Keeps the text of the first entry, the "all" caption, then appends the loaded names after it
    // and selects it.
    const QString all = combo->itemText(0);
    combo->clear();
    combo->addItem(all);
    combo->addItems(names);
    combo->setCurrentIndex(0);
}
