#pragma once

#include "reporting/ReportTemplate.h"

#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPainterPath;
class QTextDocument;

// Lays text out the same way when a report is prepared (to measure it) and when it is painted, whatever the
// device: text is shaped by QTextLayout at a fixed resolution of a tenth of a millimetre and painted scaled.
// Every line break starts a paragraph; in Auto direction each paragraph takes the direction of its first
// strong letter (a neutral one, such as an amount, takes `fallback`).
class TReportTextLayout
{
public:
    TReportTextLayout(const QString &text, const QFont &font, qreal widthMm, TReportAlign align,
                      TReportDirection direction, Qt::LayoutDirection fallback, bool wordWrap);
    ~TReportTextLayout();

    qreal heightMm() const { return m_height / UnitsPerMm; }
    // Where the lines fall, from the text's top left corner: wider than the given width when a line cannot be
    // broken (or wrapping is off), to the left of 0 when such a line is aligned to the right.
    QRectF boundsMm() const;
    // `painter` draws in the layout's units (UnitsPerMm to a millimetre); the text's top left corner goes to
    // `topLeft`, in those units. The painter's pen is left drawing in `color`.
    void draw(QPainter &painter, const QPointF &topLeft, const QColor &color) const;

    // The shaped glyphs of every line, one run per font, positioned from the text's top left corner (in units).
    const QList<QGlyphRun> &glyphRuns() const;
    // A run's glyphs as one shape, in the run's units (for a font whose glyphs cannot be embedded).
    static QPainterPath outline(const QGlyphRun &run);

    int paragraphCount() const { return int(m_paragraphs.size()); }
    const QTextLayout &paragraph(int index) const { return *m_paragraphs.at(index); }
    Qt::LayoutDirection paragraphDirection(int index) const
    {
        return m_paragraphs.at(index)->textOption().textDirection();
    }

    // A template font as a QFont (fallback families for Arabic letters, no hinting so that it scales).
    static QFont toFont(const TReportFont &font);
    // The ascent and the line height the lines of `font` are stacked by (its first family's), in units.
    static std::pair<qreal, qreal> lineMetrics(const QFont &font);
    // The direction of `text`'s first strong letter, or `fallback` when it has none.
    static Qt::LayoutDirection detectDirection(QStringView text, Qt::LayoutDirection fallback);

    static constexpr qreal UnitsPerMm = 10;
    // The device text is laid out for: 254 dots per inch, so one unit is a tenth of a millimetre.
    static const QPaintDevice *layoutDevice();

private:
    std::vector<std::unique_ptr<QTextLayout>> m_paragraphs;
    // The shaped glyphs of every line, one run per font, taken from the layout the first time the text is drawn:
    // a text drawn again (a long report prints the same names and amounts on every page) goes to the device as it
    // is, without its lines being split into runs of one font anew.
    mutable std::optional<QList<QGlyphRun>> m_glyphRuns;
    qreal m_height = 0;
    qreal m_lineHeight = 0;
};

// Rich text (our own markup: b, i, u, br, font size and colour) laid out the same way.
class TReportRichTextLayout
{
public:
    TReportRichTextLayout(const QString &html, const QFont &font, qreal widthMm, Qt::LayoutDirection direction);
    ~TReportRichTextLayout();
    qreal heightMm() const;
    // Where the text falls, from its top left corner.
    QRectF boundsMm() const;
    void draw(QPainter &painter, const QPointF &topLeft, const QColor &color) const;
    QString plainText() const;

    // The shaped glyphs, one run per font and colour, positioned from the text's top left corner (in units);
    // `color` is the colour of text whose format sets none.
    struct TColoredRun {
        QGlyphRun run;
        QColor color;
    };
    QList<TColoredRun> glyphRuns(const QColor &color) const;
    // The layout of each paragraph (block), with its text.
    QList<QPair<const QTextLayout *, QString>> blockLayouts() const;

private:
    std::unique_ptr<QTextDocument> m_document;
};
