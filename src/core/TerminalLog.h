// The terminal's log: every message with its date-time, level and category, to the journal when the program runs
// under systemd, else to a file in the user's state folder that is rotated by size.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace TerminalLog {

struct TOptions {
    // The folder of the log file; empty: defaultFolder().
    QString folder;
    // The file is "terminal.log"; once it has grown past maxBytes it becomes "terminal.log.1" (the older ones
    // move up to ".2", ...), and only `keep` old files stay.
    qint64 maxBytes = qint64(4) * 1024 * 1024;
    int keep = 4;
    // Lines go to standard error with the journal's level prefix ("<4>") instead of a file: the journal stamps
    // and rotates them itself.
    bool journal = false;
    // Without the journal, each line goes to standard error too (a terminal window, a test's output).
    bool alsoStandardError = true;
};

// $XDG_STATE_HOME/corvane-pelvoro, or ~/.local/state/corvane-pelvoro when that is not set.
QString defaultFolder();
// True when standard error is the journal's stream (systemd names it in JOURNAL_STREAM).
bool standardErrorIsJournal();
// The options of the program: the journal when standard error goes there, else the file.
TOptions defaultOptions();

// "2025-03-14 20:38:01.123 +03:00 warning pelvoro.app.update: the download failed"; a message of several lines
// goes on indented.
QString formatLine(QtMsgType type, const char *category, const QString &message, const QDateTime &when);
// "<4>warning pelvoro.app.update: the download failed": the journal's level prefix, the level and the category.
QString formatJournalLine(QtMsgType type, const char *category, const QString &message);
// "debug", "info", "warning", "critical", "fatal".
QString levelName(QtMsgType type);

// Installs the handler for every message of the process; the debug lines of the terminal's own categories stay
// off unless QT_LOGGING_RULES, QT_LOGGING_CONF or the user's QtProject/qtlogging.ini turns them on. Returns the log
// file, or an empty text when the lines go to the journal.
QString install(const TOptions &options = defaultOptions());
// Removes it again (tests): Qt's own handler takes over.
void uninstall();
// The log file of the handler installed; empty when none or the journal.
QString currentFile();

} // namespace TerminalLog
