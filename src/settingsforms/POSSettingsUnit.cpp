/*
 * Builds the station settings dialog over a TPOSSettingsController that owns the loading, the
 * device tests and the writing. The constructor creates the controller, lays out the widgets,
 * wires the controller's change signals to the refresh methods, has the controller load, then
 * copies its values into the widgets with fill. While the dialog is open, each test button calls
 * straight into the controller, and the controller's signals repaint the display and slideshow
 * status and the printer list. Apply gathers the widgets back into a TPOSSettingsValues with
 * ChosenValues and closes only when the controller reports success. m_printerTouched is shared
 * between fill, the printer combo and refreshPrinters, so a printer list that arrives late does
 * not undo the user's pick.
 */
#include "settingsforms/POSSettingsUnit.h"

#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "settingsforms/SettingsFormsCommon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The default TFolderChooser: opens a directory-only picker at the current folder and returns an
// empty string both on cancel and when nothing was selected, which the click handler treats as
// "keep the folder".
QString chooseFolderByDialog(QWidget *parent, const QString &current)
{
    QFileDialog dialog(parent, QStringLiteral("Choose Images Folder"), current);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (Dialogs().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// A row caption given the same 48 px minimum height as the combos, fields and spin boxes in the
// shared sheet, so captions and fields line up row by row.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setMinimumHeight(48);
    return l;
}

} // namespace

// An empty chooser falls back to the real dialog; a supplied one replaces it, so the folder step
// can run without a file dialog.
TPOSSettingsForm::TPOSSettingsForm(TPOSSettingsContext context, QWidget *parent, TFolderChooser chooseFolder)
    : QDialog(parent), m_chooseFolder(chooseFolder ? std::move(chooseFolder) : chooseFolderByDialog)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("This Terminal Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setStyleSheet(QString::fromLatin1(SettingsForms::StyleSheet));
    // The controller must exist before buildLayout, which connects the Hello, Clear and Disconnect
    // buttons straight to its slots; a null receiver would leave those buttons dead.
    m_controller = new TPOSSettingsController(std::move(context), MessagePorts(this), this);
    buildLayout();
    connect(m_controller, &TPOSSettingsController::displayTestChanged, this, &TPOSSettingsForm::refreshDisplayTest);
    connect(m_controller, &TPOSSettingsController::imagesStatusChanged, this, &TPOSSettingsForm::refreshImagesStatus);
    connect(m_controller, &TPOSSettingsController::printersChanged, this, &TPOSSettingsForm::refreshPrinters);
    // Load runs after the signal connections so anything it reports is already routed to the
    // refresh methods; fill comes last because it reads the values Load produced.
    m_controller->Load();
    fill();
    resize(960, 680);
}

TPOSSettingsForm::~TPOSSettingsForm() = default;

