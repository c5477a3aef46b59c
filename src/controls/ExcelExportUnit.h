// The Excel export of the screens: the save dialog, the workbook and the message when it fails.
#pragma once

#include <QString>
#include <functional>

class QAbstractItemModel;

// What the export asks of the user; each is replaceable so the export runs without dialogs.
struct TExcelExportHooks {
    // Gets the suggested file name (the export name + ".xlsx") and returns the chosen path, or an empty text
    // when the user cancels. Default: the "Save Excel File As" dialog with its overwrite prompt.
    std::function<QString(const QString &suggestedName)> askFileName;
    // Shows why the workbook could not be written. Default: an error message box.
    std::function<void(const QString &text)> showError;
};

enum class TExcelExportResult { NothingToExport, Cancelled, Saved, Failed };

// Exports the rows of `iDataSet` to a workbook the user names: nothing for a missing or empty model; otherwise
// the save dialog offers `FileName` + ".xlsx" and the sheet is named after `FileName`. The hour-glass shows
// while the workbook is written and is restored whatever happens; a failure is shown to the user. The dialogs
// run through the dialog factory.
TExcelExportResult ExportToExcel(QAbstractItemModel *iDataSet, const QString &FileName,
                                 const TExcelExportHooks &hooks = {});
