// The self-update's window side: the download's progress window and the workflow the main window starts.
#pragma once

#include "app/PosUpdateUnit.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class TMainForm;

// "Downloading Update": a small window over the main window that shows the download and cannot be closed by
// the user; the workflow frees it when the download ends.
class TPosUpdateProgressForm : public QDialog
{
    Q_OBJECT
public:
    TPosUpdateProgressForm(const QString &DisplayName, const QString &FileName, QWidget *owner);

    QLabel *lbl_Caption = nullptr;
    QProgressBar *FProgressBar = nullptr;
    QLabel *FDetail = nullptr;

    void setProgress(int percent, const QString &detail);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
};

namespace PosUpdate {

inline const QString AppID = QStringLiteral("Pelvoro");
inline const QString DisplayName = QStringLiteral("POS");
// A Debian package: the desktop's software installer opens it, asks and authenticates.
inline const QString DefaultInstallerName = QStringLiteral("Corvane_Pelvoro_Installer.deb");

// The workflow as the main window runs it: its prompt and close, its enabled state as the owner's, the
// progress window over it and messages through the dialog factory.
std::shared_ptr<IPosUpdateWorkflow> NewMainWindowWorkflow(TMainForm &window);

} // namespace PosUpdate
