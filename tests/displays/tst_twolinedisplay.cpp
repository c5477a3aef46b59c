/*
 * Exercises TTwoLineDisplayHelper against pseudo-terminal pairs: the helper writes to the device
 * end, and the test reads back what arrived. Table tests pin down which code page a locale selects
 * and the exact bytes of a frame. The other tests drive the helper among dsIdle, dsOnline,
 * dsOffline and dsStopped by unplugging and replugging the terminal, changing or blanking the
 * port, blocking writes, running a test session and stopping. Throughout, the helper keeps only
 * the latest normal lines and sends them again whenever a port comes online, while a test session
 * sends its own lines to its own port.
 */
#include "DisplayFixtures.h"
#include "displays/TwoLineDisplaySerialDataUnit.h"
#include "support/PtyPair.h"

#include <QtTest>

// Registers the state type with Qt's meta-type system so its values can be held in a QVariant.
Q_DECLARE_METATYPE(TTwoLineDisplayState)

using namespace DisplayFixtures;

namespace {

// A device path expected not to exist, used to force a failed open and so the dsOffline state.
const QString missingPort = QStringLiteral("/dev/pelvoro-no-such-display");

} // namespace

class tst_TwoLineDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void codePageForLocale_data();
    void codePageForLocale();
    void wireBytes_data();
    void wireBytes();
    void portSettings();
    void onlyLatestLinesAfterReconnect();
    void unplugGoesOfflineAndRecovers();
    void blockedWriteTimesOut();
    void states();
    void portChangeDuringPauseIsTriedAtOnce();
    void configureSamePortDoesNothing();
    void testMode();
    void endTestWithoutNormalLinesClears();
    void stopEndsBlockedWrite();
};

// Only the language part of the locale decides the result: suffixes such as ".UTF-8" and "@euro"
// and the country make no difference, so ar_SA and ar_EG both give windows-1256, and "C" and the
// empty locale both fall back to windows-1252.
void tst_TwoLineDisplay::codePageForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("Arabic") << "ar_SA.UTF-8" << QByteArray("windows-1256");
    QTest::newRow("Arabic of Egypt") << "ar_EG" << QByteArray("windows-1256");
    QTest::newRow("Persian") << "fa_IR.UTF-8" << QByteArray("windows-1256");
    QTest::newRow("English") << "en_US.UTF-8" << QByteArray("windows-1252");
    QTest::newRow("French") << "fr_FR@euro" << QByteArray("windows-1252");
    QTest::newRow("C locale") << "C" << QByteArray("windows-1252");
    QTest::newRow("unset") << "" << QByteArray("windows-1252");
    QTest::newRow("Russian") << "ru_RU.UTF-8" << QByteArray("windows-1251");
    QTest::newRow("Turkish") << "tr_TR" << QByteArray("windows-1254");
    QTest::newRow("Hebrew") << "he_IL" << QByteArray("windows-1255");
    QTest::newRow("Polish") << "pl_PL" << QByteArray("windows-1250");
}

void tst_TwoLineDisplay::codePageForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, codePage);
    QCOMPARE(DisplayCodePage::ansiCodePageForLocale(locale), codePage);
}

