/*
 * Shows a plain window with the application's title, the data module's report header in large bold
 * type, and a red warnings label under it. The label stays hidden until the data module signals
 * warnings; several signals in one pass are gathered into a single read on the next pass of the
 * event loop.
 */
#include "app/MainFormPlaceholder.h"

#include "app/TerminalStartup.h"
#include "data/DataUnit1.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

TMainFormPlaceholder::TMainFormPlaceholder(TDataModule1 *dataModule, QWidget *parent)
    : QMainWindow(parent), m_dataModule(dataModule)
{
    setWindowTitle(TerminalStartup::ApplicationTitle);
    resize(1024, 768);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(24);

    lbl_Outlet = new QLabel(central);
    QFont big = lbl_Outlet->font();
    big.setPointSize(22);
    big.setBold(true);
    lbl_Outlet->setFont(big);
    lbl_Outlet->setAlignment(Qt::AlignCenter);
    lbl_Outlet->setWordWrap(true);
    // Without a data module the outlet line is empty and no warning is ever connected.
    lbl_Outlet->setText(dataModule ? dataModule->Report_Header : QString());

    lbl_Warnings = new QLabel(central);
    QFont text = lbl_Warnings->font();
    text.setPointSize(14);
    lbl_Warnings->setFont(text);
    lbl_Warnings->setWordWrap(true);
    lbl_Warnings->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_Warnings->setStyleSheet(QStringLiteral("color: #8a1c1c;"));
    lbl_Warnings->hide();

    // Stretches of 1 above and 2 below split the spare height 1:2, so the text sits a third of the
    // way down.
    layout->addStretch(1);
    layout->addWidget(lbl_Outlet);
    layout->addWidget(lbl_Warnings);
    layout->addStretch(2);
    setCentralWidget(central);

    if (dataModule) {
        // Warnings of a later reconnect; those of start-up are shown once the splash is gone.
        connect(dataModule, &TDataModule1::settingsWarning, this, [this] {
            // Several signals in one pass of the event loop queue only one read. The flag stays
            // set until showPendingWarnings runs.
            if (m_warningsQueued)
                return;
            m_warningsQueued = true;
            QTimer::singleShot(0, this, [this] { showPendingWarnings(); });
        });
    }
}

void TMainFormPlaceholder::showPendingWarnings()
{
    // Cleared first, so a signal that comes during the read queues a new one.
    m_warningsQueued = false;
    if (!m_dataModule)
        return;
    const QStringList warnings = m_dataModule->TakeSettingsWarnings();
    if (warnings.isEmpty())
        return;
    // Replaces any earlier text, so only the latest batch shows, one blank line between warnings.
    lbl_Warnings->setText(warnings.join(QStringLiteral("\n\n")));
    lbl_Warnings->show();
}
