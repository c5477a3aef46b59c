/*
 * Backs the station settings form: it reads the station's settings file, the slideshow settings
 * and the cash boxes into one set of values, tests the pole display and a receipt, and writes the
 * values back on Apply. Load fills m_values with the serial port and cash box lists at once, while
 * the printer list is completed later by a callback from the spooler that signals printersChanged.
 * The pole display test goes through the function slots of TPoleDisplayTestPort, with a timer
 * polling the display state while a test runs and the destructor ending a test left open. Apply
 * writes each group separately, updates m_values only for the groups that were stored, and reports
 * every failure in one message.
 */
#include "settings/POSSettingsController.h"

#include "core/RegistrySettingsUnit.h"
#include "core/SqlStatement.h"
#include "displays/CustomerDisplayFacade.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"
#include "reporting/ReportTemplates.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSerialPortInfo>

Q_LOGGING_CATEGORY(lcPosSettings, "pelvoro.settings.station")

namespace {

const QString CouldNotReadKeyText = QStringLiteral("Could Not Read Registry Key!");
const QString CouldNotSaveText = QStringLiteral("Could Not Save Settings!");

std::unique_ptr<TSettingsTree> openTree(const QString &fileName)
{
    // An empty file name opens the tree's default location.
    return fileName.isEmpty() ? std::make_unique<TSettingsTree>() : std::make_unique<TSettingsTree>(fileName);
}

// A settings file that exists but cannot be read: its keys cannot be opened.
bool unreadable(const TSettingsTree &tree)
{
    // A file that does not exist is not unreadable: it simply holds no settings yet, and every
    // value keeps its default.
    const QFileInfo info(tree.fileName());
    if (!info.exists())
        return false;
    QFile f(info.filePath());
    return !f.open(QIODevice::ReadOnly);
}

QStringList systemSerialPorts()
{
    QStringList ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports << info.systemLocation();
    // Sorted so the port list keeps the same order from one Load to the next.
    ports.sort();
    return ports;
}

} // namespace

// ---- The pole display port ---------------------------------------------------------------------------

TPoleDisplayTestPort TPoleDisplayTestPort::of(TCustomerDisplayFacade &facade)
{
    // The lambdas hold the facade's address, so the facade has to outlive the returned port.
    TCustomerDisplayFacade *f = &facade;
    return {[f](const QString &port) { return f->BeginCustomerDisplayTest(port); },
            [f](const QString &upper, const QString &lower) { f->ShowCustomerDisplayTest(upper, lower); },
            [f] { f->EndCustomerDisplayTest(); }, [f] { return f->CustomerDisplayState(); }};
}

// ---- The controller ----------------------------------------------------------------------------------

