/*
 * Runs the asset download dialog: a TSyncAssetsController does the connecting and downloading, and
 * the form shows its log lines, progress and busy state. The constructor hands the controller the
 * data module's local database settings, tenant and known currency decimals. Each showing clears
 * the log and calls Begin; the buttons then call Connect and Download, and the controller's
 * signals drive Log, the progress bar and showBusy. While the controller is busy the form cannot
 * be closed by the Close button, the window frame or Escape.
 */
#include "settingsforms/SyncAssetsUnit.h"

#include "controls/TouchControlsCommon.h"
#include "core/FormatSettingsUnit.h"
#include "data/DataUnit1.h"
#include "settings/SyncAssetsController.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QColor ErrorColour(vclColor(0x0000FF));   // red
const QColor OkColour(vclColor(0x008000));      // green
const QColor WarningColour(vclColor(0x3C14DC)); // crimson

// Several rules select by object name (pnl_Top, btn_Close, RichEdit1), so those setObjectName
// calls must keep these names.
const char FormStyleSheet[] = R"(
TSyncAssetsForm { background: #F3F4F6; }
QFrame#pnl_Top { background: #FFFFFF; border-bottom: 1px solid #D1D5DB; }
QPushButton[command="true"] {
    font-size: 18px; font-weight: 700; min-height: 56px; padding: 0px 18px;
    border-radius: 10px; color: #FFFFFF; background: #0B3D91; border: 2px solid #0B3D91;
}
QPushButton[command="true"]:pressed { background: #082C69; }
QPushButton#btn_Close { background: #4B5563; border-color: #4B5563; }
QPushButton[command="true"]:disabled { background: #D1D5DB; border-color: #D1D5DB; color: #4B5563; }
QTextEdit#RichEdit1 { background: #FFFFFF; border: 1px solid #D1D5DB; font-size: 15px; }
QTextEdit#RichEdit1 QScrollBar:vertical { width: 44px; background: #F3F4F6; margin: 0px; }
QTextEdit#RichEdit1 QScrollBar::handle:vertical { min-height: 56px; background: #9CA3AF; border-radius: 6px; margin: 4px; }
QTextEdit#RichEdit1 QScrollBar::add-line:vertical, QTextEdit#RichEdit1 QScrollBar::sub-line:vertical { height: 0px; }
QProgressBar { min-height: 28px; border: 1px solid #9CA3AF; border-radius: 6px; text-align: center; font-size: 15px; }
QProgressBar::chunk { background: #15803D; border-radius: 5px; }
)";

// Unlike the shared settings button, this keeps the default focus policy.
QPushButton *makeButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setProperty("command", true);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TSyncAssetsForm::TSyncAssetsForm(TDataModule1 *dataModule, QWidget *parent) : QDialog(parent), m_dataModule(dataModule)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Download Assets Form"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    buildLayout();
    // Applied after buildLayout; a sheet set on the dialog also styles its children.
    setStyleSheet(QString::fromLatin1(FormStyleSheet));
    resize(825, 661);

    // The "Database Local" settings as the data module read them.
    TTenant tenant;
    std::optional<int> currencyDecimals;
    // Without a data module the controller gets empty connection settings, a default tenant and no
    // currency decimals.
    if (m_dataModule) {
        SQL_Source_Local = m_dataModule->SQL_Source_Local;
        SQL_Catalog_Local = m_dataModule->SQL_Catalog_Local;
        SQL_UserName_Local = m_dataModule->SQL_UserName_Local;
        SQL_Password_Local = m_dataModule->SQL_Password_Local;
        tenant = m_dataModule->Scope().Tenant;
        currencyDecimals = m_dataModule->KnownCurrencyDecimals();
    }
    m_controller = new TSyncAssetsController(
        {SQL_Source_Local, SQL_Catalog_Local, SQL_UserName_Local, SQL_Password_Local}, tenant, currencyDecimals, this);
    connect(m_controller, &TSyncAssetsController::logLine, this, &TSyncAssetsForm::Log);
    connect(m_controller, &TSyncAssetsController::progress, this, [this](int position, int maximum) {
        // The maximum is reset on every report, so the range follows the controller rather than
        // the TableCount set in buildLayout.
        ProgressBar1->setMaximum(maximum);
        ProgressBar1->setValue(position);
    });
    connect(m_controller, &TSyncAssetsController::busyChanged, this, &TSyncAssetsForm::showBusy);
    // A change in connection re-runs showBusy(false) so Connect and Download swap their enabled
    // state.
    connect(m_controller, &TSyncAssetsController::connectedChanged, this, [this] { showBusy(false); });
}

TSyncAssetsForm::~TSyncAssetsForm() = default;

void TSyncAssetsForm::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 12);
    root->setSpacing(10);

    auto *top = new QFrame(this);
    top->setObjectName(QStringLiteral("pnl_Top"));
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(16, 12, 16, 12);
    topColumn->setSpacing(10);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    btn_Connect_To_Local =
        makeButton(QStringLiteral("Connect to Local Server"), QStringLiteral("btn_Connect_To_Local"), top);
    btn_Download = makeButton(QStringLiteral("Download Assets"), QStringLiteral("btn_Download"), top);
    btn_Close = makeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), top);
    // Download starts disabled; only showBusy enables it, once the controller reports a
    // connection.
    btn_Download->setEnabled(false);
    buttons->addWidget(btn_Connect_To_Local);
    buttons->addWidget(btn_Download);
    buttons->addStretch(1);
    buttons->addWidget(btn_Close);
    topColumn->addLayout(buttons);
    lbl_Warning = new QLabel(WarningText, top);
    lbl_Warning->setObjectName(QStringLiteral("lbl_Warning"));
    lbl_Warning->setWordWrap(true);
    lbl_Warning->setFont(touchFont(16, true));
    QPalette warning = lbl_Warning->palette();
    warning.setColor(QPalette::WindowText, WarningColour);
    lbl_Warning->setPalette(warning);
    topColumn->addWidget(lbl_Warning);
    root->addWidget(top);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setFont(touchFont(15, false));
    auto *logRow = new QHBoxLayout;
    logRow->setContentsMargins(12, 0, 12, 0);
    logRow->addWidget(RichEdit1);
    root->addLayout(logRow, 1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, TSyncAssetsController::TableCount());
    ProgressBar1->setValue(0);
    // Shows "value / maximum", for example "3 / 12".
    ProgressBar1->setFormat(QStringLiteral("%v / %m"));
    auto *progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(12, 0, 12, 0);
    progressRow->addWidget(ProgressBar1);
    root->addLayout(progressRow);

    connect(btn_Connect_To_Local, &QPushButton::clicked, this, &TSyncAssetsForm::btn_Connect_To_LocalClick);
    connect(btn_Download, &QPushButton::clicked, this, &TSyncAssetsForm::btn_DownloadClick);
    connect(btn_Close, &QPushButton::clicked, this, &TSyncAssetsForm::reject);
}

