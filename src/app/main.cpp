#include "app/TerminalStartup.h"
#include "app/TerminalWiring.h"
#include "printdialogs/QtReportOutputSink.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Documents go to the station's printers and Qt's preview.
    TReportOutputService::installSink(std::make_shared<TQtReportOutputSink>());
    return TerminalStartup(TerminalWiring::MakeStartupHooks()).run(QCoreApplication::arguments().mid(1));
}
