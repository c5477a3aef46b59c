// The main window's order-kind button: a large tile with an icon over its caption.
#pragma once

#include <QIcon>
#include <QToolButton>

// A large order-kind button that shows its icon in the normal colour, and in the other one while the pointer is over
// it.
class TOrderKindButton : public QToolButton
{
public:
    static constexpr int IconSize = 72;

    // `iconName`: the icon of the main window's resource ("ic_waiter").
    TOrderKindButton(const QString &iconName, QWidget *parent);

protected:
    void enterEvent(QEnterEvent *event) override;
    void changeEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_normal;
    QIcon m_down;
};