// The literal rows show the frame layout: a 0x0C clear byte, then ESC 'Q' 'A' and the upper text
// with a carriage return, then ESC 'Q' 'B' and the lower text. An empty line is left out, so two
// empty lines send only the clear byte, while a single space still counts as text.
void tst_TwoLineDisplay::wireBytes_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("order") << QByteArray("windows-1252") << "O. Number: 12"
                           << "O. Value: 1,234.50" << frame("O. Number: 12", "O. Value: 1,234.50");
    QTest::newRow("welcome") << QByteArray("windows-1252") << "Welcome To"
                             << "Nile Garden" << frame("Welcome To", "Nile Garden");
    QTest::newRow("both empty: clear only") << QByteArray("windows-1252") << ""
                                            << "" << QByteArray("\x0C");
    QTest::newRow("upper only") << QByteArray("windows-1252") << "1st Line Hello"
                                << "" << QByteArray("\x0C\x1BQA1st Line Hello\r");
    QTest::newRow("lower only") << QByteArray("windows-1252") << ""
                                << "x" << QByteArray("\x0C\x1BQBx\r");
    QTest::newRow("blanks are text") << QByteArray("windows-1252") << " "
                                     << "" << QByteArray("\x0C\x1BQA \r");
    const QString longLine = QStringLiteral("O. Value: 1,234,567,890.125 and a long remark");
    // No truncation to the display width: all 45 characters go out.
    QTest::newRow("over-long line is sent whole")
        << QByteArray("windows-1252") << longLine << "" << frame(longLine.toLatin1(), "");
    QTest::newRow("latin accents") << QByteArray("windows-1252") << QString::fromUtf8("Café Noël") << ""
                                   << frame("Caf\xE9 No\xEBl", "");
    QTest::newRow("Arabic in the Arabic code page")
        << QByteArray("windows-1256") << "Welcome To" << QString::fromUtf8("مطعم النيل")
        << frame("Welcome To", "\xE3\xD8\xDA\xE3 \xC7\xE1\xE4\xED\xE1");
    QTest::newRow("Arabic a western code page cannot show")
        << QByteArray("windows-1252") << QString::fromUtf8("مطعم 7") << "" << frame("???? 7", "");
    // The emoji takes two UTF-16 units in the QString but still yields a single '?', so "ā 😀"
    // becomes "? ?".
    QTest::newRow("characters outside the code page")
        << QByteArray("windows-1256") << QString::fromUtf8("ā 😀") << "" << frame("? ?", "");
    // Every control character becomes a space: in "Nile\r\x1BQBX\x0C" the CR, ESC and form feed
    // give "Nile  QBX ", and the tab and DEL in "a\tb\x7F" give "a b ", so no line text can inject
    // a display command.
    QTest::newRow("control characters cannot reach the device")
        << QByteArray("windows-1252") << QString::fromUtf8("Nile\r\x1BQBX\x0C") << QString::fromUtf8("a\tb\x7F")
        << frame("Nile  QBX ", "a b ");
}

void tst_TwoLineDisplay::wireBytes()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(QByteArray, bytes);

    PtyPair pty;
    REQUIRE_PTY(pty);
    TTwoLineDisplayHelper::Options options = fastOptions();
    options.codePage = codePage;
    TTwoLineDisplayHelper display(pty.devicePath(), options);
    QTRY_COMPARE(display.State(), dsOnline);
    // The frame is built from the code page in the options, so the same lines can produce
    // different bytes from row to row.
    display.ShowLines(upper, lower);
    // The whole frame, however late a loaded machine lets it arrive, and nothing after it.
    QCOMPARE(pty.readBytes(bytes.size()).toHex(' '), bytes.toHex(' '));
    // The short wait for more bytes catches a frame that is sent twice or has trailing bytes.
    QCOMPARE(pty.readAll(150), QByteArray());
}

