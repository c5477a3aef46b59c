/*
 * Builds the statement-of-account dialog that both statement screens share, around a controller
 * that a subclass passes to build(). The subclass constructor makes its buttons and must call
 * build() before anything else uses m_statement. A click on the load button runs syncAccount() and
 * then the controller's load for the two picked dates. The controller's statementChanged signal
 * then puts the new recordset into the grid's model. A busy watcher on the controller's guard
 * disables the load button and the reader buttons while a load runs, and done() or the destructor
 * closes the controller.
 */
#include "backofficeforms/AccountStatementForm.h"

#include "backofficeforms/BackOfficeFormStyle.h"
#include "controls/BusyWidgets.h"
#include "controls/DialogFactory.h"
#include "controls/UFetchingDataForm.h"
#include "core/RecordsetTableModel.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Sets up only the window itself; the widgets and the controller come from build(), so m_statement
// stays null until a subclass calls it.
TAccountStatementForm::TAccountStatementForm(const QString &name, const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setStyleSheet(BackOfficeFormStyle::StyleSheet());
    setMinimumSize(1000, 700);
}

// The null check covers a window whose subclass never reached build().
TAccountStatementForm::~TAccountStatementForm()
{
    if (m_statement)
        m_statement->Close();
}

// Every command button is made with this form as parent, so its style sheet reaches it.
QPushButton *TAccountStatementForm::button(const QString &caption, const QString &name, bool primary)
{
    return BackOfficeFormStyle::MakeButton(caption, name, this, primary);
}

void TAccountStatementForm::build(TAccountStatementController *statement, QPushButton *load,
                                  const QList<QPushButton *> &left, const QList<QPushButton *> &right,
                                  const QList<QPushButton *> &readers)
{
    // Stored first, because makeDate reads the working date from the controller.
    m_statement = statement;
    auto makeDate = [this](const QString &name) {
        auto *d = new QDateEdit(this);
        d->setObjectName(name);
        // Before the format: a right-to-left date edit turns its sections round ("yyyy/MM/dd").
        d->setLayoutDirection(Qt::LeftToRight);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
        // Both pickers start on the same working date, so the first load covers a single day.
        d->setDate(m_statement->WorkingDate());
        d->setMinimumWidth(180);
        return d;
    };
    dtp_Start_Date = makeDate(QStringLiteral("dtp_Start_Date"));
    dtp_End_Date = makeDate(QStringLiteral("dtp_End_Date"));
    ActivityIndicator1 = new TActivityIndicator(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->hide();
    lbl_Account = new QLabel(this);
    lbl_Account->setObjectName(QStringLiteral("lbl_Account"));
    lbl_Account->setStyleSheet(QStringLiteral("font-weight: 700; color: #0B3D91;"));

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new QLabel(QStringLiteral("From Date:"), this));
    top->addWidget(dtp_Start_Date);
    top->addWidget(new QLabel(QStringLiteral("To Date:"), this));
    top->addWidget(dtp_End_Date);
    top->addWidget(load);
    top->addWidget(ActivityIndicator1);
    // The stretch pushes the account heading to the far end of the top row.
    top->addStretch(1);
    top->addWidget(lbl_Account);

    m_model = new TRecordsetTableModel(this);
    // Each entry pairs a field of the statement recordset with its grid header and a display
    // format. The order here is the column order, which the width loop below counts on.
    m_model->setColumns({{QStringLiteral("Detail_ID"), QStringLiteral("Line"), TColumnFormat::Integer},
                         {QStringLiteral("Working_Date"), QStringLiteral("Date"), TColumnFormat::Date},
                         {QStringLiteral("Transaction_Kind"), QStringLiteral("Kind"), TColumnFormat::Text},
                         {QStringLiteral("Amount_Debit"), QStringLiteral("Debit"), TColumnFormat::Money},
                         {QStringLiteral("Amount_Credit"), QStringLiteral("Credit"), TColumnFormat::Money},
                         {QStringLiteral("Balance"), QStringLiteral("Balance"), TColumnFormat::Money},
                         {QStringLiteral("Reference_ID"), QStringLiteral("Reference"), TColumnFormat::Text}});
    // The grid shows whatever recordset the controller holds now, before any load.
    m_model->setRecordset(m_statement->Statement());
    grd_SOA = new QTableView(this);
    grd_SOA->setObjectName(QStringLiteral("grd_SOA"));
    BackOfficeFormStyle::SetUpGrid(grd_SOA);
    grd_SOA->setModel(m_model);
    grd_SOA->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grd_SOA->horizontalHeader()->setStretchLastSection(true);
    // Only columns 0 to 5 get a fixed width; the last column (Reference) takes the rest through
    // setStretchLastSection.
    for (const auto &[column, width] : {std::pair{0, 110}, {1, 130}, {2, 210}, {3, 130}, {4, 130}, {5, 130}})
        grd_SOA->setColumnWidth(column, width);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    for (QPushButton *b : left)
        bottom->addWidget(b);
    bottom->addStretch(1);
    for (QPushButton *b : right)
        bottom->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addWidget(grd_SOA, 1);
    layout->addLayout(bottom);
    // Runs after every label and date edit exists, since it only touches the children present at
    // the call.
    BackOfficeFormStyle::FitToReadingSide(this);

    auto *busy = new TBusyWidgets(this);
    // While the controller's guard is held, the load button is disabled and the indicator shows.
    busy->watch(m_statement->guard()).disable({load}).indicate(ActivityIndicator1);
    // Each reader button is disabled by the same watcher, so it cannot print or export rows that
    // are being replaced.
    for (QPushButton *reader : readers)
        busy->disable({reader});
    connect(m_statement, &TAccountStatementController::statementChanged, this, [this] {
        m_model->setRecordset(m_statement->Statement());
        // Row heights are recomputed because the new rows may need more room than the old ones.
        grd_SOA->resizeRowsToContents();
    });
    connect(load, &QPushButton::clicked, this, &TAccountStatementForm::RefreshSOA);
    // The heading shown at build time; showEvent sets it again once the opener has named the
    // account.
    lbl_Account->setText(m_statement->Account().HeadingA4);
}

// syncAccount() comes first, so the controller loads for the account the opener set. The dates go
// over as picked, with no check of their order here.
void TAccountStatementForm::RefreshSOA()
{
    syncAccount();
    m_statement->RefreshSOA(dtp_Start_Date->date(), dtp_End_Date->date());
}

// The empty check asks the controller, not the model. The export writes the model's columns
// through ExcelHooks.
void TAccountStatementForm::exportStatement(const QString &exportName, const QString &nothingText)
{
    if (!m_statement->HasRows()) {
        Dialogs().message(this, nothingText);
        return;
    }
    ExportToExcel(m_model, exportName, ExcelHooks);
}

// Runs on every showing, and loads nothing by itself; only the account and its heading are brought
// up to date.
void TAccountStatementForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The opener may name the account after the window was made.
    syncAccount();
    lbl_Account->setText(m_statement->Account().HeadingA4);
}

// Accept, reject and the Close button all pass through here, so the controller is closed on every
// way out, before the dialog finishes.
void TAccountStatementForm::done(int result)
{
    m_statement->Close();
    QDialog::done(result);
}
