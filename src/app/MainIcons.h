// The main window's icons: the SVG pictures of its resource, each drawn in one colour.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace MainIcons {
// A single-colour picture of an SVG of the resource (":/icons/logo.svg"), `size` pixels square, the way each icon
// list draws its icons; sharp on high-density screens too.
QPixmap Tinted(const QString &resource, const QColor &colour, int size);
} // namespace MainIcons
