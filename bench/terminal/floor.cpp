// A bare Qt Widgets program showing the floor window: what Qt alone maps and touches, for bench_terminal.
#include "FloorWindow.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return showFloorWindow(app);
}
