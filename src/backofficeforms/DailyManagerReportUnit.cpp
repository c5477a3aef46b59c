/*
 * Runs the daily manager report dialog: a date picker and a read-only memo beside a column of
 * buttons, each button forwarding to a TDailyManagerReportController that the form owns. Each
 * `changed` signal from the controller calls refresh, which rewrites the memo from the
 * controller's lines and updates the Notify button and the activity indicator, so the form keeps
 * no report state of its own. On the first show only, the memo is cleared and the date is set to
 * the scope's working date, or to today if that date is invalid. Generate wraps the controller's
 * Generate call in a wait box created just before it and hidden just after.
 */
#include "backofficeforms/DailyManagerReportUnit.h"

#include "backofficeforms/ReportScreenStyle.h"
#include "controls/MessagePorts.h"
#include "controls/UFetchingDataForm.h"
#include "reporting/ReportOutputService.h"

#include <QDateEdit>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TReports_DailyManagerReportForm::TReports_DailyManagerReportForm(const TTerminalScope &scope,
                                                                 TDailyManagerReportOptions options, QWidget *parent)
    : QDialog(parent), m_scope(scope)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Reports - Daily Manager Report"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    // The notification's answer may come after the screen closed: then over its parent.
    options.ports = MessagePorts(this, std::move(options.ports));
    // The wrapped ports go into the controller with the options, so the wrapping must happen
    // first; the controller is parented to the form and is deleted with it.
    m_controller = new TDailyManagerReportController(scope, std::move(options), this);
    buildLayout();
    setStyleSheet(ReportScreenStyle::StyleSheet(objectName()));
    resize(820, 680);
    connect(m_controller, &TDailyManagerReportController::changed, this, &TReports_DailyManagerReportForm::refresh);
    // Called once directly so the memo, Notify button and indicator match the controller before it
    // ever emits `changed`.
    refresh();
}

TReports_DailyManagerReportForm::~TReports_DailyManagerReportForm() = default;

void TReports_DailyManagerReportForm::buildLayout()
{
    using namespace ReportScreenStyle;
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(12);
    auto *main = new QVBoxLayout;
    auto *strip = new QHBoxLayout;
    dtp_The_Day = makePicker(QStringLiteral("dtp_The_Day"), this);
    strip->addWidget(makeCaption(QStringLiteral("Date:"), dtp_The_Day, this));
    strip->addWidget(dtp_The_Day);
    ActivityIndicator1 = new TActivityIndicator(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->hide();
    strip->addWidget(ActivityIndicator1);
    strip->addStretch(1);
    main->addLayout(strip);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    main->addWidget(Memo1, 1);
    root->addLayout(main, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    btn_Generate = makeButton(QStringLiteral("Generate"), QStringLiteral("btn_Generate"), this, "primary");
    btn_Print_A4 = makeButton(QStringLiteral("Print A4"), QStringLiteral("btn_Print_A4"), this);
    btn_Print_Narrow = makeButton(QStringLiteral("Print"), QStringLiteral("btn_Print_Narrow"), this);
    btn_Notify = makeButton(QStringLiteral("Notify"), QStringLiteral("btn_Notify"), this);
    // The list order sets the top-to-bottom order of the buttons in the column.
    for (QPushButton *b : {btn_Generate, btn_Print_A4, btn_Print_Narrow, btn_Notify})
        buttons->addWidget(b);
    // The stretch pushes Close to the bottom of the button column, away from the report actions.
    buttons->addStretch(1);
    btn_Close = makeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), this, "close");
    buttons->addWidget(btn_Close);
    root->addLayout(buttons);

    connect(btn_Generate, &QPushButton::clicked, this, &TReports_DailyManagerReportForm::btn_GenerateClick);
    connect(btn_Print_A4, &QPushButton::clicked, this, &TReports_DailyManagerReportForm::btn_Print_A4Click);
    connect(btn_Print_Narrow, &QPushButton::clicked, this, &TReports_DailyManagerReportForm::btn_Print_NarrowClick);
    connect(btn_Notify, &QPushButton::clicked, this, &TReports_DailyManagerReportForm::btn_NotifyClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

void TReports_DailyManagerReportForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent fires each time the dialog is shown again; m_shown makes FormShow run only the
    // first time, so re-showing keeps the chosen date and the memo.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TReports_DailyManagerReportForm::FormShow()
{
    Memo1->clear();
    const QDateTime today = m_scope.WorkingDate();
    // An invalid working date falls back to the machine's current date.
    dtp_The_Day->setDate(today.isValid() ? today.date() : QDate::currentDate());
}

void TReports_DailyManagerReportForm::ShowSandGlass()
{
    // A new wait box is created on every call; m_waitBox is a QPointer, so it becomes null by
    // itself if the box is destroyed elsewhere.
    m_waitBox = new TFetchingDataForm(this);
    m_waitBox->setWindowTitle(QStringLiteral("Please Wait"));
    m_waitBox->ShowAndPaint();
}

void TReports_DailyManagerReportForm::HideSandGlass()
{
    if (m_waitBox) {
        m_waitBox->hide();
        // deleteLater leaves destruction to the event loop, and clearing the pointer makes a
        // second HideSandGlass do nothing.
        m_waitBox->deleteLater();
        m_waitBox = nullptr;
    }
}

void TReports_DailyManagerReportForm::btn_GenerateClick()
{
    ShowSandGlass();
    // The date is read from the picker at click time, so changing it later has no effect until
    // Generate is clicked again.
    m_controller->Generate(dtp_The_Day->date());
    HideSandGlass();
}

void TReports_DailyManagerReportForm::btn_Print_A4Click()
{
    m_controller->PrintA4();
}

void TReports_DailyManagerReportForm::btn_Print_NarrowClick()
{
    m_controller->PrintNarrow();
}

void TReports_DailyManagerReportForm::btn_NotifyClick()
{
    m_controller->Notify();
}

void TReports_DailyManagerReportForm::refresh()
{
    const QStringList &lines = m_controller->lines();
    Memo1->setPlainText(lines.join(u'\n'));
    btn_Notify->setEnabled(m_controller->canNotify());
    // Busy while a notification is in flight, or while lines exist but the report is not complete:
    // for example, some lines shown but credit lines still pending makes it spin, while an empty
    // memo with no notification keeps it hidden.
    const bool busy = m_controller->isNotifying() || (!lines.isEmpty() && !m_controller->isComplete());
    ActivityIndicator1->setVisible(busy);
    // Visibility and animation are switched together, so a hidden indicator never keeps animating.
    ActivityIndicator1->SetAnimate(busy);
}
