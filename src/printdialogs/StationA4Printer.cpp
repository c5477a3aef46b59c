#include "printdialogs/StationA4Printer.h"

#include "core/RegistrySettingsUnit.h"

namespace StationA4Printer {

QString read()
{
    return TSettingsTree().stringValue(TSettingsTree::LocalPrinter, ValueName).trimmed();
}

bool remember(const QString &queue, QString *error)
{
    TSettingsTree tree;
    if (tree.stringValue(TSettingsTree::LocalPrinter, ValueName) == queue)
        return true;
    return tree.setValue(TSettingsTree::LocalPrinter, ValueName, queue, error);
}

} // namespace StationA4Printer
