#pragma once

#include "reporting/ReportTemplate.h"

#include <QFont>
#include <QList>
#include <QSizeF>

// A prepared report: pages of positioned items, ready to be painted on a printer, a PDF or a picture. Tests read
// it without any printer. Lengths are millimetres from the page's top left corner.
struct TPreparedItem {
    enum class Kind { Text, RichText, Picture, Line };
    Kind kind = Kind::Text;
    QString name; // the template object's name
    QString band; // the band's name, or its kind ("title", "data", ...) when it has none
    QRectF rect;

    // Text and rich text.
    QString text; // as printed; for rich text its plain text
    QString html; // rich text only
    QFont font;
    QColor color = Qt::black;
    QColor fill;
    TReportAlign align = TReportAlign::Start;
    TReportVAlign valign = TReportVAlign::Top;
    TReportDirection directionMode = TReportDirection::Auto;
    Qt::LayoutDirection direction = Qt::LeftToRight; // of the text as a whole (its first strong letter)
    bool wordWrap = true;
    // The text holds TotalPagesMark where the number of pages goes, not known yet when it was laid out.
    bool totalPagesPending = false;
    qreal padding = 0;
    Qt::Edges frame;
    qreal frameWidth = 0.2;

    // Pictures.
    QImage image;
    QByteArray svg;
    bool keepAspect = true;

    // Lines: from the rectangle's top left to its bottom right.
    Qt::PenStyle penStyle = Qt::SolidLine;
    qreal penWidth = 0.2;
};

// Every member is a Qt value or a plain one: the lists of a page grow by moving their bytes.
Q_DECLARE_TYPEINFO(TPreparedItem, Q_RELOCATABLE_TYPE);

// Stands in a laid-out text for the number of pages until the last page is laid out (a neutral character, so the
// text's direction is the same as with the digits).
inline constexpr char16_t TotalPagesMark = u'\uFFFC';

struct TPreparedPage {
    QSizeF size; // millimetres
    QList<TPreparedItem> items;

    // The items made from the object `name` (letter case ignored), top to bottom.
    QList<const TPreparedItem *> itemsNamed(QStringView name) const;
    // The texts of the items of `name`, top to bottom.
    QStringList textsOf(QStringView name) const;
    // Puts `total` where the number of pages was left open; `total` 0 puts "..." (not known yet).
    void fillTotalPages(int total);
};

struct TPreparedReport {
    QString title;
    QList<TPreparedPage> pages;
    QStringList errors;

    bool isEmpty() const { return pages.isEmpty(); }
    // Every printed text of every page, in page order and top to bottom.
    QStringList texts() const;
};
