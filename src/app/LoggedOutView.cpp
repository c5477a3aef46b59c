/*
 * Paints the whole logged-out screen itself: a diagonal gradient, two faint circles, then a
 * centred column of "Welcome", the restaurant's name, the outlet's name when there is one, and the
 * log-in prompt. The names are read from the data module at each paint through a QPointer, so a
 * module that has been destroyed leaves the names blank instead of being read after it is freed.
 */
#include "app/LoggedOutView.h"

#include "controls/TouchControlsCommon.h"
#include "data/DataUnit1.h"

#include <QLinearGradient>
#include <QPainter>

TLoggedOutView::TLoggedOutView(QPointer<TDataModule1> dataModule, QWidget *parent)
    : QFrame(parent), m_dataModule(std::move(dataModule))
{
    // Expanding both ways so that the view fills whatever room the main window gives it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TLoggedOutView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(rect().topLeft(), rect().bottomRight());
    sky.setColorAt(0.0, QColor(0x0B, 0x3D, 0x91));
    sky.setColorAt(1.0, QColor(0x06, 0x1F, 0x4D));
    p.fillRect(rect(), sky);

    // A few soft rings give the empty screen some depth.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 14));
    // Both radii follow the height only, so the circles stay round whatever the width.
    p.drawEllipse(QPointF(width() * 0.85, height() * 0.15), height() * 0.45, height() * 0.45);
    p.drawEllipse(QPointF(width() * 0.1, height() * 0.95), height() * 0.35, height() * 0.35);

    const QString name = m_dataModule ? m_dataModule->Restaurant_Name_PL : QString();
    const QString outlet = m_dataModule ? m_dataModule->Outlet_Name_PL : QString();
    // A 40-px margin on each side; every text box below starts at x = 40.
    const int w = width() - 80;
    // The column starts at 30% of the height: on a 600-px view, at y = 180.
    int y = int(height() * 0.30);

    p.setPen(QColor(0xFD, 0xE6, 0x8A));
    p.setFont(touchFont(26, true));
    p.drawText(QRect(40, y, w, 40), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Welcome"));
    y += 52;
    p.setPen(Qt::white);
    p.setFont(touchFont(56, true));
    const QRect nameRect(40, y, w, 140);
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name);
    // Moves down by the height the wrapped name really took, measured with the same font and
    // flags, not by the 140-px box, so a one-line name leaves no gap; 12 px of spacing follow.
    y += p.boundingRect(nameRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name).height() + 12;
    // An empty outlet name skips both its line and its 72-px step, so the prompt moves up.
    if (!outlet.isEmpty()) {
        p.setPen(QColor(0xC7, 0xD2, 0xFE));
        p.setFont(touchFont(28));
        p.drawText(QRect(40, y, w, 44), Qt::AlignHCenter | Qt::AlignVCenter, outlet);
        y += 72;
    }
    p.setPen(QColor(0xE5, 0xE7, 0xEB));
    p.setFont(touchFont(24));
    p.drawText(QRect(40, y + 24, w, 40), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Press \u201CLog In\u201D to start"));
}
