/*
 * Fills each empty hook of an Excel export with a default and passes the export on to
 * ExportModelToExcel. The file name comes from a save dialog limited to .xlsx files, errors go to
 * a critical message box, and the busy hook swaps in a wait cursor.
 */
#include "controls/ExcelExportUnit.h"

#include "controls/DialogFactory.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString askExcelFileName(const QString &suggestedName)
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Save Excel File As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Excel Files (*.xlsx)"));
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may be unknown or may not exist on this machine, so the dialog falls
    // back to the home folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    dialog.setDirectory(folder);
    dialog.selectFile(suggestedName);
    // A cancelled dialog gives an empty name; value(0) also gives an empty string when nothing was
    // selected.
    if (Dialogs().exec(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void showExportError(const QString &text)
{
    Dialogs().message(QApplication::activeWindow(), text, QMessageBox::Critical);
}

} // namespace

TExcelExportHooks ExcelExportDialogs(TExcelExportHooks hooks)
{
    if (!hooks.askFileName)
        hooks.askFileName = askExcelFileName;
    if (!hooks.showError)
        hooks.showError = showExportError;
    if (!hooks.setBusy) {
        hooks.setBusy = [](bool busy) {
            // With only a QCoreApplication there is no cursor to change, so the hook does nothing.
            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                return;
            // Qt stacks override cursors, so each busy call needs a matching idle call to restore
            // the cursor.
            if (busy)
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QGuiApplication::restoreOverrideCursor();
        };
    }
    return hooks;
}

TExcelExportResult ExportToExcel(QAbstractItemModel *iDataSet, const QString &FileName, const TExcelExportHooks &hooks)
{
    return ExportModelToExcel(iDataSet, FileName, ExcelExportDialogs(hooks));
}
