/*
 * Reads the station's A4 queue trimmed; remember skips the write when the stored, untrimmed text
 * already equals the queue.
 */
#include "printdialogs/StationA4Printer.h"

#include "core/RegistrySettingsUnit.h"

namespace StationA4Printer {

QString read()
{
    return TSettingsTree().text(TSetting::A4_Printer).trimmed();
}

bool remember(const QString &queue, QString *error)
{
    TSettingsTree tree;
    if (tree.text(TSetting::A4_Printer) == queue)
        return true;
    return tree.set(TSetting::A4_Printer, queue, error);
}

} // namespace StationA4Printer
