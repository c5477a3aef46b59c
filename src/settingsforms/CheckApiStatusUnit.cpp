/*
 * Builds the API status dialog and hands all checking to a controller. The layout comes first: a
 * cloud panel with its report, a local panel with address, key, certificate, two commands, a hint
 * and a report, then the bottom row with the activity indicator and three buttons. The constructor
 * then makes the controller from ports over the data module, the shared and local HTTP clients,
 * the discovery search and the clipboard, and connects its signals to the widgets, so buildLayout
 * must run before those connections. The buttons only pass the fields' text to the controller. The
 * first show runs one check of both services, show and hide tell the controller whether the dialog
 * shows, and every close asks RequestClose first.
 */
#include "settingsforms/CheckApiStatusUnit.h"

#include "controls/MessagePorts.h"
#include "controls/UFetchingDataForm.h"
#include "data/DataUnit1.h"
#include "settings/StationDiscovery.h"
#include "settingsforms/SettingsFormStyle.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Each port reads the data module through a QPointer, so a port called after the module is gone
// does not touch it: settings then carries only the scan ranges, and an update of the local
// configuration is dropped. The discovery environment is chosen once, here: the options' one when
// set, otherwise the station's. adjustPorts runs last, so a test can replace any port built above.
TCheckApiStatusPorts dataModulePorts(TDataModule1 *dataModule, const TCheckApiStatusOptions &options)
{
    TCheckApiStatusPorts ports;
    const QPointer<TDataModule1> dm(dataModule);
    const TDiscoveryEnvironment env = options.discovery ? *options.discovery : StationDiscoveryEnvironment(dataModule);
    // The outlet ranges are the environment's subnets, taken once when the ports are built; unset
    // subnets give an empty list.
    ports.settings = [dm, outletRanges = env.subnets.value_or(QList<TScanRange>())] {
        TApiStatusSettings s;
        s.OutletRanges = outletRanges;
        // Without a data module the address, key, certificate, license and token stay at their
        // defaults.
        if (dm) {
            s.Api_Base_Url = dm->Api_Base_Url;
            s.Api_Local_Url = dm->Api_Local_Url;
            s.Api_Local_Key = dm->Api_Local_Key;
            s.Api_Local_Certificate_SHA256 = dm->Api_Local_Certificate_SHA256;
            s.License_Code = dm->License_Code();
            s.Device_Token = dm->Device_Token();
        }
        return s;
    };
    // Both health ports ask the same path: the cloud one through the shared client, the local one
    // through the local client.
    ports.cloudHealth = [](QObject *context, std::function<void(const THttpResult &)> done) {
        TApiHttp::Shared()->GetAsync(TLocalApiAutoDiscovery::HealthPath, {}, context, std::move(done));
    };
    ports.localHealth = [](QObject *context, std::function<void(const THttpResult &)> done) {
        TApiHttp::Local()->GetAsync(TLocalApiAutoDiscovery::HealthPath, {}, context, std::move(done));
    };
    ports.updateLocalApiConfig = [dm](const QString &url, const QString &key, const QString &certificate) {
        if (dm)
            dm->UpdateLocalApiConfig(url, key, certificate);
    };
    // The lambda's captured environment is const, so each search works on a copy that carries only
    // the certificate passed for that search.
    ports.discover = [env](const QString &url, const QString &certificate, const TDiscoveryProgressProc &progress) {
        TDiscoveryEnvironment search = env;
        search.localApiCertificate = certificate;
        return TLocalApiAutoDiscovery::DiscoverLocalApi(url, progress, search);
    };
    ports.copyToClipboard = [](const QString &text) {
        // Nothing is copied when the application has no clipboard.
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    // Runs after every port is set, so whatever it assigns wins over the defaults above.
    if (options.adjustPorts)
        options.adjustPorts(ports);
    return ports;
}

// A read-only report view: mouse selection only, lines wrapped at the widget's width, so a long
// report grows downwards and scrolls.
QPlainTextEdit *makeMemo(const QString &name, QWidget *parent)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The reports line up in columns whichever way the screen reads.
    memo->setLayoutDirection(Qt::LeftToRight);
    // A few lines at the least, whatever room its scroll bars ask for: the report scrolls.
    memo->setMinimumHeight(96);
    return memo;
}

} // namespace

