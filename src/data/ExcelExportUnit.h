#pragma once

#include <QString>
#include <functional>

class QAbstractItemModel;

// The title row's fill, red 226, green 239, blue 218.
inline constexpr unsigned ExcelTitleFillRgb = 0xE2EFDA;

// What the export asks of the user; each is replaceable so the export runs without dialogs.
struct TExcelExportHooks {
    // Gets the suggested file name (the export name + ".xlsx") and returns the chosen path, or an empty text
    // when the user cancels. Default: the "Save Excel File As" dialog with its overwrite prompt.
    std::function<QString(const QString &suggestedName)> askFileName;
    // Shows why the workbook could not be written. Default: an error message box.
    std::function<void(const QString &text)> showError;
};

enum class TExcelExportResult { NothingToExport, Cancelled, Saved, Failed };

// A worksheet name Excel accepts: []:*?/\ become "_", no apostrophe at either end, at most 31 characters,
// never empty ("Sheet1") and never the reserved "History".
QString validExcelSheetName(const QString &name);

// Writes every row of `model` (rows still to be fetched included) into a new workbook at `path`: a title row
// from the horizontal headers with the title fill, then one row per model row with typed cells (numbers,
// dates, Booleans, text) and column widths fitted to the texts. The file appears only when complete, so an
// existing file is either replaced whole or left as it was. False with `error` set when that fails.
bool writeXlsx(QAbstractItemModel *model, const QString &sheetName, const QString &path, QString *error = nullptr);

// Exports the rows of `iDataSet` to a workbook the user names: nothing for a missing or empty model; otherwise
// the save dialog offers `FileName` + ".xlsx" and the sheet is named after `FileName`. The hour-glass shows
// while the workbook is written and is restored whatever happens; a failure is shown to the user.
TExcelExportResult ExportToExcel(QAbstractItemModel *iDataSet, const QString &FileName,
                                 const TExcelExportHooks &hooks = {});