void tst_TwoLineDisplay::portSettings()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    // Stop bits and parity are the port's own; speed and word size are the display's. (A pseudo-terminal
    // always keeps 8 bits without parity, so only the stop bits and the parity kind can show it here.)
    termios before{};
    QVERIFY(pty.slaveSettings(&before));
    // Odd parity, two stop bits, 38400 baud and output newline translation are set beforehand, so
    // the test can tell which settings the helper overrides and which it leaves alone.
    before.c_cflag |= PARODD | CSTOPB;
    QVERIFY(::cfsetspeed(&before, B38400) == 0);
    before.c_oflag |= OPOST | ONLCR;
    QVERIFY(pty.setSlaveSettings(before));

    TTwoLineDisplayHelper display(pty.devicePath(), fastOptions());
    QTRY_COMPARE(display.State(), dsOnline);
    // The embedded newline arrives as a space, and with OPOST cleared the terminal adds no CR to
    // the output.
    display.ShowLines("a\nb", "");
    PELVORO_COMPARE_RECEIVED(pty, frame("a b", ""));

    termios after{};
    QVERIFY(pty.slaveSettings(&after));
    // The helper forces 9600 baud in both directions and 8-bit characters in raw mode, but the
    // parity and stop-bit flags set earlier survive.
    QCOMPARE(::cfgetospeed(&after), speed_t(B9600));
    QCOMPARE(::cfgetispeed(&after), speed_t(B9600));
    QCOMPARE(after.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(after.c_cflag & (PARODD | CSTOPB), tcflag_t(PARODD | CSTOPB));
    QCOMPARE(after.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(after.c_lflag & (ICANON | ECHO), tcflag_t(0));
}

void tst_TwoLineDisplay::onlyLatestLinesAfterReconnect()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    // The helper starts with no device, so every ShowLines call while offline can only be stored.
    pty.unplug();
    TTwoLineDisplayHelper display(pty.devicePath(), fastOptions());
    QTRY_COMPARE(display.State(), dsOffline);
    for (int i = 1; i <= 5; ++i)
        display.ShowLines(QStringLiteral("O. Number: %1").arg(i), QStringLiteral("O. Value: %1.00").arg(i));
    QVERIFY(pty.plug());
    QTRY_COMPARE(display.State(), dsOnline);
    // Of the five pairs, only the last one is sent after the device comes back; the earlier four
    // are overwritten, not queued.
    PELVORO_COMPARE_RECEIVED(pty, frame("O. Number: 5", "O. Value: 5.00"));
}

void tst_TwoLineDisplay::unplugGoesOfflineAndRecovers()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    // The station's own timing: a new attempt two seconds after each failure.
    TTwoLineDisplayHelper::Options options;
    options.codePage = "windows-1252";
    TTwoLineDisplayHelper display(pty.devicePath(), options);
    QTRY_COMPARE(display.State(), dsOnline);
    display.ShowLines("O. Number: 7", "O. Value: 12.50");
    PELVORO_COMPARE_RECEIVED(pty, frame("O. Number: 7", "O. Value: 12.50"));

    pty.unplug();
    QTRY_COMPARE(display.State(), dsOffline);
    display.ShowLines("O. Number: 8", "O. Value: 3.00");
    QVERIFY(pty.plug());
    QTRY_COMPARE_WITH_TIMEOUT(display.State(), dsOnline, 8000);
    PELVORO_COMPARE_RECEIVED(pty, frame("O. Number: 8", "O. Value: 3.00"));

    // Nothing new to show: a reconnected display still gets the latest lines again.
    pty.unplug();
    QTRY_COMPARE(display.State(), dsOffline);
    QVERIFY(pty.plug());
    QTRY_COMPARE_WITH_TIMEOUT(display.State(), dsOnline, 8000);
    // The second reconnect has had no ShowLines call since the last one, yet the stored lines are
    // sent again.
    PELVORO_COMPARE_RECEIVED(pty, frame("O. Number: 8", "O. Value: 3.00"));
}

void tst_TwoLineDisplay::blockedWriteTimesOut()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    TTwoLineDisplayHelper::Options options = fastOptions();
    // A short write timeout lets a stalled write turn into dsOffline quickly.
    options.writeTimeoutMs = 300;
    TTwoLineDisplayHelper display(pty.devicePath(), options);
    QTRY_COMPARE(display.State(), dsOnline);
    // Far more than the terminal holds while the device takes nothing.
    display.ShowLines(QString(1 << 20, u'x'), QString());
    QTRY_COMPARE(display.State(), dsOffline);

    display.ShowLines("O. Number: 9", "O. Value: 1.00");
    // Earlier bytes from the timed-out write may still be waiting in the terminal, so the test
    // reads until the new frame appears and checks only that the data ends with it.
    const QByteArray received = pty.readUntil(frame("O. Number: 9", "O. Value: 1.00"), 60000);
    QVERIFY(received.endsWith(frame("O. Number: 9", "O. Value: 1.00")));
    QCOMPARE(display.State(), dsOnline);
}

