// A pseudo-terminal pair standing in for a serial port.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <termios.h>

// A pseudo-terminal standing in for a serial device. The code under test opens devicePath() (a link that
// follows the pair across unplug() and plug()); the test reads the exact bytes from the master side.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();

    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isOpen() const { return m_master >= 0; }
    // Why the pair could not be opened (empty when it is open).
    QString error() const { return m_error; }

    // A stable path to the slave device; it does not exist while the device is unplugged.
    QString devicePath() const;
    // The slave's own name (/dev/pts/N) of the current pair.
    QString slavePath() const { return m_slavePath; }

    // Closes the master: the slave hangs up and its device disappears.
    void unplug();
    // A fresh pair behind devicePath().
    bool plug();

    // Everything that arrives until nothing more has come for quietMs, at most maxMs in all.
    QByteArray readAll(int quietMs = 150, int maxMs = 3000);
    // Reads until `count` bytes arrived or timeoutMs passed.
    QByteArray readBytes(qsizetype count, int timeoutMs = 3000);
    // Reads until what arrived ends with `suffix`, or timeoutMs passed: the wait for bytes the test knows are coming,
    // however late a loaded machine lets them come (readAll is for what must not come).
    QByteArray readUntil(const QByteArray &suffix, int timeoutMs = 20000);
    // Bytes the slave side wrote that the test has not read yet.
    int pendingBytes() const;
    // The terminal settings the slave side uses now.
    bool slaveSettings(termios *settings) const;
    bool setSlaveSettings(const termios &settings);

private:
    bool open();

    QTemporaryDir m_dir;
    int m_master = -1;
    QString m_slavePath;
    QString m_error;
};

// The next bytes `pty` receives are exactly `expected`.
#define PELVORO_COMPARE_RECEIVED(pty, expected)                                                                        \
    do {                                                                                                               \
        const QByteArray expectedBytes = (expected);                                                                   \
        QCOMPARE((pty).readUntil(expectedBytes), expectedBytes);                                                       \
    } while (false)
