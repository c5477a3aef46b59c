// The station's A4 printer: the queue last chosen for papers printed on A4 sheets.
#pragma once

#include <QString>

// A station setting (TSetting::A4_Printer): the CUPS queue the print dialog of an A4 paper starts on.
// Missing or empty: none was chosen yet, and the dialog starts on another queue that takes sheets
// (TQtReportOutputSink::startPrinter). The print dialog writes it each time an A4 paper is printed on a queue that is
// no roll printer.
namespace StationA4Printer {

QString read();
// False, with the reason, when the settings file could not be written.
bool remember(const QString &queue, QString *error = nullptr);

} // namespace StationA4Printer