TCheckApiStatusForm::TCheckApiStatusForm(TDataModule1 *dataModule, TCheckApiStatusOptions options, QWidget *parent)
    : QDialog(parent), m_dataModule(dataModule)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("API Status & Connectivity Diagnostics"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    buildLayout();
    setStyleSheet(SettingsFormStyle::StyleSheet());

    // The controller is a child of the dialog and is deleted with it.
    m_controller = new TCheckApiStatusController(dataModulePorts(m_dataModule, options), MessagePorts(this), this);
    connect(m_controller, &TCheckApiStatusController::cloudTextChanged, MemoCloud, &QPlainTextEdit::setPlainText);
    connect(m_controller, &TCheckApiStatusController::localTextChanged, MemoLocal, &QPlainTextEdit::setPlainText);
    connect(m_controller, &TCheckApiStatusController::hintChanged, this, &TCheckApiStatusForm::showHint);
    connect(m_controller, &TCheckApiStatusController::busyChanged, this, &TCheckApiStatusForm::showBusy);
    connect(m_controller, &TCheckApiStatusController::localUrlChanged, edt_LocalUrl, &QLineEdit::setText);
    connect(m_controller, &TCheckApiStatusController::localCertificateChanged, edt_LocalCertificate,
            &QLineEdit::setText);
    connect(m_controller, &TCheckApiStatusController::localEncryptionChanged, this,
            &TCheckApiStatusForm::showEncryption);

    // The starting state: empty reports and hint, commands enabled with the indicator hidden, and
    // the encryption warning for the stored address.
    MemoCloud->clear();
    MemoLocal->clear();
    lblLocalHint->clear();
    showBusy(false);
    // With no data module the warning is computed for an empty address.
    showEncryption(
        TCheckApiStatusController::LocalEncryptionWarning(m_dataModule ? m_dataModule->Api_Local_Url : QString()));
    // The fields keep their empty start when there is no data module; the key field shows its text
    // masked.
    if (m_dataModule) {
        edt_LocalUrl->setText(m_dataModule->Api_Local_Url);
        edt_LocalKey->setText(m_dataModule->Api_Local_Key);
        edt_LocalCertificate->setText(m_dataModule->Api_Local_Certificate_SHA256);
    }
}

TCheckApiStatusForm::~TCheckApiStatusForm() = default;

