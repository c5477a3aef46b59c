#include "app/TerminalStartup.h"
#include "app/TerminalWiring.h"
#include "core/ProcessMemory.h"
#include "printdialogs/QtReportOutputSink.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before the first thread starts: the allocator's settings hold for every thread.
    ProcessMemory::tuneAllocator();
    QApplication app(argc, argv);
    // Documents go to the station's printers and Qt's preview.
    TReportOutputService::installSink(std::make_shared<TQtReportOutputSink>());
    return TerminalStartup(TerminalWiring::MakeStartupHooks()).run(QCoreApplication::arguments().mid(1));
}