void TPOSSettingsForm::buildLayout()
{
    using SettingsForms::makeButton;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);

    // The printer and the cash box.
    auto *station = new QGridLayout;
    station->setHorizontalSpacing(12);
    station->setVerticalSpacing(10);
    cb_ThisStationPrinter = new QComboBox(this);
    cb_ThisStationPrinter->setObjectName(QStringLiteral("cb_ThisStationPrinter"));
    btn_Test = makeButton(QStringLiteral("Test"), QStringLiteral("btn_Test"), "tool", this);
    cb_CashBoxes = new QComboBox(this);
    cb_CashBoxes->setObjectName(QStringLiteral("cb_CashBoxes"));
    station->addWidget(caption(QStringLiteral("Default Receipt Printer:"), this), 0, 0);
    station->addWidget(cb_ThisStationPrinter, 0, 1);
    // activated fires only on a user pick, not on the programmatic changes in fill and
    // refreshPrinters, so this flag means "the user chose a printer".
    connect(cb_ThisStationPrinter, &QComboBox::activated, this, [this] { m_printerTouched = true; });
    station->addWidget(btn_Test, 0, 2);
    station->addWidget(caption(QStringLiteral("Choose Cashbox"), this), 1, 0);
    // The cash box combo spans columns 1 and 2, taking the width the Test button uses in the row
    // above.
    station->addWidget(cb_CashBoxes, 1, 1, 1, 2);
    station->setColumnStretch(1, 1);
    root->addLayout(station);

    auto *groups = new QHBoxLayout;
    groups->setSpacing(12);

    // The pole display and its live test.
    grp_TwoLinesDisplay = new QGroupBox(QStringLiteral(" 2 Lines Display "), this);
    grp_TwoLinesDisplay->setObjectName(QStringLiteral("grp_TwoLinesDisplay"));
    auto *pole = new QGridLayout(grp_TwoLinesDisplay);
    pole->setVerticalSpacing(10);
    chk_UseCustomerDisplay = new QCheckBox(QStringLiteral("Use 2 Lines Display"), grp_TwoLinesDisplay);
    chk_UseCustomerDisplay->setObjectName(QStringLiteral("chk_UseCustomerDisplay"));
    cb_Ports = new QComboBox(grp_TwoLinesDisplay);
    cb_Ports->setObjectName(QStringLiteral("cb_Ports"));
    btn_Connect = makeButton(QStringLiteral("Connect"), QStringLiteral("btn_Connect"), "tool", grp_TwoLinesDisplay);
    btn_Hello = makeButton(QStringLiteral("Hello"), QStringLiteral("btn_Hello"), "tool", grp_TwoLinesDisplay);
    btn_Clear = makeButton(QStringLiteral("Clear"), QStringLiteral("btn_Clear"), "tool", grp_TwoLinesDisplay);
    btn_Disconnect =
        makeButton(QStringLiteral("Disconnect"), QStringLiteral("btn_Disconnect"), "tool", grp_TwoLinesDisplay);
    lbl_DisplayStatus = new QLabel(grp_TwoLinesDisplay);
    lbl_DisplayStatus->setObjectName(QStringLiteral("lbl_DisplayStatus"));
    lbl_DisplayStatus->setProperty("status", true);
    pole->addWidget(chk_UseCustomerDisplay, 0, 0, 1, 2);
    pole->addWidget(caption(QStringLiteral("Serial Port:"), grp_TwoLinesDisplay), 1, 0, 1, 2);
    pole->addWidget(cb_Ports, 2, 0, 1, 2);
    pole->addWidget(btn_Connect, 3, 0);
    pole->addWidget(btn_Disconnect, 3, 1);
    pole->addWidget(btn_Hello, 4, 0);
    pole->addWidget(btn_Clear, 4, 1);
    pole->addWidget(lbl_DisplayStatus, 5, 0, 1, 2);
    pole->setRowStretch(6, 1);
    groups->addWidget(grp_TwoLinesDisplay, 1);

    // The second screen's slideshow.
    grp_ImagesDisplay = new QGroupBox(QStringLiteral(" Images Display "), this);
    grp_ImagesDisplay->setObjectName(QStringLiteral("grp_ImagesDisplay"));
    auto *images = new QGridLayout(grp_ImagesDisplay);
    images->setVerticalSpacing(10);
    chk_Use_Images_Display = new QCheckBox(QStringLiteral("Use Images Display"), grp_ImagesDisplay);
    chk_Use_Images_Display->setObjectName(QStringLiteral("chk_Use_Images_Display"));
    edt_Images_Folder = new QLineEdit(grp_ImagesDisplay);
    edt_Images_Folder->setObjectName(QStringLiteral("edt_Images_Folder"));
    // Read-only: the folder changes only through the chooser, so every path in the field has
    // passed NormalizeFolderPath.
    edt_Images_Folder->setReadOnly(true);
    edt_Images_Folder->setMaxLength(254);
    btn_ChooseFolder = makeButton(QStringLiteral("..."), QStringLiteral("btn_ChooseFolder"), "tool", grp_ImagesDisplay);
    btn_ChooseFolder->setMinimumWidth(64);
    spin_Interval = new QSpinBox(grp_ImagesDisplay);
    spin_Interval->setObjectName(QStringLiteral("spin_Interval"));
    // The interval range comes from the controller, so the spin box cannot offer a value the
    // controller would refuse.
    spin_Interval->setRange(TPOSSettingsController::MinInterval, TPOSSettingsController::MaxInterval);
    btn_Validate = makeButton(QStringLiteral("Validate"), QStringLiteral("btn_Validate"), "tool", grp_ImagesDisplay);
    lbl_ImagesDisplayStatus = new QLabel(QStringLiteral("Not validated"), grp_ImagesDisplay);
    lbl_ImagesDisplayStatus->setObjectName(QStringLiteral("lbl_ImagesDisplayStatus"));
    lbl_ImagesDisplayStatus->setProperty("status", true);
    images->addWidget(chk_Use_Images_Display, 0, 0, 1, 3);
    images->addWidget(edt_Images_Folder, 1, 0, 1, 2);
    images->addWidget(btn_ChooseFolder, 1, 2);
    images->addWidget(caption(QStringLiteral("Interval In Seconds:"), grp_ImagesDisplay), 2, 0);
    images->addWidget(spin_Interval, 2, 1);
    images->addWidget(btn_Validate, 3, 0, 1, 3);
    images->addWidget(lbl_ImagesDisplayStatus, 4, 0, 1, 3);
    images->setColumnStretch(0, 1);
    images->setRowStretch(5, 1);
    groups->addWidget(grp_ImagesDisplay, 1);
    root->addLayout(groups, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_Apply = makeButton(QStringLiteral("Apply"), QStringLiteral("btn_Apply"), "command", this);
    btn_Close = makeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), "command", this);
    btn_Close->setProperty("secondary", true);
    buttons->addWidget(btn_Apply);
    buttons->addWidget(btn_Close);
    root->addLayout(buttons);

    connect(btn_Test, &QPushButton::clicked, this, &TPOSSettingsForm::btn_TestClick);
    connect(btn_Connect, &QPushButton::clicked, this, &TPOSSettingsForm::btn_ConnectClick);
    connect(btn_Hello, &QPushButton::clicked, m_controller, &TPOSSettingsController::Hello);
    connect(btn_Clear, &QPushButton::clicked, m_controller, &TPOSSettingsController::Clear);
    connect(btn_Disconnect, &QPushButton::clicked, m_controller, &TPOSSettingsController::Disconnect);
    connect(btn_ChooseFolder, &QPushButton::clicked, this, &TPOSSettingsForm::btn_ChooseFolderClick);
    connect(btn_Validate, &QPushButton::clicked, this, &TPOSSettingsForm::btn_ValidateClick);
    connect(btn_Apply, &QPushButton::clicked, this, &TPOSSettingsForm::btn_ApplyClick);
    // Close just rejects; nothing chosen in the widgets since the last Apply is written.
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies the controller's loaded values into the widgets and repaints both status areas.
void TPOSSettingsForm::fill()
{
    const TPOSSettingsValues &v = m_controller->Values();
    cb_ThisStationPrinter->clear();
    cb_ThisStationPrinter->addItems(m_controller->Printers());
    // A stored printer the list does not contain gives index -1, an empty selection, which
    // ChosenValues turns into an empty printer name.
    cb_ThisStationPrinter->setCurrentIndex(int(m_controller->Printers().indexOf(v.ThisStationPrinter)));
    // Reset after the programmatic fill so only a later user pick counts as touched.
    m_printerTouched = false;

    cb_CashBoxes->clear();
    for (const TAccountRow &box : m_controller->CashBoxes())
        cb_CashBoxes->addItem(box.Account_Name, box.Account_ID);
    cb_CashBoxes->setCurrentIndex(AccountsRepo::indexOf(m_controller->CashBoxes(), v.CashboxAccountId));

    chk_UseCustomerDisplay->setChecked(v.Use2LinesDisplay);
    cb_Ports->clear();
    cb_Ports->addItems(m_controller->Ports());
    // The stored port, else the first one offered.
    const int port = int(m_controller->Ports().indexOf(v.ComPort));
    // For example, a stored port of "COM3" with only "COM1" and "COM2" offered selects "COM1";
    // with no ports at all the selection stays empty.
    cb_Ports->setCurrentIndex(port >= 0 ? port : (cb_Ports->count() > 0 ? 0 : -1));

    chk_Use_Images_Display->setChecked(v.UseImagesDisplay);
    edt_Images_Folder->setText(v.ImagesFolder);
    spin_Interval->setValue(v.IntervalSeconds);
    refreshDisplayTest();
    refreshImagesStatus();
}

