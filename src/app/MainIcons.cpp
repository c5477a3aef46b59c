#include "app/MainIcons.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// The icons live in a resource of the controls library (its order cards draw them too); the linker keeps it only
// when asked for.
static void initMainIcons()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(mainicons);
        return true;
    }();
    Q_UNUSED(done);
}

QPixmap MainIcons::Tinted(const QString &resource, const QColor &colour, int size)
{
    initMainIcons();
    constexpr qreal Scale = 2.0;
    QImage image(QSize(size, size) * Scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(resource).render(&p, QRectF(0, 0, size * Scale, size * Scale));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), colour);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(Scale);
    return pixmap;
}
