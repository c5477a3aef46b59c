// The customer display facade: the pole display and the second screen as the rest of the terminal sees them.
#pragma once

#include "displays/SecondScreenHelperUnit.h"
#include "displays/TwoLineDisplaySerialDataUnit.h"

#include <QString>
#include <memory>

// The customer displays as the rest of the terminal sees them. The pole display: callers hand over lines
// and never learn about the display's thread; the display object is created on first need, and once the
// shutdown was requested nothing is sent any more. The second screen: its controller, created on first
// use with the station's settings file. For the main thread only.
class TCustomerDisplayFacade
{
public:
    explicit TCustomerDisplayFacade(const TTwoLineDisplayHelper::Options &options = TTwoLineDisplayHelper::Options(),
                                    const QString &settingsFileName = QString(),
                                    TSecondScreenOptions secondScreenOptions = {});
    // Frees the display object (its worker leaves at once) and shuts the second screen down.
    ~TCustomerDisplayFacade();

    TCustomerDisplayFacade(const TCustomerDisplayFacade &) = delete;
    TCustomerDisplayFacade &operator=(const TCustomerDisplayFacade &) = delete;

    // The station's "Two Lines Display" settings, after every read of them: switched on with a port, the
    // display object is created when missing and uses that port; otherwise an existing one loses its port.
    void ApplyCustomerDisplayPort(bool useCustomerDisplay, const QString &comPort);

    void ShowCustomerDisplay(const QString &Upper, const QString &Lower);
    void WriteWelcome(const QString &restaurantName);
    // Asks the display to stop (first call) and says whether it has stopped; the caller asks again until true.
    bool CloseCustomerDisplay();

    // The station settings form's live test of a port. False when the test could not start.
    bool BeginCustomerDisplayTest(const QString &PortName);
    void ShowCustomerDisplayTest(const QString &Upper, const QString &Lower);
    void EndCustomerDisplayTest();

    TTwoLineDisplayState CustomerDisplayState() const;

    bool UseCustomerDisplay() const { return m_useCustomerDisplay; }
    QString ComPort() const { return m_comPort; }

    // The second screen's controller (created on first use).
    TSecondScreenHelper &SecondScreen();

private:
    bool ensureDisplay();

    const TTwoLineDisplayHelper::Options m_options;
    std::unique_ptr<TTwoLineDisplayHelper> m_customerDisplay;
    bool m_displayShuttingDown = false;
    bool m_useCustomerDisplay = false;
    QString m_comPort;
    const QString m_settingsFileName;
    const TSecondScreenOptions m_secondScreenOptions;
    std::unique_ptr<TSecondScreenHelper> m_secondScreen;
};
