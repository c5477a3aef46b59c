#include "app/TerminalStartup.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    TStartupHooks hooks;
    // Stand-in until the main window exists.
    hooks.createMainWindow = [](TStartupContext &) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<QMainWindow>();
        window->setWindowTitle(TerminalStartup::ApplicationTitle);
        window->resize(1024, 768);
        return window;
    };
    return TerminalStartup(std::move(hooks)).run(QCoreApplication::arguments().mid(1));
}
