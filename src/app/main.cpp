#include "app/TerminalStartup.h"
#include "app/TerminalWiring.h"
#include "core/TerminalLog.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // First of all, so that Qt's own messages at start-up are kept too: the journal under systemd, else a file.
    TerminalLog::install();
    QApplication app(argc, argv);
    return TerminalStartup(TerminalWiring::MakeStartupHooks()).run(QCoreApplication::arguments().mid(1));
}
