/*
 * Owns the pole display object and the second-screen controller and creates each only on first
 * need. Port settings, lines and test calls all pass through the m_displayShuttingDown guard, so
 * nothing reaches the display once CloseCustomerDisplay has been called. Callers poll
 * CloseCustomerDisplay until it reports the display stopped.
 */
#include "displays/CustomerDisplayFacade.h"

TCustomerDisplayFacade::TCustomerDisplayFacade(const TTwoLineDisplayHelper::Options &options,
                                               const QString &settingsFileName,
                                               TSecondScreenOptions secondScreenOptions)
    : m_options(options), m_settingsFileName(settingsFileName), m_secondScreenOptions(std::move(secondScreenOptions))
{}

TCustomerDisplayFacade::~TCustomerDisplayFacade()
{
    // Only a second screen that was created is shut down.
    if (m_secondScreen)
        m_secondScreen->Shutdown();
}

TSecondScreenHelper &TCustomerDisplayFacade::SecondScreen()
{
    if (!m_secondScreen)
        m_secondScreen = std::make_unique<TSecondScreenHelper>(m_settingsFileName, m_secondScreenOptions);
    return *m_secondScreen;
}

// Construction may throw; the error is logged, the call returns false, and the next call tries
// again.
bool TCustomerDisplayFacade::ensureDisplay()
{
    if (m_customerDisplay)
        return true;
    try {
        m_customerDisplay = std::make_unique<TTwoLineDisplayHelper>(QString(), m_options);
    } catch (const std::exception &e) {
        qCWarning(lcPoleDisplay) << "Could not create the display:" << e.what();
    }
    return m_customerDisplay != nullptr;
}

void TCustomerDisplayFacade::ApplyCustomerDisplayPort(bool useCustomerDisplay, const QString &comPort)
{
    // The settings are recorded even during shutdown, so UseCustomerDisplay and ComPort still
    // report what was last read.
    m_useCustomerDisplay = useCustomerDisplay;
    m_comPort = comPort;
    if (m_displayShuttingDown)
        return;
    const QString port = comPort.trimmed();
    if (useCustomerDisplay && !port.isEmpty()) {
        if (ensureDisplay())
            m_customerDisplay->ConfigurePort(port);
    } else if (m_customerDisplay) {
        // Switched off or given a blank port, an existing display is handed an empty port; none is
        // created just to be told that.
        m_customerDisplay->ConfigurePort(QString());
    }
}

void TCustomerDisplayFacade::ShowCustomerDisplay(const QString &Upper, const QString &Lower)
{
    // Lines are dropped without notice when the display is off, shutting down or never created.
    if (m_useCustomerDisplay && !m_displayShuttingDown && m_customerDisplay)
        m_customerDisplay->ShowLines(Upper, Lower);
}

void TCustomerDisplayFacade::WriteWelcome(const QString &restaurantName)
{
    ShowCustomerDisplay(QStringLiteral("Welcome To"), restaurantName);
}

bool TCustomerDisplayFacade::CloseCustomerDisplay()
{
    // Only the first call requests the stop; later calls just report the state. With no display
    // object the answer is true at once.
    if (!m_displayShuttingDown) {
        m_displayShuttingDown = true;
        if (m_customerDisplay)
            m_customerDisplay->RequestStop();
    }
    return !m_customerDisplay || m_customerDisplay->State() == dsStopped;
}

bool TCustomerDisplayFacade::BeginCustomerDisplayTest(const QString &PortName)
{
    // A test needs only a non-blank port, not the display to be switched on, and it creates the
    // display object when missing.
    if (m_displayShuttingDown || PortName.trimmed().isEmpty() || !ensureDisplay())
        return false;
    m_customerDisplay->BeginTest(PortName);
    return true;
}

void TCustomerDisplayFacade::ShowCustomerDisplayTest(const QString &Upper, const QString &Lower)
{
    if (m_customerDisplay && !m_displayShuttingDown)
        m_customerDisplay->ShowTestLines(Upper, Lower);
}

void TCustomerDisplayFacade::EndCustomerDisplayTest()
{
    if (m_customerDisplay && !m_displayShuttingDown)
        m_customerDisplay->EndTest();
}

TTwoLineDisplayState TCustomerDisplayFacade::CustomerDisplayState() const
{
    // Reports dsIdle when no display object exists.
    return m_customerDisplay ? m_customerDisplay->State() : dsIdle;
}
