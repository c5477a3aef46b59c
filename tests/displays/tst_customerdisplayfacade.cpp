/*
 * Drives TCustomerDisplayFacade against a pseudo-terminal pair whose far end the test reads,
 * comparing the exact bytes of each call with frames built by DisplayFixtures.
 * ApplyCustomerDisplayPort switches the display on or off for a port, and CustomerDisplayState
 * moves through dsIdle, dsOnline, dsOffline and dsStopped as the port opens, drops or is closed.
 * Tests wait for a state with QTRY, which keeps the event loop running, before they write. The
 * settings test path works apart from the on/off switch. Once CloseCustomerDisplay reports true,
 * no call sends anything. The last test checks that the facade holds one second screen helper
 * bound to the given settings file.
 */
#include "DisplayFixtures.h"
#include "core/RegistrySettingsUnit.h"
#include "displays/CustomerDisplayFacade.h"
#include "support/PtyPair.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace DisplayFixtures;

class tst_CustomerDisplayFacade : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void idleWithoutDisplay();
    void welcomeAndOrderLines();
    void switchedOffClearsPort();
    void nothingSentAfterClose();
    void settingsTest();
    void secondScreenOfTheStation();
};

void tst_CustomerDisplayFacade::idleWithoutDisplay()
{
    TCustomerDisplayFacade facade(fastOptions());
    QCOMPARE(facade.CustomerDisplayState(), dsIdle);
    // Switched off, then switched on with a port of only blanks: neither makes a display object,
    // so the welcome is dropped and the state stays dsIdle.
    facade.ApplyCustomerDisplayPort(false, QStringLiteral("/dev/ttyS0"));
    facade.ApplyCustomerDisplayPort(true, QStringLiteral("   "));
    facade.WriteWelcome(QStringLiteral("Nile Garden"));
    QCOMPARE(facade.CustomerDisplayState(), dsIdle);
    // No display object was made, so there is nothing to wait for at close.
    QVERIFY(facade.CloseCustomerDisplay());
    // After close, the test path is refused even with a usable port name and even though no
    // display was ever opened.
    QVERIFY(!facade.BeginCustomerDisplayTest(QStringLiteral("/dev/ttyS0")));
    QCOMPARE(facade.CustomerDisplayState(), dsIdle);
}

void tst_CustomerDisplayFacade::welcomeAndOrderLines()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    TCustomerDisplayFacade facade(fastOptions());
    // The port path is padded with spaces, and the state still reaches dsOnline, so the facade
    // trims it.
    facade.ApplyCustomerDisplayPort(true, QStringLiteral(" %1 ").arg(pty.devicePath()));
    QTRY_COMPARE(facade.CustomerDisplayState(), dsOnline);

    facade.WriteWelcome(QStringLiteral("Nile Garden"));
    PELVORO_COMPARE_RECEIVED(pty, frame("Welcome To", "Nile Garden"));
    // The Arabic text goes out through the windows-1256 code page set in fastOptions, so the
    // device gets single-byte codes rather than UTF-8.
    facade.WriteWelcome(QString::fromUtf8("مطعم النيل"));
    PELVORO_COMPARE_RECEIVED(pty, frame("Welcome To", "\xE3\xD8\xDA\xE3 \xC7\xE1\xE4\xED\xE1"));
    facade.ShowCustomerDisplay(QStringLiteral("O. Number: 1042"), QStringLiteral("O. Value: 1,234.50"));
    PELVORO_COMPARE_RECEIVED(pty, frame("O. Number: 1042", "O. Value: 1,234.50"));

    // The settings are read again at every connect: the same port changes nothing.
    facade.ApplyCustomerDisplayPort(true, pty.devicePath());
    // Nothing arrives within 300 ms, so re-applying the port in use caused no reconnect or redraw.
    QCOMPARE(pty.readAll(300), QByteArray());
}

void tst_CustomerDisplayFacade::switchedOffClearsPort()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    TCustomerDisplayFacade facade(fastOptions());
    facade.ApplyCustomerDisplayPort(true, pty.devicePath());
    QTRY_COMPARE(facade.CustomerDisplayState(), dsOnline);
    facade.WriteWelcome(QStringLiteral("Nile Garden"));
    PELVORO_COMPARE_RECEIVED(pty, frame("Welcome To", "Nile Garden"));

    // Switching off goes back to dsIdle, and UseCustomerDisplay then reports false.
    facade.ApplyCustomerDisplayPort(false, pty.devicePath());
    QTRY_COMPARE(facade.CustomerDisplayState(), dsIdle);
    QVERIFY(!facade.UseCustomerDisplay());
    facade.WriteWelcome(QStringLiteral("Cedar House"));
    // Text written while switched off is not sent.
    QCOMPARE(pty.readAll(300), QByteArray());

    // Switched on again, the display gets the last lines it was given while in use.
    facade.ApplyCustomerDisplayPort(true, pty.devicePath());
    QTRY_COMPARE(facade.CustomerDisplayState(), dsOnline);
    // The resent lines are "Nile Garden", not "Cedar House", so the welcome written while off was
    // not kept either.
    PELVORO_COMPARE_RECEIVED(pty, frame("Welcome To", "Nile Garden"));
}

