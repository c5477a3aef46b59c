// One terminal of the busy outlet: a process of its own, with its own connection, engine and orders screen controller,
// serving its tables and takeaways at a cashier's pace until it has settled its orders.
#pragma once

#include <QString>
#include <QtGlobal>

namespace BusyOutlet {

// A cashier's pace at speed 1: the gaps between two taps of one round, and between the steps of an order.
constexpr double TapGapMinSeconds = 2.0;
constexpr double TapGapMaxSeconds = 5.0;
// A new guest (a table or a takeaway) every 8 to 16 seconds at each terminal.
constexpr double ArrivalMinSeconds = 8.0;
constexpr double ArrivalMaxSeconds = 16.0;
// Tables of each terminal's own, beyond the outlet's, so that no two terminals seat guests at one table.
constexpr int TablesPerTerminal = 6;
constexpr qint64 FirstBenchTable = 30000;
constexpr qint64 BenchTableSection = 201;

struct TTerminalOptions {
    int index = 0;
    QString database;
    int orders = 24;
    double speed = 4;
    quint64 seed = 1;
};

// Runs the terminal: connects and opens its screen, says "ready" on standard output, waits for "go" on standard
// input, then takes its orders. Its report is one JSON line on standard output; a failure is told on standard error
// and ends it with 1.
int runTerminal(const TTerminalOptions &options);

} // namespace BusyOutlet
