#pragma once

#include <QMainWindow>
#include <QPointer>

class QLabel;
class TDataModule1;

// The window start-up opens until the terminal's main window takes its place: the program's title, the
// outlet it serves and the warnings of the data module.
class TMainFormPlaceholder : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainFormPlaceholder(TDataModule1 *dataModule, QWidget *parent = nullptr);

    QLabel *lbl_Outlet = nullptr;
    QLabel *lbl_Warnings = nullptr;

private:
    void showPendingWarnings();

    QPointer<TDataModule1> m_dataModule;
    bool m_warningsQueued = false;
};