void tst_TwoLineDisplay::states()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    // An empty port gives dsIdle without any attempt to open a device.
    TTwoLineDisplayHelper display(QString(), fastOptions());
    QCOMPARE(display.State(), dsIdle);
    display.ShowLines("Welcome To", "Nile Garden"); // no port yet: only remembered

    display.ConfigurePort(pty.devicePath());
    QTRY_COMPARE(display.State(), dsOnline);
    PELVORO_COMPARE_RECEIVED(pty, frame("Welcome To", "Nile Garden"));

    // A port made only of blanks is trimmed to nothing and counts as no port, which brings the
    // helper back to dsIdle and stops further sends.
    display.ConfigurePort(QStringLiteral("  "));
    QTRY_COMPARE(display.State(), dsIdle);
    display.ShowLines("O. Number: 1", "O. Value: 1.00");
    QCOMPARE(pty.readAll(300), QByteArray());

    display.ConfigurePort(missingPort);
    QTRY_COMPARE(display.State(), dsOffline);

    // Once stopped, the helper ignores later ConfigurePort and ShowLines calls: nothing is sent
    // and the state stays dsStopped.
    display.RequestStop();
    QTRY_COMPARE(display.State(), dsStopped);
    display.ConfigurePort(pty.devicePath());
    display.ShowLines("O. Number: 2", "O. Value: 2.00");
    QCOMPARE(pty.readAll(300), QByteArray());
    QCOMPARE(display.State(), dsStopped);
}

void tst_TwoLineDisplay::portChangeDuringPauseIsTriedAtOnce()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    // Surrounding blanks are trimmed before the open is tried. After the failure, ConfigurePort
    // must try the new port at once instead of waiting for the pause given to fastOptions to end.
    TTwoLineDisplayHelper display(QStringLiteral(" %1 ").arg(missingPort), fastOptions(600000));
    QTRY_COMPARE(display.State(), dsOffline);
    display.ShowLines("O. Number: 2", "O. Value: 9.00");
    display.ConfigurePort(pty.devicePath());
    QTRY_COMPARE(display.State(), dsOnline);
    PELVORO_COMPARE_RECEIVED(pty, frame("O. Number: 2", "O. Value: 9.00"));
}

void tst_TwoLineDisplay::configureSamePortDoesNothing()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    TTwoLineDisplayHelper display(pty.devicePath(), fastOptions());
    QTRY_COMPARE(display.State(), dsOnline);
    display.ShowLines("O. Number: 4", "O. Value: 4.00");
    PELVORO_COMPARE_RECEIVED(pty, frame("O. Number: 4", "O. Value: 4.00"));

    // The trimmed path matches the current port, so nothing is reopened and the stored lines are
    // not sent again.
    display.ConfigurePort(QStringLiteral(" %1 ").arg(pty.devicePath()));
    QCOMPARE(pty.readAll(300), QByteArray());
    QCOMPARE(display.State(), dsOnline);

    // Device names differ by letter case here: another name is another device.
    display.ConfigurePort(pty.devicePath().toUpper());
    QTRY_COMPARE(display.State(), dsOffline);
}

