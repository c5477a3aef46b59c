// What the main window shows while nobody is logged in.
#pragma once

#include <QFrame>
#include <QPointer>

class TDataModule1;

// The restaurant's and the outlet's names on a calm background, with the way in ("Log In").
class TLoggedOutView : public QFrame
{
public:
    TLoggedOutView(QPointer<TDataModule1> dataModule, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TDataModule1> m_dataModule;
};
