#include "displays/CustomerDisplayFacade.h"

TCustomerDisplayFacade::TCustomerDisplayFacade(const TTwoLineDisplayHelper::Options &options) : m_options(options) {}

TCustomerDisplayFacade::~TCustomerDisplayFacade() = default;

bool TCustomerDisplayFacade::ensureDisplay()
{
    if (FCustomerDisplay)
        return true;
    try {
        FCustomerDisplay = std::make_unique<TTwoLineDisplayHelper>(QString(), m_options);
    } catch (const std::exception &e) {
        qCWarning(lcPoleDisplay) << "Could not create the display:" << e.what();
    }
    return FCustomerDisplay != nullptr;
}

void TCustomerDisplayFacade::ApplyCustomerDisplayPort(bool useCustomerDisplay, const QString &comPort)
{
    m_useCustomerDisplay = useCustomerDisplay;
    m_comPort = comPort;
    if (FDisplayShuttingDown)
        return;
    const QString port = comPort.trimmed();
    if (useCustomerDisplay && !port.isEmpty()) {
        if (ensureDisplay())
            FCustomerDisplay->ConfigurePort(port);
    } else if (FCustomerDisplay) {
        FCustomerDisplay->ConfigurePort(QString());
    }
}

void TCustomerDisplayFacade::ShowCustomerDisplay(const QString &Upper, const QString &Lower)
{
    if (m_useCustomerDisplay && !FDisplayShuttingDown && FCustomerDisplay)
        FCustomerDisplay->ShowLines(Upper, Lower);
}

void TCustomerDisplayFacade::WriteWelcome(const QString &restaurantName)
{
    ShowCustomerDisplay(QStringLiteral("Welcome To"), restaurantName);
}

bool TCustomerDisplayFacade::CloseCustomerDisplay()
{
    if (!FDisplayShuttingDown) {
        FDisplayShuttingDown = true;
        if (FCustomerDisplay)
            FCustomerDisplay->RequestStop();
    }
    return !FCustomerDisplay || FCustomerDisplay->State() == dsStopped;
}

bool TCustomerDisplayFacade::BeginCustomerDisplayTest(const QString &PortName)
{
    if (FDisplayShuttingDown || PortName.trimmed().isEmpty() || !ensureDisplay())
        return false;
    FCustomerDisplay->BeginTest(PortName);
    return true;
}

void TCustomerDisplayFacade::ShowCustomerDisplayTest(const QString &Upper, const QString &Lower)
{
    if (FCustomerDisplay && !FDisplayShuttingDown)
        FCustomerDisplay->ShowTestLines(Upper, Lower);
}

void TCustomerDisplayFacade::EndCustomerDisplayTest()
{
    if (FCustomerDisplay && !FDisplayShuttingDown)
        FCustomerDisplay->EndTest();
}

TTwoLineDisplayState TCustomerDisplayFacade::CustomerDisplayState() const
{
    return FCustomerDisplay ? FCustomerDisplay->State() : dsIdle;
}