// Reads the widgets back without checking them; the controller's Apply decides whether the values
// can be written.
TPOSSettingsValues TPOSSettingsForm::ChosenValues() const
{
    TPOSSettingsValues v;
    v.ThisStationPrinter =
        cb_ThisStationPrinter->currentIndex() >= 0 ? cb_ThisStationPrinter->currentText() : QString();
    // No cash box chosen is sent as account id 0.
    v.CashboxAccountId = cb_CashBoxes->currentIndex() >= 0 ? cb_CashBoxes->currentData().toLongLong() : 0;
    v.Use2LinesDisplay = chk_UseCustomerDisplay->isChecked();
    v.ComPort = cb_Ports->currentIndex() >= 0 ? cb_Ports->currentText() : QString();
    v.UseImagesDisplay = chk_Use_Images_Display->isChecked();
    v.ImagesFolder = edt_Images_Folder->text();
    v.IntervalSeconds = spin_Interval->value();
    return v;
}

// Runs at start and on every displayTestChanged: the controller's state alone decides which pole
// display controls are usable; Hello, Clear and Disconnect share one condition.
void TPOSSettingsForm::refreshDisplayTest()
{
    cb_Ports->setEnabled(m_controller->CanChoosePort());
    btn_Connect->setEnabled(m_controller->CanConnect());
    btn_Clear->setEnabled(m_controller->CanUseTest());
    btn_Hello->setEnabled(m_controller->CanUseTest());
    btn_Disconnect->setEnabled(m_controller->CanUseTest());
    lbl_DisplayStatus->setText(m_controller->DisplayStatus());
}

