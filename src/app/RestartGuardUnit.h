// The restart guard: a restarted terminal waits until the process it replaces has ended.
#pragma once

#include "controls/PlainMessageBox.h"

#include <QStringList>

// The switch with which a terminal that restarts itself starts its successor: "--restart-after-pid <pid>".
inline constexpr char RestartAfterPidSwitch[] = "--restart-after-pid";

struct TRestartGuardOptions {
    // How long the successor waits for its predecessor to end.
    int waitMs = 60000;
    // The id of this process; 0 means the real one.
    qint64 ownPid = 0;
    // Where the guard's messages go; empty means an error box with no owner window.
    TMessageBoxFunc showMessage;
    // Waits through a process file descriptor; false polls with kill(pid, 0), as on kernels before 5.3.
    bool usePidfd = true;
};

// Honours a restart request on the command line (`params` without the program's own name): when the first
// parameter is the restart switch, waits until the named process has ended. True when start-up may go on;
// False, after showing why, when the request is malformed or the previous process did not end in time.
bool CheckRestartRequest(const QStringList &params, const TRestartGuardOptions &options = {});
