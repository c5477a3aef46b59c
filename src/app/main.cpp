#include "app/TerminalStartup.h"
#include "app/TerminalWiring.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return TerminalStartup(TerminalWiring::MakeStartupHooks()).run(QCoreApplication::arguments().mid(1));
}