void tst_TwoLineDisplay::testMode()
{
    PtyPair station, tested, replacement;
    REQUIRE_PTY(station);
    REQUIRE_PTY(tested);
    REQUIRE_PTY(replacement);
    TTwoLineDisplayHelper display(station.devicePath(), fastOptions());
    QTRY_COMPARE(display.State(), dsOnline);
    display.ShowLines("O. Number: 1", "O. Value: 2.00");
    PELVORO_COMPARE_RECEIVED(station, frame("O. Number: 1", "O. Value: 2.00"));

    // During a test the helper writes to the tested port, which stays blank until test lines
    // arrive; normal lines are only stored.
    display.BeginTest(tested.devicePath());
    QTRY_COMPARE(display.State(), dsOnline);
    QCOMPARE(tested.readAll(300), QByteArray()); // blank until test lines come
    display.ShowLines("O. Number: 3", "O. Value: 4.00");
    QCOMPARE(tested.readAll(300), QByteArray());

    display.ShowTestLines("1st Line Hello", "2nd Line Hello");
    PELVORO_COMPARE_RECEIVED(tested, frame("1st Line Hello", "2nd Line Hello"));
    display.ShowTestLines(QString(), QString());
    // Empty test lines clear the tested display, just as empty normal lines would.
    PELVORO_COMPARE_RECEIVED(tested, QByteArray("\x0C"));

    display.ConfigurePort(replacement.devicePath()); // only remembered during the test
    QCOMPARE(replacement.readAll(300), QByteArray());
    QCOMPARE(display.State(), dsOnline);

    // Ending the test opens the replacement port remembered during the test, not the station port,
    // and shows the latest normal lines there.
    display.EndTest();
    QTRY_COMPARE(display.State(), dsOnline);
    PELVORO_COMPARE_RECEIVED(replacement, frame("O. Number: 3", "O. Value: 4.00"));
    QCOMPARE(station.readAll(100), QByteArray());

    // Once the test has ended, ShowTestLines is ignored on every port.
    display.ShowTestLines("1st Line Hello", "2nd Line Hello"); // no test runs any more
    QCOMPARE(replacement.readAll(300), QByteArray());
    QCOMPARE(tested.readAll(100), QByteArray());
}

void tst_TwoLineDisplay::endTestWithoutNormalLinesClears()
{
    PtyPair station, tested;
    REQUIRE_PTY(station);
    REQUIRE_PTY(tested);
    TTwoLineDisplayHelper display(station.devicePath(), fastOptions());
    // BeginTest with a blank port starts no test. The later EndTest then leaves the station
    // online, and with no lines stored nothing is written to it.
    display.BeginTest(QStringLiteral("  ")); // no port: no test
    display.EndTest();
    QTRY_COMPARE(display.State(), dsOnline);
    QCOMPARE(station.readAll(300), QByteArray());

    display.BeginTest(tested.devicePath());
    QTRY_COMPARE(display.State(), dsOnline);
    display.ShowTestLines("1st Line Hello", "2nd Line Hello");
    PELVORO_COMPARE_RECEIVED(tested, frame("1st Line Hello", "2nd Line Hello"));
    // No normal lines were ever shown, so ending the test sends only the clear byte, leaving the
    // station blank rather than showing the test lines.
    display.EndTest();
    QTRY_COMPARE(display.State(), dsOnline);
    PELVORO_COMPARE_RECEIVED(station, QByteArray("\x0C"));
}

void tst_TwoLineDisplay::stopEndsBlockedWrite()
{
    PtyPair pty;
    REQUIRE_PTY(pty);
    // A write that nothing but the stop can end before the test gives up on it.
    TTwoLineDisplayHelper::Options options = fastOptions();
    // A ten-minute timeout means the write cannot fail on its own within the test, so only
    // RequestStop can end it.
    options.writeTimeoutMs = 10 * 60 * 1000;
    auto display = std::make_unique<TTwoLineDisplayHelper>(pty.devicePath(), options);
    QTRY_COMPARE(display->State(), dsOnline);
    // Far more than the terminal holds: once the first bytes are there, the write waits for the device.
    display->ShowLines(QString(1 << 20, u'x'), QString());
    // Bytes waiting in the terminal show that the write has started and is now blocked, while the
    // state still reads dsOnline.
    QTRY_VERIFY(pty.pendingBytes() > 0);
    QCOMPARE(display->State(), dsOnline);

    display->RequestStop();
    // The stop must break off the blocked write and reach dsStopped well before the write timeout.
    QTRY_COMPARE_WITH_TIMEOUT(display->State(), dsStopped, 30000);
    // The helper is destroyed only after it has stopped, so its destructor does not have to wait
    // on a write that is still running.
    display.reset();
}

QTEST_GUILESS_MAIN(tst_TwoLineDisplay)
#include "tst_twolinedisplay.moc"
