// The station settings controller: printer, cash box, pole display test and slideshow settings of this terminal,
// without widgets.
#pragma once

#include "core/AccountsRepo.h"
#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"
#include "displays/SecondScreenHelperUnit.h"
#include "displays/TwoLineDisplaySerialDataUnit.h"
#include "reporting/PrintSpooler.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class TCustomerDisplayFacade;
class TPrintSpooler;

// The pole display as the settings form tests it (the data module's display facade).
struct TPoleDisplayTestPort {
    std::function<bool(const QString &PortName)> Begin;
    std::function<void(const QString &Upper, const QString &Lower)> Show;
    std::function<void()> End;
    std::function<TTwoLineDisplayState()> State;

    static TPoleDisplayTestPort of(TCustomerDisplayFacade &facade);
};

// What the station settings work on. Empty functions take the terminal's own.
struct TPOSSettingsContext {
    TTerminalScope Scope;     // the connection and tenant (cash boxes) and the station's cash box
    QString SettingsFileName; // the station's settings file; empty: the user's
    TPoleDisplayTestPort PoleDisplay;
    TSecondScreenHelper *SecondScreen = nullptr; // the second screen's controller
    QImage ReceiptLogo;                          // for the test receipt
    // The serial ports to offer; empty: the system's.
    std::function<QStringList()> SerialPorts;
    // The cash boxes to offer; empty: every account of the cash-box range of the scope's chart of accounts.
    std::function<TAccountRows()> CashBoxes;
    // Where the test receipt goes and who asks the print system for its printers; null: no printers, no test.
    QPointer<TPrintSpooler> Spooler;
};

// The station's values as the form shows them and as Apply writes them.
struct TPOSSettingsValues {
    QString ThisStationPrinter;  // "" when none is chosen
    qint64 CashboxAccountId = 0; // 0 when none is chosen
    bool Use2LinesDisplay = false;
    QString ComPort;
    bool UseImagesDisplay = false;
    QString ImagesFolder;
    int IntervalSeconds = 5;
};

// This station's settings ("This Terminal Settings"). Load reads the serial ports, cash boxes and the stored
// values, and asks the print system for its printers off the main thread (printersChanged once they are known); the
// pole display is tested live through the data module's display facade (its status every 200 ms); the slideshow
// settings are checked by the second screen's controller; Test prints the test receipt; Apply writes everything and
// restarts the slideshow, and reports a value it could not write.
class TPOSSettingsController : public QObject
{
    Q_OBJECT
public:
    static constexpr int MinInterval = 1;
    static constexpr int MaxInterval = 15;
    static constexpr int DisplayStatusIntervalMs = 200;
    static inline const QString TestReceiptTemplate = QStringLiteral("rep_TestReceipt_80.fr3");

    TPOSSettingsController(TPOSSettingsContext context, TControllerPorts ports, QObject *parent = nullptr);
    // Ends a running pole display test.
    ~TPOSSettingsController() override;

    // Reads the lists and the stored values (the form's opening).
    void Load();

    // The printers to offer: the stored choice until the print system has answered, then the installed ones (and a
    // stored "PDF:<folder>").
    QStringList Printers() const { return m_printers; }
    bool PrintersKnown() const { return m_printersKnown; }
    QStringList Ports() const { return m_ports; }
    const TAccountRows &CashBoxes() const { return m_cashBoxes; }
    // The values stored (after Load) or written (after Apply).
    const TPOSSettingsValues &Values() const { return m_values; }

    // ---- The pole display test
    // "Connect": starts the test on `port`.
    void Connect(const QString &port);
    void Hello();
    void Clear();
    void Disconnect();
    bool IsTestingDisplay() const { return m_testingDisplay; }
    QString TestPort() const { return m_testPort; }
    QString DisplayStatus() const { return m_displayStatus; }
    bool CanChoosePort() const { return !m_testingDisplay; }
    bool CanConnect() const { return !m_testingDisplay && !m_ports.isEmpty(); }
    bool CanUseTest() const { return m_testingDisplay; }
    QTimer *DisplayStatusTimer() const { return m_displayStatusTimer; }

    // ---- The slideshow
    // Checks the folder and interval; the summary and the report become the status texts.
    TSecondScreenValidationResult CheckImages(const QString &folder, int intervalSeconds);
    // "Validate": the same, and the report in a message.
    void Validate(const QString &folder, int intervalSeconds);
    QString ImagesStatus() const { return m_imagesStatus; }
    QString ImagesReport() const { return m_imagesReport; }

    // ---- Test and Apply
    // Prints the test receipt on the system's default printer, through the print dialog and the preview.
    bool TestReceipt();
    // Writes the values; true when everything was written (the form closes), false after telling what was not.
    bool Apply(const TPOSSettingsValues &values);

Q_SIGNALS:
    void displayTestChanged();
    // The print system answered: Printers() and the stored choice among them are known.
    void printersChanged();
    void imagesStatusChanged();

private:
    void refreshDisplayTest();
    void setDisplayStatus(const QString &text);
    QString stateText() const;

    TPOSSettingsContext m_context;
    TControllerPorts m_controllerPorts;
    QStringList m_printers;
    bool m_printersKnown = false;
    QStringList m_ports;
    TAccountRows m_cashBoxes;
    TPOSSettingsValues m_values;
    bool m_testingDisplay = false;
    QString m_testPort;
    QString m_displayStatus = QStringLiteral("Disconnected");
    QTimer *m_displayStatusTimer = nullptr;
    QString m_imagesStatus = QStringLiteral("Not validated");
    QString m_imagesReport;
};