TPOSSettingsController::TPOSSettingsController(TPOSSettingsContext context, TControllerPorts ports, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_controllerPorts(std::move(ports))
{
    // A context without its own port lister gets the system's serial ports.
    if (!m_context.SerialPorts)
        m_context.SerialPorts = systemSerialPorts;
    m_displayStatusTimer = new QTimer(this);
    m_displayStatusTimer->setObjectName(QStringLiteral("DisplayStatusTimer"));
    // While a test runs, the timer re-reads the display state each interval so the status follows
    // connects, drops and retries.
    m_displayStatusTimer->setInterval(DisplayStatusIntervalMs);
    connect(m_displayStatusTimer, &QTimer::timeout, this, &TPOSSettingsController::refreshDisplayTest);
}

TPOSSettingsController::~TPOSSettingsController()
{
    // Stopped first so no refresh fires while the test is being ended.
    m_displayStatusTimer->stop();
    // The display returns to its normal use when the form goes.
    if (m_testingDisplay && m_context.PoleDisplay.End)
        m_context.PoleDisplay.End();
}

void TPOSSettingsController::Load()
{
    m_printers.clear();
    // False until the spooler answers, so the form can tell the provisional list from the real
    // one.
    m_printersKnown = false;
    m_ports = m_context.SerialPorts();

    m_values = TPOSSettingsValues();
    // The tree is opened per call and released at the end of Load.
    const std::unique_ptr<TSettingsTree> tree = openTree(m_context.SettingsFileName);
    const bool cannotRead = unreadable(*tree);

    if (cannotRead) {
        m_controllerPorts.tell(CouldNotReadKeyText, TMessageKind::Error);
    } else {
        const QString printer = tree->text(TSetting::This_Station_Printer).trimmed();
        // Offered until the print system has said which printers there are.
        if (!printer.isEmpty()) {
            // The stored printer is listed at once so the form can show it before the print system
            // answers.
            m_printers << printer;
            m_values.ThisStationPrinter = printer;
        }
    }
    // The print system may be slow or hung: it is asked off the main thread, and the form fills its list when the
    // answer comes.
    if (m_context.Spooler) {
        // Example: stored printer C with no error and names A, B gives the list A, B with no
        // printer chosen; if the spooler failed with no names, the list becomes just C and C stays
        // chosen.
        m_context.Spooler->askPrinters(this, [this](const QStringList &names, const QString &, const QString &error) {
            const QString stored = m_values.ThisStationPrinter;
            m_printers = names;
            // A printer that is no longer installed is not chosen; a PDF folder ("PDF:<folder>") stays the choice,
            // and so does any choice while the print system could not be asked.
            if (stored.startsWith(QLatin1String("PDF:")) || (!error.isEmpty() && !stored.isEmpty())) {
                if (!m_printers.contains(stored))
                    m_printers << stored;
            } else if (!m_printers.contains(stored)) {
                m_values.ThisStationPrinter.clear();
            }
            if (!error.isEmpty())
                qCWarning(lcPosSettings).noquote() << "the printers could not be listed:" << error;
            m_printersKnown = true;
            Q_EMIT printersChanged();
        });
    }

    if (m_context.SecondScreen) {
        m_context.SecondScreen->LoadSettingsFromRegistry();
        m_values.UseImagesDisplay = m_context.SecondScreen->UseImagesDisplay();
        m_values.ImagesFolder = m_context.SecondScreen->ImagesFolder();
        // The stored interval is clamped into MinInterval..MaxInterval so the form never starts
        // outside its own range.
        m_values.IntervalSeconds = std::clamp(m_context.SecondScreen->SecondsToSwitch(), MinInterval, MaxInterval);
    }

    if (cannotRead) {
        m_controllerPorts.tell(CouldNotReadKeyText, TMessageKind::Error);
    } else {
        // A missing flag means the display is not used.
        m_values.Use2LinesDisplay = tree->isOn(TSetting::Use2LinesDisplay);
        const QString port = tree->text(TSetting::ComPort).trimmed();
        // A stored port that is not present now is dropped, so the form never selects a port it
        // cannot list.
        m_values.ComPort = m_ports.contains(port) ? port : QString();
    }

    m_cashBoxes.clear();
    try {
        // A context-supplied lister replaces the repository; on an exception the list stays empty,
        // so no cash box is chosen below.
        m_cashBoxes = m_context.CashBoxes ? m_context.CashBoxes() : AccountsRepo::cashBoxes(m_context.Scope);
    } catch (const EDatabaseError &e) {
        qCWarning(lcPosSettings).noquote() << "the cash boxes could not be read:" << e.message();
        m_controllerPorts.tell(e.message(), TMessageKind::Error);
    }
    // A new station has no cash box yet (or one that is not a number): nothing is chosen then.
    const int box = AccountsRepo::indexOf(m_cashBoxes, m_context.Scope.ThisStationCashBox);
    // An id of 0 stands for no choice, and Apply keeps the stored cash box in that case.
    m_values.CashboxAccountId = box >= 0 ? m_cashBoxes.at(box).Account_ID : 0;

    // Shows the current test state first; an empty port list then replaces it with the more useful
    // message.
    refreshDisplayTest();
    if (m_ports.isEmpty())
        setDisplayStatus(QStringLiteral("No COM ports found"));
    // Run once so the slideshow status is shown without the user pressing Validate.
    CheckImages(m_values.ImagesFolder, m_values.IntervalSeconds);
}

// ---- The pole display test ---------------------------------------------------------------------------

void TPOSSettingsController::setDisplayStatus(const QString &text)
{
    m_displayStatus = text;
    Q_EMIT displayTestChanged();
}

QString TPOSSettingsController::stateText() const
{
    // Without a running test, or without a state reader, the display counts as disconnected.
    if (!m_testingDisplay || !m_context.PoleDisplay.State)
        return QStringLiteral("Disconnected");
    switch (m_context.PoleDisplay.State()) {
    case dsStarting:
        return QStringLiteral("Connecting to ") + m_testPort;
    case dsOnline:
        return QStringLiteral("Connected to ") + m_testPort;
    case dsOffline:
        return m_testPort + QStringLiteral(" offline (retrying)");
    case dsStopped:
    case dsIdle:
        break;
    }
    return QStringLiteral("Disconnected");
}

void TPOSSettingsController::refreshDisplayTest()
{
    setDisplayStatus(stateText());
}

void TPOSSettingsController::Connect(const QString &port)
{
    // A second Connect during a test is ignored; Disconnect must come first.
    if (m_testingDisplay)
        return;
    const QString name = port.trimmed();
    if (name.isEmpty()) {
        setDisplayStatus(QStringLiteral("Select a COM port"));
        return;
    }
    // The port is set before Begin so the state text can name it once the test starts.
    m_testPort = name;
    if (!m_context.PoleDisplay.Begin || !m_context.PoleDisplay.Begin(name)) {
        // On failure the port is cleared and the state refreshed, then the failure text replaces
        // it.
        m_testPort.clear();
        refreshDisplayTest();
        setDisplayStatus(QStringLiteral("Could not test ") + name);
        return;
    }
    m_testingDisplay = true;
    // Polling starts only once Begin succeeded.
    m_displayStatusTimer->start();
    refreshDisplayTest();
}

void TPOSSettingsController::Hello()
{
    // Outside a test nothing is sent, and the status is only refreshed.
    if (m_testingDisplay && m_context.PoleDisplay.Show)
        m_context.PoleDisplay.Show(QStringLiteral("1st Line Hello"), QStringLiteral("2nd Line Hello"));
    refreshDisplayTest();
}

void TPOSSettingsController::Clear()
{
    // Two empty lines blank the display.
    if (m_testingDisplay && m_context.PoleDisplay.Show)
        m_context.PoleDisplay.Show(QString(), QString());
    refreshDisplayTest();
}

void TPOSSettingsController::Disconnect()
{
    if (m_testingDisplay && m_context.PoleDisplay.End)
        m_context.PoleDisplay.End();
    // Calling this with no test running only stops the timer and refreshes the status.
    m_testingDisplay = false;
    m_displayStatusTimer->stop();
    refreshDisplayTest();
}

// ---- The slideshow -----------------------------------------------------------------------------------

TSecondScreenValidationResult TPOSSettingsController::CheckImages(const QString &folder, int intervalSeconds)
{
    TSecondScreenValidationResult result;
    // Without a slideshow a default result comes back and the shown status stays as it was.
    if (!m_context.SecondScreen)
        return result;
    result = m_context.SecondScreen->Validate(folder, intervalSeconds);
    m_imagesStatus = result.StatusSummary;
    m_imagesReport = result.DetailedReport;
    Q_EMIT imagesStatusChanged();
    return result;
}

void TPOSSettingsController::Validate(const QString &folder, int intervalSeconds)
{
    const TSecondScreenValidationResult result = CheckImages(folder, intervalSeconds);
    // The detailed report is shown as information even when validation found problems.
    m_controllerPorts.tell(result.DetailedReport, TMessageKind::Information);
}

// ---- Test and Apply ----------------------------------------------------------------------------------

bool TPOSSettingsController::TestReceipt()
{
    TReportRenderer report;
    if (!report.load(ReportTemplates::TemplatePath(QStringLiteral("en"), TestReceiptTemplate))) {
        m_controllerPorts.tell(report.errorString(), TMessageKind::Error);
        return false;
    }
    if (!m_context.ReceiptLogo.isNull())
        report.setPicture(u"img_Logo", m_context.ReceiptLogo);
    if (!report.prepare()) {
        m_controllerPorts.tell(report.errors().join(QLatin1Char('\n')), TMessageKind::Error);
        return false;
    }
    // The test is for the printer the system prints on by default, whatever this station has chosen.
    TReportOutputRequest request;
    // The default printer, print dialog and preview are requested together.
    request.UseDefaultPrinter = true;
    request.ShowPrintDialog = true;
    request.Preview = true;
    request.DocumentName = QStringLiteral("Test Receipt");
    TReportOutputService service(m_context.Spooler);
    const TReportOutputResult result = service.output(report.prepared(), request);
    // Only an explicit failure is reported; any other result that is not done returns false
    // without a message.
    if (result.status == TReportOutputResult::Status::Failed) {
        m_controllerPorts.tell(result.Desc, TMessageKind::Error);
        return false;
    }
    return result.isDone();
}

bool TPOSSettingsController::Apply(const TPOSSettingsValues &values)
{
    const std::unique_ptr<TSettingsTree> tree = openTree(m_context.SettingsFileName);
    // The same error text is reused by each write, so each failure line takes the text of the
    // write that just failed.
    QStringList failures;
    QString error;
    // Without a chosen cash box the stored one stays as it is.
    if (values.CashboxAccountId > 0) {
        if (tree->set(TSetting::Cashbox_Account_ID, QString::number(values.CashboxAccountId), &error))
            m_values.CashboxAccountId = values.CashboxAccountId;
        else
            failures << QStringLiteral("Cash box: ") + error;
    }
    if (tree->set(TSetting::This_Station_Printer, values.ThisStationPrinter.trimmed(), &error))
        m_values.ThisStationPrinter = values.ThisStationPrinter.trimmed();
    else
        failures << QStringLiteral("Printer: ") + error;
    // The flag and the port form one group: if setting the flag fails the port is not written, and
    // m_values changes only when both were stored.
    if (tree->set(TSetting::Use2LinesDisplay, values.Use2LinesDisplay ? 1 : 0, &error) &&
        tree->set(TSetting::ComPort, values.ComPort.trimmed(), &error)) {
        m_values.Use2LinesDisplay = values.Use2LinesDisplay;
        m_values.ComPort = values.ComPort.trimmed();
    } else {
        failures << QStringLiteral("2 Lines Display: ") + error;
    }
    if (m_context.SecondScreen) {
        // Clamped the same way as in Load, so the stored interval stays within the form's range.
        const int seconds = std::clamp(values.IntervalSeconds, MinInterval, MaxInterval);
        if (m_context.SecondScreen->SaveSettingsToRegistry(values.UseImagesDisplay, values.ImagesFolder, seconds,
                                                           &error)) {
            m_values.UseImagesDisplay = values.UseImagesDisplay;
            // The folder is read back from the slideshow rather than taken from the input, so
            // m_values holds the folder it actually kept.
            m_values.ImagesFolder = m_context.SecondScreen->ImagesFolder();
            m_values.IntervalSeconds = seconds;
        } else {
            failures << QStringLiteral("Images Display: ") + error;
        }
        // The slideshow follows its settings at once, as far as they were kept.
        m_context.SecondScreen->StartOrRefresh();
    }
    if (!failures.isEmpty()) {
        qCWarning(lcPosSettings).noquote() << "settings not written:" << failures.join(QStringLiteral("; "));
        // All failed groups are listed in one message; groups that were stored stay stored even
        // though Apply returns false.
        m_controllerPorts.tell(CouldNotSaveText + QLatin1Char('\n') + failures.join(QLatin1Char('\n')),
                               TMessageKind::Error);
        return false;
    }
    return true;
}