void tst_CustomerDisplayFacade::nothingSentAfterClose()
{
    // The second pair checks that after close no new port is opened.
    PtyPair pty, other;
    REQUIRE_PTY(pty);
    REQUIRE_PTY(other);
    TCustomerDisplayFacade facade(fastOptions());
    facade.ApplyCustomerDisplayPort(true, pty.devicePath());
    QTRY_COMPARE(facade.CustomerDisplayState(), dsOnline);

    // The main window asks until the display has stopped, as its close timer does.
    QTRY_VERIFY_WITH_TIMEOUT(facade.CloseCustomerDisplay(), 20000);
    // After close the state is dsStopped, and each call below must leave it there.
    QCOMPARE(facade.CustomerDisplayState(), dsStopped);

    facade.WriteWelcome(QStringLiteral("Nile Garden"));
    facade.ShowCustomerDisplay(QStringLiteral("O. Number: 1"), QStringLiteral("O. Value: 1.00"));
    QVERIFY(!facade.BeginCustomerDisplayTest(other.devicePath()));
    facade.ShowCustomerDisplayTest(QStringLiteral("1st Line Hello"), QStringLiteral("2nd Line Hello"));
    facade.ApplyCustomerDisplayPort(true, other.devicePath());
    // Neither end receives anything, not even the port given to ApplyCustomerDisplayPort after
    // close.
    QCOMPARE(pty.readAll(300), QByteArray());
    QCOMPARE(other.readAll(100), QByteArray());
    QCOMPARE(facade.CustomerDisplayState(), dsStopped);
    // Closing a stopped facade again still reports true.
    QVERIFY(facade.CloseCustomerDisplay());
}

void tst_CustomerDisplayFacade::settingsTest()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    // The test works also on a station whose display is switched off.
    TCustomerDisplayFacade facade(fastOptions());
    // A blank port is refused before any display is made.
    QVERIFY(!facade.BeginCustomerDisplayTest(QStringLiteral("  ")));
    QCOMPARE(facade.CustomerDisplayState(), dsIdle);

    QVERIFY(facade.BeginCustomerDisplayTest(pty.devicePath()));
    QTRY_COMPARE(facade.CustomerDisplayState(), dsOnline);
    facade.ShowCustomerDisplayTest(QStringLiteral("1st Line Hello"), QStringLiteral("2nd Line Hello"));
    PELVORO_COMPARE_RECEIVED(pty, frame("1st Line Hello", "2nd Line Hello"));
    // With both lines empty, only the frame's leading byte is sent, the same as frame() with two
    // empty lines.
    facade.ShowCustomerDisplayTest(QString(), QString());
    PELVORO_COMPARE_RECEIVED(pty, QByteArray("\x0C"));

    // Losing the device end takes the facade to dsOffline, and plugging it back brings dsOnline.
    pty.unplug();
    QTRY_COMPARE(facade.CustomerDisplayState(), dsOffline);
    QVERIFY(pty.plug());
    QTRY_COMPARE(facade.CustomerDisplayState(), dsOnline);
    // On reconnect the last test frame is sent again, here the empty one.
    PELVORO_COMPARE_RECEIVED(pty, QByteArray("\x0C"));

    // Ending the test returns to dsIdle and sends nothing more.
    facade.EndCustomerDisplayTest();
    QTRY_COMPARE(facade.CustomerDisplayState(), dsIdle);
    QCOMPARE(pty.readAll(300), QByteArray());
}

void tst_CustomerDisplayFacade::secondScreenOfTheStation()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("station.ini"));
    {
        // The tree lives in its own scope, so it is destroyed before the facade reads the file.
        TSettingsTree tree(file);
        QVERIFY(tree.set(TSetting::UseImagesDisplay, 1));
        QVERIFY(tree.set(TSetting::ImagesFolder, QStringLiteral("/srv/slides")));
    }
    TSecondScreenHelper *helper = nullptr;
    {
        // The settings file path is passed as the second constructor argument.
        TCustomerDisplayFacade facade(fastOptions(), file);
        // SecondScreen returns the same helper object on every call.
        helper = &facade.SecondScreen();
        QCOMPARE(&facade.SecondScreen(), helper);
        // The station's own settings file.
        helper->LoadSettingsFromRegistry();
        QVERIFY(helper->UseImagesDisplay());
        // The helper normalizes the folder with a trailing slash.
        QCOMPARE(helper->ImagesFolder(), QStringLiteral("/srv/slides/"));
        // Without a GUI there is no monitor: nothing shows, nothing fails.
        QVERIFY(!helper->StartOrRefresh());
        QVERIFY(!helper->Window());
    }
}

QTEST_GUILESS_MAIN(tst_CustomerDisplayFacade)
#include "tst_customerdisplayfacade.moc"
