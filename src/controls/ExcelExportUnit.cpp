#include "controls/ExcelExportUnit.h"

#include "controls/DialogFactory.h"
#include "core/ExcelWriter.h"

#include <QAbstractItemModel>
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
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    dialog.setDirectory(folder);
    dialog.selectFile(suggestedName);
    if (Dialogs().exec(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void showExportError(const QString &text)
{
    Dialogs().message(QApplication::activeWindow(), text, QMessageBox::Critical);
}

class TBusyCursor
{
public:
    TBusyCursor() : m_active(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_active)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyCursor()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;

private:
    bool m_active;
};

} // namespace

TExcelExportResult ExportToExcel(QAbstractItemModel *iDataSet, const QString &FileName, const TExcelExportHooks &hooks)
{
    if (!iDataSet)
        return TExcelExportResult::NothingToExport;
    while (iDataSet->rowCount() == 0 && iDataSet->canFetchMore(QModelIndex()))
        iDataSet->fetchMore(QModelIndex());
    if (iDataSet->rowCount() == 0 || iDataSet->columnCount() == 0)
        return TExcelExportResult::NothingToExport;

    const QString suggested = suggestedExcelFileName(FileName);
    const QString path = hooks.askFileName ? hooks.askFileName(suggested) : askExcelFileName(suggested);
    if (path.isEmpty())
        return TExcelExportResult::Cancelled;

    QString error;
    bool saved = false;
    {
        TBusyCursor busy;
        saved = writeXlsx(iDataSet, FileName, path, &error);
    }
    if (saved)
        return TExcelExportResult::Saved;
    if (hooks.showError)
        hooks.showError(error);
    else
        showExportError(error);
    return TExcelExportResult::Failed;
}
