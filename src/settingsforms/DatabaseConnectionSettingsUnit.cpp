/*
 * Builds the database connection dialog around a controller that tests, searches and saves. The
 * form holds host, catalog, user and password fields, a status line and four buttons in two rows;
 * the controller gets the data module's database ports plus the main-window test and the wait
 * cursor. It answers by signals: a status text and tone, the scanning state, each host found, and
 * closeWithOk, which accepts the dialog. The buttons pass the fields through Values, which also
 * tells whether the password was typed in this dialog; that is how an empty field standing for the
 * stored password differs from one typed empty. Every close asks RequestClose first.
 */
#include "settingsforms/DatabaseConnectionSettingsUnit.h"

#include "controls/MessagePorts.h"
#include "controls/TouchControlsCommon.h"
#include "data/DataUnit1.h"
#include "settingsforms/SettingsFormStyle.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The data module's ports with what only the form knows: whether the main window shows, and the hourglass.
TDatabaseConnectionPorts formPorts(TDataModule1 *dataModule, const TDatabaseConnectionSettingsOptions &options)
{
    // The discovery option is passed on as it stands, set or not.
    TDatabaseConnectionPorts ports = DataModuleDatabasePorts(dataModule, options.discovery);
    ports.mainWindowShowing = options.mainWindowShowing;
    // Override cursors stack in Qt, so every call with true needs one with false to bring the
    // normal cursor back.
    ports.waitCursor = [](bool waiting) {
        if (waiting)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };
    // Runs last, so a test's port replaces the ones set above.
    if (options.adjustPorts)
        options.adjustPorts(ports);
    return ports;
}

} // namespace

TDatabaseConnectionSettingsForm::TDatabaseConnectionSettingsForm(TDataModule1 *dataModule,
                                                                 TDatabaseConnectionSettingsOptions options,
                                                                 QWidget *parent)
    : QDialog(parent), m_dataModule(dataModule)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Database Connection Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    buildLayout();
    setStyleSheet(SettingsFormStyle::StyleSheet());

    // The controller is a child of the dialog and is deleted with it.
    m_controller = new TDatabaseConnectionController(formPorts(m_dataModule, options), MessagePorts(this), this);
    connect(m_controller, &TDatabaseConnectionController::statusChanged, this,
            &TDatabaseConnectionSettingsForm::SetStatus);
    connect(m_controller, &TDatabaseConnectionController::scanningChanged, this,
            &TDatabaseConnectionSettingsForm::showScanning);
    connect(m_controller, &TDatabaseConnectionController::sourceDiscovered, this,
            &TDatabaseConnectionSettingsForm::takeDiscoveredSource);
    // A successful Save and Apply closes the dialog with accept, not reject, so the caller can
    // tell a saved close from a cancel.
    connect(m_controller, &TDatabaseConnectionController::closeWithOk, this, &QDialog::accept);

    // FormCreate: an empty status line and the values as stored.
    lbl_Status->clear();
    const TDatabaseConnectionValues initial = m_controller->InitialValues();
    edt_Source->setText(initial.Source);
    edt_Catalog->setText(initial.Catalog);
    edt_User->setText(initial.UserName);
    // The stored password is never put in the field; only the placeholder shows that one exists.
    edt_Password->clear();
    if (m_controller->HasStoredPassword())
        edt_Password->setPlaceholderText(QStringLiteral("(stored password)"));
}

TDatabaseConnectionSettingsForm::~TDatabaseConnectionSettingsForm() = default;

