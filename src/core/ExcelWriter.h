// The Excel writer: a model's rows into a new .xlsx workbook, with no dialog.
#pragma once

#include <QString>
#include <functional>

class QAbstractItemModel;

// The title row's fill, red 226, green 239, blue 218.
inline constexpr unsigned ExcelTitleFillRgb = 0xE2EFDA;

// The file name offered for an export titled `FileName`: the title with slashes, backslashes and NUL made "_" and
// ".xlsx" added ("Sheet1.xlsx" for an empty title).
QString suggestedExcelFileName(const QString &FileName);

// A worksheet name Excel accepts: []:*?/\ become "_", no apostrophe at either end, at most 31 characters,
// never empty ("Sheet1") and never the reserved "History".
QString validExcelSheetName(const QString &name);

// Writes every row of `model` (rows still to be fetched included) into a new workbook at `path`: a title row
// from the horizontal headers with the title fill, then one row per model row with typed cells (numbers,
// dates, Booleans, text) and column widths fitted to the texts. The file appears only when complete, so an
// existing file is either replaced whole or left as it was. False with `error` set when that fails.
bool writeXlsx(QAbstractItemModel *model, const QString &sheetName, const QString &path, QString *error = nullptr);

// What an export asks of the user, each a function its screen (or a test) hands in. Left empty, the safe stand-ins
// hold: no file name is asked (the export is cancelled), an error goes to the log, nothing shows that it is busy.
struct TExcelExportHooks {
    // Gets the suggested file name (the export name + ".xlsx") and returns the chosen path, or an empty text when
    // the user cancels.
    std::function<QString(const QString &suggestedName)> askFileName;
    // Shows why the workbook could not be written.
    std::function<void(const QString &text)> showError;
    // Called with true before the workbook is written and with false afterwards, whatever happened.
    std::function<void(bool busy)> setBusy;
};

enum class TExcelExportResult { NothingToExport, Cancelled, Saved, Failed };

// Exports the rows of `model` to a workbook the user names: nothing for a missing or empty model; otherwise the
// file name is asked with `FileName` + ".xlsx" offered, and the sheet is named after `FileName`. A failure is
// shown through the hooks.
TExcelExportResult ExportModelToExcel(QAbstractItemModel *model, const QString &FileName,
                                      const TExcelExportHooks &hooks);
