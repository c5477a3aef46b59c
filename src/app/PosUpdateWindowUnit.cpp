/*
 * Builds the main window's side of the self-update: a progress dialog the user cannot dismiss, a
 * holder that frees that dialog, and the hooks that tie the workflow's prompt, close, messages,
 * enabled state and progress window to the main window. NewMainWindowWorkflow is the entry point;
 * the workflow calls CreateProgress for a download and frees the returned holder when the download
 * ends, which deletes the dialog.
 */
#include "app/PosUpdateWindowUnit.h"

#include "app/MainUnit.h"
#include "app/TerminalStartup.h"
#include "controls/DialogFactory.h"
#include "controls/TouchControlsCommon.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>

// The hints give a title bar without the usual close, minimise and maximise buttons; with
// closeEvent and reject overridden as well, no user action ends the window.
TPosUpdateProgressForm::TPosUpdateProgressForm(const QString &DisplayName, const QString &FileName, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TPosUpdateProgressForm"));
    setWindowTitle(QStringLiteral("Downloading Update"));
    // Non-modal, so showing it opens no modal loop; the owner's enabled state is handled through
    // the hooks instead.
    setModal(false);
    setFixedSize(500, 150);
    setStyleSheet(QStringLiteral("TPosUpdateProgressForm { background: #F3F4F6; }"
                                 "QLabel { color: #111827; }"
                                 "QProgressBar { border: 1px solid #9CA3AF; border-radius: 4px; background: #FFFFFF; "
                                 "text-align: center; }"
                                 "QProgressBar::chunk { background: #0B3D91; border-radius: 3px; }"));

    // Children sit at fixed positions inside the fixed 500 by 150 area: 20 px margins on each side
    // leave 460 px of width.
    lbl_Caption = new QLabel(QStringLiteral("Downloading %1 update...").arg(DisplayName), this);
    lbl_Caption->setObjectName(QStringLiteral("lbl_Caption"));
    lbl_Caption->setGeometry(20, 18, 460, 20);
    lbl_Caption->setFont(touchFont(15, true));
    FProgressBar = new QProgressBar(this);
    FProgressBar->setObjectName(QStringLiteral("FProgressBar"));
    FProgressBar->setGeometry(20, 55, 460, 24);
    FProgressBar->setRange(0, 100);
    FProgressBar->setValue(0);
    FDetail = new QLabel(FileName, this);
    FDetail->setObjectName(QStringLiteral("FDetail"));
    FDetail->setGeometry(20, 92, 460, 20);
    FDetail->setFont(touchFont(14));

    // Centres on the owner's screen when there is one, else on the primary screen; with no screen
    // at all it stays where Qt placed it.
    if (const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TPosUpdateProgressForm::setProgress(int percent, const QString &detail)
{
    FProgressBar->setValue(percent);
    FDetail->setText(detail);
}

void TPosUpdateProgressForm::closeEvent(QCloseEvent *event)
{
    // Only the workflow ends the window, when the download ends.
    event->ignore();
}

// Escape and every other reject do nothing, so only freeing the holder ends the dialog.
void TPosUpdateProgressForm::reject() {}

namespace {

// The progress window as the workflow holds it: freed with it, unless the main window took it along first.
class TProgressWindow : public IPosUpdateProgress
{
public:
    explicit TProgressWindow(TPosUpdateProgressForm *form) : m_form(form) {}
    // The guarded pointer turns null if the form was deleted with its parent first, so this delete
    // and setProgress then do nothing.
    ~TProgressWindow() override { delete m_form.data(); }
    void setProgress(int percent, const QString &detail) override
    {
        if (m_form)
            m_form->setProgress(percent, detail);
    }

private:
    QPointer<TPosUpdateProgressForm> m_form;
};

} // namespace

namespace PosUpdate {

std::shared_ptr<IPosUpdateWorkflow> NewMainWindowWorkflow(TMainForm &window)
{
    // Every hook captures a guarded pointer, so hooks that run after the main window is gone do
    // nothing; Prompt then answers false, as if the user declined.
    const QPointer<TMainForm> w(&window);
    TPosUpdateHooks hooks;
    hooks.Prompt = [w](const QString &Msg, bool Required) { return w && w->UpdatePrompt(Msg, Required); };
    hooks.Close = [w] {
        // Under the kiosk's service the installed version starts at once: the service starts the terminal again.
        if (const int restart = TerminalStartup::restartExitStatus())
            TerminalStartup::requestExitCode(restart);
        if (w)
            w->UpdateClose();
    };
    hooks.Message = [w](const QString &text) { Dialogs().message(w.data(), text, QMessageBox::NoIcon); };
    hooks.OwnerEnabled = [w] { return w && w->isEnabled(); };
    hooks.SetOwnerEnabled = [w](bool enabled) {
        if (w)
            w->setEnabled(enabled);
    };
    hooks.CreateProgress = [w](const QString &fileName) -> std::unique_ptr<IPosUpdateProgress> {
        // With a main window the form is its child and would also go with it; with none it is a
        // top-level window owned only by the returned holder.
        auto *form = new TPosUpdateProgressForm(DisplayName, fileName, w.data());
        form->show();
        return std::make_unique<TProgressWindow>(form);
    };
    // The page is read once, here; Open, InstallCommand, LocalVersion and UpdatesFolder stay
    // empty, so the workflow falls back to its own defaults.
    hooks.DownloadPage = window.UpdateDownloadPage();
    return NewPosUpdateWorkflow(std::move(hooks), DisplayName, DefaultInstallerName, AppID);
}

} // namespace PosUpdate