void TDatabaseConnectionSettingsForm::buildLayout()
{
    // On a wide screen the form keeps to a readable column in the middle.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(32, 28, 32, 24);
    // Stretches of 1, 100 and 1 keep the column in the middle, at most 1180 pixels wide, with
    // equal room on both sides.
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("pnl_Content"));
    column->setMaximumWidth(1180);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    auto *root = new QVBoxLayout(column);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(18);

    auto *title = new QLabel(QStringLiteral("Database Connection Settings"), this);
    title->setObjectName(QStringLiteral("lbl_Title"));
    root->addWidget(title);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(18);
    fields->setVerticalSpacing(14);
    // Each field gets a label named after it with "_Label" added, set as its buddy, in column 0 of
    // the given row; the edit takes column 1, the one that stretches.
    const auto addField = [&](int row, const QString &caption, const QString &name) {
        auto *label = new QLabel(caption, this);
        label->setObjectName(name + QStringLiteral("_Label"));
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        label->setBuddy(edit);
        fields->addWidget(label, row, 0, Qt::AlignVCenter);
        fields->addWidget(edit, row, 1);
        return edit;
    };
    edt_Source = addField(0, QStringLiteral("SQL Server Host / IP:"), QStringLiteral("edt_Source"));
    edt_Catalog = addField(1, QStringLiteral("Database Catalog:"), QStringLiteral("edt_Catalog"));
    edt_User = addField(2, QStringLiteral("Database User:"), QStringLiteral("edt_User"));
    edt_Password = addField(3, QStringLiteral("Database Password:"), QStringLiteral("edt_Password"));
    edt_Password->setEchoMode(QLineEdit::Password);
    edt_Password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    // Host, catalog and user are typed as written: no capital letters or predictions added by the
    // input method.
    for (QLineEdit *e : {edt_Source, edt_Catalog, edt_User})
        e->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLatin);
    fields->setColumnStretch(1, 1);
    root->addLayout(fields);
    // textEdited comes only from the user's typing, not from setText or clear, so the form's own
    // changes to the field leave the flag as it is.
    connect(edt_Password, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });

    lbl_Status = new QLabel(this);
    lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
    lbl_Status->setWordWrap(true);
    // Room for a status of several lines, so the buttons below do not jump when the text grows.
    lbl_Status->setMinimumHeight(64);
    lbl_Status->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    lbl_Status->setTextFormat(Qt::PlainText);
    root->addWidget(lbl_Status);
    root->addStretch(1);

    auto *commands = new QGridLayout;
    commands->setHorizontalSpacing(14);
    commands->setVerticalSpacing(12);
    btn_AutoDiscover =
        SettingsFormStyle::MakeButton(QStringLiteral("Auto Discover"), QStringLiteral("btn_AutoDiscover"), this);
    btn_TestConnection =
        SettingsFormStyle::MakeButton(QStringLiteral("Test Connection"), QStringLiteral("btn_TestConnection"), this);
    btn_SaveApply =
        SettingsFormStyle::MakeButton(QStringLiteral("Save && Apply"), QStringLiteral("btn_SaveApply"), this);
    btn_Close = SettingsFormStyle::MakeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), this);
    // The style sheet styles the button by this property.
    btn_SaveApply->setProperty("primary", true);
    // Two by two: four captions of this size side by side are wider than the form at 1024 x 768.
    commands->addWidget(btn_AutoDiscover, 0, 0);
    commands->addWidget(btn_TestConnection, 0, 1);
    commands->addWidget(btn_SaveApply, 1, 0);
    commands->addWidget(btn_Close, 1, 1);
    root->addLayout(commands);

    connect(btn_AutoDiscover, &QPushButton::clicked, this, &TDatabaseConnectionSettingsForm::btn_AutoDiscoverClick);
    connect(btn_TestConnection, &QPushButton::clicked, this, &TDatabaseConnectionSettingsForm::btn_TestConnectionClick);
    connect(btn_SaveApply, &QPushButton::clicked, this, &TDatabaseConnectionSettingsForm::btn_SaveApplyClick);
    // Close goes through reject, as Escape does, so it too needs RequestClose to agree.
    connect(btn_Close, &QPushButton::clicked, this, &TDatabaseConnectionSettingsForm::reject);

    SettingsFormStyle::AlignLabelsToReadingSide(this);
    // Never smaller than what its fields and buttons need, whatever its style makes of them.
    setMinimumSize(760, 520);
    // The layout enforces its minimum size, so the dialog cannot be shrunk below what its contents
    // need.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
}

// A snapshot of the fields at the moment of the call; the controller works with these values, not
// with later edits.
TDatabaseConnectionValues TDatabaseConnectionSettingsForm::Values() const
{
    TDatabaseConnectionValues v;
    v.Source = edt_Source->text();
    v.Catalog = edt_Catalog->text();
    v.UserName = edt_User->text();
    v.Password = edt_Password->text();
    v.PasswordTyped = m_passwordTyped;
    return v;
}

void TDatabaseConnectionSettingsForm::SetStatus(const QString &text, TStatusTone tone)
{
    lbl_Status->setText(text);
    lbl_Status->setProperty("tone", SettingsFormStyle::ToneName(tone));
    // The sheet reads the property again only when the style is polished anew.
    lbl_Status->style()->unpolish(lbl_Status);
    lbl_Status->style()->polish(lbl_Status);
}

void TDatabaseConnectionSettingsForm::showScanning(bool scanning)
{
    // The fields stay editable; the search uses the values it started with.
    btn_AutoDiscover->setEnabled(!scanning);
    btn_TestConnection->setEnabled(!scanning);
    btn_SaveApply->setEnabled(!scanning);
}

// A host equal to the one in the field, compared trimmed and case-insensitively, changes nothing:
// " SRV01 " against "srv01" returns here and keeps the typed password.
void TDatabaseConnectionSettingsForm::takeDiscoveredSource(const QString &source, bool verified)
{
    if (edt_Source->text().trimmed().compare(source, Qt::CaseInsensitive) == 0)
        return;
    edt_Source->setText(source);
    // A host found without a login keeps no password typed for another one; one the search logged in to with the
    // password keeps it.
    if (verified)
        return;
    // Resetting the flag makes an empty field stand for the stored password again instead of a
    // typed empty one.
    edt_Password->clear();
    m_passwordTyped = false;
}

void TDatabaseConnectionSettingsForm::btn_TestConnectionClick()
{
    m_controller->TestConnection(Values());
}

void TDatabaseConnectionSettingsForm::btn_AutoDiscoverClick()
{
    m_controller->AutoDiscover(Values());
}

void TDatabaseConnectionSettingsForm::btn_SaveApplyClick()
{
    m_controller->SaveAndApply(Values());
}

void TDatabaseConnectionSettingsForm::reject()
{
    // When the controller refuses, the dialog stays open and QDialog::reject is never reached.
    if (!m_controller->RequestClose())
        return;
    QDialog::reject();
}

void TDatabaseConnectionSettingsForm::showEvent(QShowEvent *event)
{
    // The controller learns it shows before the base class handles the event.
    m_controller->setShowing(true);
    QDialog::showEvent(event);
}

void TDatabaseConnectionSettingsForm::hideEvent(QHideEvent *event)
{
    m_controller->setShowing(false);
    QDialog::hideEvent(event);
}
