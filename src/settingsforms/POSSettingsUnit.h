// The station settings form ("This Terminal Settings"): the widgets over the station settings controller.
#pragma once

#include "settings/POSSettingsController.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// This station's printer (with a test receipt), its cash box, the pole display with a live test and the
// second screen's slideshow. Apply writes them and closes; when something could not be written it says
// so and the form stays open. The flow is the controller's; the form holds the widgets.
class TPOSSettingsForm : public QDialog
{
    Q_OBJECT
public:
    // Chooses a folder for the slides ("Choose Images Folder"); empty when the user cancelled.
    using TFolderChooser = std::function<QString(QWidget *parent, const QString &current)>;

    TPOSSettingsForm(TPOSSettingsContext context, QWidget *parent = nullptr, TFolderChooser chooseFolder = {});
    ~TPOSSettingsForm() override;

    QComboBox *cb_ThisStationPrinter = nullptr;
    QPushButton *btn_Test = nullptr;
    QComboBox *cb_CashBoxes = nullptr;
    QGroupBox *grp_TwoLinesDisplay = nullptr;
    QCheckBox *chk_UseCustomerDisplay = nullptr;
    QComboBox *cb_Ports = nullptr;
    QPushButton *btn_Connect = nullptr;
    QPushButton *btn_Clear = nullptr;
    QPushButton *btn_Disconnect = nullptr;
    QPushButton *btn_Hello = nullptr;
    QLabel *lbl_DisplayStatus = nullptr;
    QGroupBox *grp_ImagesDisplay = nullptr;
    QCheckBox *chk_Use_Images_Display = nullptr;
    QLineEdit *edt_Images_Folder = nullptr;
    QPushButton *btn_ChooseFolder = nullptr;
    QSpinBox *spin_Interval = nullptr;
    QPushButton *btn_Validate = nullptr;
    QLabel *lbl_ImagesDisplayStatus = nullptr;
    QPushButton *btn_Apply = nullptr;
    QPushButton *btn_Close = nullptr;

    TPOSSettingsController *controller() const { return m_controller; }
    // The values as the widgets hold them now.
    TPOSSettingsValues ChosenValues() const;

public Q_SLOTS:
    void btn_ConnectClick();
    void btn_ChooseFolderClick();
    void btn_ValidateClick();
    void btn_TestClick();
    void btn_ApplyClick();

private:
    void buildLayout();
    void fill();
    void refreshDisplayTest();
    void refreshImagesStatus();
    // The print system's printers arrived (they are asked off the main thread).
    void refreshPrinters();

    TPOSSettingsController *m_controller = nullptr;
    TFolderChooser m_chooseFolder;
    bool m_printerTouched = false; // the user chose a printer before the list arrived
};