void TCheckApiStatusForm::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 20);
    root->setSpacing(14);

    auto *panels = new QHBoxLayout;
    panels->setSpacing(18);

    grp_Cloud = new QGroupBox(QStringLiteral(" Cloud API (Online Services) "), this);
    grp_Cloud->setObjectName(QStringLiteral("grp_Cloud"));
    auto *cloud = new QVBoxLayout(grp_Cloud);
    MemoCloud = makeMemo(QStringLiteral("MemoCloud"), grp_Cloud);
    cloud->addWidget(MemoCloud);
    // Both group boxes get stretch 1, so the two panels share the width equally.
    panels->addWidget(grp_Cloud, 1);

    grp_Local = new QGroupBox(QStringLiteral(" Local API (On-Premises Services) "), this);
    grp_Local->setObjectName(QStringLiteral("grp_Local"));
    auto *local = new QVBoxLayout(grp_Local);
    local->setSpacing(8);
    auto *urlLabel = new QLabel(QStringLiteral("Local API URL (default port 5151):"), grp_Local);
    // Said beside the address, as long as the one in use is plain http.
    lblLocalEncryption = new QLabel(grp_Local);
    lblLocalEncryption->setObjectName(QStringLiteral("lblLocalEncryption"));
    lblLocalEncryption->setTextFormat(Qt::PlainText);
    // The warning label always uses the failure tone; it is shown or hidden by showEncryption.
    lblLocalEncryption->setProperty("tone", SettingsFormStyle::ToneName(TStatusTone::Failure));
    auto *urlRow = new QHBoxLayout;
    urlRow->addWidget(urlLabel, 1);
    urlRow->addWidget(lblLocalEncryption);
    edt_LocalUrl = new QLineEdit(grp_Local);
    edt_LocalUrl->setObjectName(QStringLiteral("edt_LocalUrl"));
    edt_LocalUrl->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    edt_LocalUrl->setLayoutDirection(Qt::LeftToRight);
    urlLabel->setBuddy(edt_LocalUrl);
    auto *keyLabel = new QLabel(QStringLiteral("Local API Key (X-Api-Key):"), grp_Local);
    edt_LocalKey = new QLineEdit(grp_Local);
    edt_LocalKey->setObjectName(QStringLiteral("edt_LocalKey"));
    // The key is masked and kept from prediction and input-method memory.
    edt_LocalKey->setEchoMode(QLineEdit::Password);
    edt_LocalKey->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    keyLabel->setBuddy(edt_LocalKey);
    auto *certificateLabel = new QLabel(QStringLiteral("Local API Certificate (SHA-256 fingerprint):"), grp_Local);
    certificateLabel->setWordWrap(true);
    edt_LocalCertificate = new QLineEdit(grp_Local);
    edt_LocalCertificate->setObjectName(QStringLiteral("edt_LocalCertificate"));
    // Pinned for a service with a self-signed certificate; left empty, the system's authorities decide.
    edt_LocalCertificate->setPlaceholderText(QStringLiteral("Empty: none pinned"));
    edt_LocalCertificate->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    edt_LocalCertificate->setLayoutDirection(Qt::LeftToRight);
    certificateLabel->setBuddy(edt_LocalCertificate);
    local->addLayout(urlRow);
    local->addWidget(edt_LocalUrl);
    local->addWidget(keyLabel);
    local->addWidget(edt_LocalKey);
    local->addWidget(certificateLabel);
    local->addWidget(edt_LocalCertificate);
    auto *localCommands = new QHBoxLayout;
    localCommands->setSpacing(12);
    btn_AutoDiscover =
        SettingsFormStyle::MakeButton(QStringLiteral("Auto-Discover"), QStringLiteral("btn_AutoDiscover"), grp_Local);
    btn_SaveTest =
        SettingsFormStyle::MakeButton(QStringLiteral("Save && Test"), QStringLiteral("btn_SaveTest"), grp_Local);
    localCommands->addWidget(btn_AutoDiscover, 1);
    localCommands->addWidget(btn_SaveTest, 1);
    local->addLayout(localCommands);
    lblLocalHint = new QLabel(grp_Local);
    lblLocalHint->setObjectName(QStringLiteral("lblLocalHint"));
    lblLocalHint->setWordWrap(true);
    lblLocalHint->setTextFormat(Qt::PlainText);
    // Room for the longest hint on two lines.
    lblLocalHint->setMinimumHeight(60);
    local->addWidget(lblLocalHint);
    MemoLocal = makeMemo(QStringLiteral("MemoLocal"), grp_Local);
    local->addWidget(MemoLocal, 1);
    panels->addWidget(grp_Local, 1);
    root->addLayout(panels, 1);

    auto *commands = new QHBoxLayout;
    commands->setSpacing(14);
    ActivityIndicator1 = new TActivityIndicator(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    // The indicator keeps its room when hidden, so the buttons do not move each time a check
    // starts or ends.
    QSizePolicy keep = ActivityIndicator1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ActivityIndicator1->setSizePolicy(keep);
    commands->addWidget(ActivityIndicator1);
    commands->addStretch(1);
    btn_CheckBoth =
        SettingsFormStyle::MakeButton(QStringLiteral("Check Both APIs"), QStringLiteral("btn_CheckBoth"), this);
    btn_CopyReport =
        SettingsFormStyle::MakeButton(QStringLiteral("Copy Full Report"), QStringLiteral("btn_CopyReport"), this);
    btn_Close = SettingsFormStyle::MakeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), this);
    // The style sheet styles the button by this property.
    btn_CheckBoth->setProperty("primary", true);
    commands->addWidget(btn_CheckBoth);
    commands->addWidget(btn_CopyReport);
    commands->addWidget(btn_Close);
    root->addLayout(commands);

    connect(btn_CheckBoth, &QPushButton::clicked, this, &TCheckApiStatusForm::btn_CheckBothClick);
    connect(btn_SaveTest, &QPushButton::clicked, this, &TCheckApiStatusForm::btn_SaveTestClick);
    connect(btn_AutoDiscover, &QPushButton::clicked, this, &TCheckApiStatusForm::btn_AutoDiscoverClick);
    connect(btn_CopyReport, &QPushButton::clicked, this, &TCheckApiStatusForm::btn_CopyReportClick);
    // Close goes through reject, as Escape does, so it too needs RequestClose to agree.
    connect(btn_Close, &QPushButton::clicked, this, &TCheckApiStatusForm::reject);

    // As tall as its content with the certificate row, and still inside a 1024 x 768 screen.
    setMinimumSize(960, 748);
    // Runs last, once every label of the dialog exists.
    SettingsFormStyle::AlignLabelsToReadingSide(this);
}

