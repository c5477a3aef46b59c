// The Excel export of the screens: the save dialog, the workbook and the message when it fails.
#pragma once

#include "core/ExcelWriter.h"

#include <QString>

class QAbstractItemModel;

// `hooks` with every empty function replaced by the terminal's own: the "Save Excel File As" dialog with its
// overwrite prompt, an error message box, and the hour-glass while the workbook is written. The dialogs run through
// the dialog factory.
TExcelExportHooks ExcelExportDialogs(TExcelExportHooks hooks = {});

// Exports the rows of `iDataSet` to a workbook the user names (see ExportModelToExcel), asking and telling through
// `hooks` and, where they are empty, through the terminal's dialogs.
TExcelExportResult ExportToExcel(QAbstractItemModel *iDataSet, const QString &FileName,
                                 const TExcelExportHooks &hooks = {});