// Runs on each showing, so reopening the form starts a fresh log and a fresh Begin.
void TSyncAssetsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RichEdit1->clear();
    m_controller->Begin();
}

void TSyncAssetsForm::showBusy(bool busy)
{
    // Connect is offered only while idle and not connected, Download only while idle and
    // connected, and Close while idle.
    btn_Connect_To_Local->setEnabled(!busy && !m_controller->isConnected());
    btn_Download->setEnabled(!busy && m_controller->isConnected());
    btn_Close->setEnabled(!busy);
}

void TSyncAssetsForm::btn_Connect_To_LocalClick()
{
    m_controller->Connect();
}

void TSyncAssetsForm::btn_DownloadClick()
{
    // Clears the bar first so a second download starts from zero.
    ProgressBar1->setValue(0);
    m_controller->Download();
}

void TSyncAssetsForm::Log(bool isError, const QString &text)
{
    QTextCursor cursor(RichEdit1->document());
    cursor.movePosition(QTextCursor::End);
    // A new entry starts its own paragraph unless the log is empty; an empty text therefore adds a
    // blank line, or nothing on an empty log.
    if (!RichEdit1->document()->isEmpty())
        cursor.insertBlock();
    if (!text.isEmpty()) {
        QTextCharFormat format;
        format.setForeground(isError ? ErrorColour : OkColour);
        const QDateTime now = QDateTime::currentDateTime();
        const QString stamp = FormatSettings::FormatDate(now) + QLatin1Char(' ') +
                              QLocale::c().toString(now.time(), QStringLiteral("HH:mm:ss"));
        // For example "Done\r\nTwo tables" becomes a stamped "Done" block followed by an unstamped
        // "Two tables" block, both in the same colour.
        QString entry = stamp + QStringLiteral(" - ") + text;
        entry.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QStringList lines = entry.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(lines.at(i), format);
        }
    }
    // Scrolls to the newest line after every entry.
    RichEdit1->verticalScrollBar()->setValue(RichEdit1->verticalScrollBar()->maximum());
}

QString TSyncAssetsForm::LogText() const
{
    return RichEdit1->toPlainText();
}

// While the controller is busy, closing from the window frame is refused.
void TSyncAssetsForm::closeEvent(QCloseEvent *event)
{
    if (m_controller->isBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Guards Escape and the Close button the same way, since both end up here.
void TSyncAssetsForm::reject()
{
    if (m_controller->isBusy())
        return;
    QDialog::reject();
}