void TPOSSettingsForm::refreshImagesStatus()
{
    lbl_ImagesDisplayStatus->setText(m_controller->ImagesStatus());
    // The status line holds the short result; the full report goes to the tooltip.
    lbl_ImagesDisplayStatus->setToolTip(m_controller->ImagesReport());
}

void TPOSSettingsForm::btn_ConnectClick()
{
    // An empty port name is passed when no port is selected; the controller decides what that
    // means.
    m_controller->Connect(cb_Ports->currentIndex() >= 0 ? cb_Ports->currentText() : QString());
}

void TPOSSettingsForm::btn_ChooseFolderClick()
{
    const QString chosen = m_chooseFolder(this, edt_Images_Folder->text());
    // A cancelled or blank choice, including one of only spaces, leaves the folder and its status
    // untouched.
    if (chosen.trimmed().isEmpty())
        return;
    edt_Images_Folder->setText(TSecondScreenHelper::NormalizeFolderPath(chosen));
    // The images are checked as soon as a folder is chosen, with the interval the spin box holds
    // now.
    m_controller->CheckImages(edt_Images_Folder->text(), spin_Interval->value());
}

void TPOSSettingsForm::btn_ValidateClick()
{
    m_controller->Validate(edt_Images_Folder->text(), spin_Interval->value());
}

void TPOSSettingsForm::btn_TestClick()
{
    m_controller->TestReceipt();
}

void TPOSSettingsForm::btn_ApplyClick()
{
    // When Apply fails the dialog stays open with the user's choices intact.
    if (m_controller->Apply(ChosenValues()))
        accept();
}

// Runs on printersChanged and rebuilds the list while keeping the best known choice.
void TPOSSettingsForm::refreshPrinters()
{
    // A choice the user made meanwhile stays, when the print system lists it.
    const QString chosen =
        m_printerTouched ? cb_ThisStationPrinter->currentText() : m_controller->Values().ThisStationPrinter;
    // Keeps the combo's signals quiet while it is cleared and refilled.
    const QSignalBlocker blocker(cb_ThisStationPrinter);
    cb_ThisStationPrinter->clear();
    cb_ThisStationPrinter->addItems(m_controller->Printers());
    // If the kept name is not in the new list, the selection is left empty; m_printerTouched is
    // not reset here, so a later refresh still keeps the user's pick.
    cb_ThisStationPrinter->setCurrentIndex(int(m_controller->Printers().indexOf(chosen)));
}
