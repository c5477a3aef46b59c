#include "app/TerminalStartup.h"
#include "app/TerminalWiring.h"
#include "core/TerminalLog.h"
#include "printdialogs/QtReportOutputSink.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // First of all, so that Qt's own messages at start-up are kept too: the journal under systemd, else a file.
    TerminalLog::install();
    QApplication app(argc, argv);
    // Documents go to the station's printers through CUPS and to the touch preview.
    TReportOutputService::installSink(std::make_shared<TQtReportOutputSink>());
    return TerminalStartup(TerminalWiring::MakeStartupHooks()).run(QCoreApplication::arguments().mid(1));
}