// Only the three commands that start work are disabled; Copy Full Report and Close stay usable
// while busy, and a close is then refused by the controller.
void TCheckApiStatusForm::showBusy(bool busy)
{
    btn_CheckBoth->setEnabled(!busy);
    btn_AutoDiscover->setEnabled(!busy);
    btn_SaveTest->setEnabled(!busy);
    ActivityIndicator1->SetAnimate(busy);
    ActivityIndicator1->setVisible(busy);
}

// The tone is a dynamic property read by the style sheet; unpolish and polish make the style read
// it again after it changes.
void TCheckApiStatusForm::showHint(const QString &text, TStatusTone tone)
{
    lblLocalHint->setText(text);
    lblLocalHint->setProperty("tone", SettingsFormStyle::ToneName(tone));
    lblLocalHint->style()->unpolish(lblLocalHint);
    lblLocalHint->style()->polish(lblLocalHint);
}

// An empty warning hides the label.
void TCheckApiStatusForm::showEncryption(const QString &warning)
{
    lblLocalEncryption->setText(warning);
    lblLocalEncryption->setVisible(!warning.isEmpty());
}

void TCheckApiStatusForm::btn_CheckBothClick()
{
    m_controller->CheckBoth();
}

void TCheckApiStatusForm::btn_SaveTestClick()
{
    m_controller->SaveAndTest(edt_LocalUrl->text(), edt_LocalKey->text(), edt_LocalCertificate->text());
}

void TCheckApiStatusForm::btn_AutoDiscoverClick()
{
    m_controller->AutoDiscover(edt_LocalUrl->text(), edt_LocalKey->text(), edt_LocalCertificate->text());
}

void TCheckApiStatusForm::btn_CopyReportClick()
{
    m_controller->CopyFullReport();
}

// When the controller refuses, the dialog stays open and QDialog::reject is never reached.
void TCheckApiStatusForm::reject()
{
    if (!m_controller->RequestClose())
        return;
    QDialog::reject();
}

void TCheckApiStatusForm::showEvent(QShowEvent *event)
{
    // The controller learns it shows before the base class handles the event and before the first
    // check starts.
    m_controller->setShowing(true);
    QDialog::showEvent(event);
    // m_checkedOnShow keeps later shows, after a hide, from checking again; only "Check Both APIs"
    // repeats it.
    if (!m_checkedOnShow) {
        m_checkedOnShow = true;
        m_controller->CheckBoth();
    }
}

void TCheckApiStatusForm::hideEvent(QHideEvent *event)
{
    m_controller->setShowing(false);
    QDialog::hideEvent(event);
}
