#include "app/AppVersionUnit.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#ifndef PELVORO_VERSION
#error "PELVORO_VERSION must be defined by the build"
#endif
#ifndef PELVORO_BUILD
// With no build number from the build, the version text ends in "Build 0".
#define PELVORO_BUILD 0
#endif

QString formatAppVersion(const QString &version, int build)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    const auto part = [&parts](int i) { return parts.value(i).toInt(); };
    return QStringLiteral("%1.%2.%3 Build %4").arg(part(0)).arg(part(1)).arg(part(2)).arg(build);
}

QString GetAppVersionStr()
{
    return formatAppVersion(QStringLiteral(PELVORO_VERSION), PELVORO_BUILD);
}

QString lastUpdatedText(const QString &programFile)
{
    const QFileInfo info(programFile);
    // A missing file and an invalid time both end at the fixed date below, so the text always
    // carries a date.
    QDateTime written = info.exists() ? info.lastModified() : QDateTime();
    if (!written.isValid())
        written = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    return QStringLiteral("Last updated on %1").arg(written.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

QString lastUpdatedText()
{
    return lastUpdatedText(QCoreApplication::applicationFilePath());
}

QString copyrightText(int year)
{
    return QStringLiteral("Copyright \u00A9 %1 Kelvadre Solutions. All rights reserved.").arg(year);
}

QPixmap productImage(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel on each side so that the antialiased edge of the rounded square is not
    // cut off by the pixmap's border.
    const QRectF box(1, 1, size - 2, size - 2);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0x0E, 0x4D, 0xB8));
    fill.setColorAt(1, QColor(0x08, 0x2C, 0x69));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Corner radius scales with the image: about 11.5 px on a 64-px mark.
    p.drawRoundedRect(box, size * 0.18, size * 0.18);

    // A plate seen from above, with the product's initial on it.
    const QPointF centre = box.center();
    p.setBrush(QColor(0xE2, 0xEF, 0xDA));
    // Two discs on one centre, of radius 0.34 and 0.26 of the size, leave a ring 0.08 of the size
    // wide, about 5 px on a 64-px mark.
    p.drawEllipse(centre, size * 0.34, size * 0.34);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, size * 0.26, size * 0.26);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The letter scales with the image but never drops below 8 px: a 16-px mark would give 5 px
    // and gets 8.
    font.setPixelSize(qMax(8, int(size * 0.32)));
    p.setFont(font);
    p.setPen(QColor(0x08, 0x2C, 0x69));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("P"));
    return pixmap;
}
