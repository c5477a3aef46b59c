/*
 * Shapes report text with QTextLayout or QTextDocument on a single 1×1 image whose resolution
 * makes one unit a tenth of a millimetre, so measuring and later painting see the same line
 * breaks. TReportTextLayout splits plain text into paragraphs at line feeds, resolves each
 * paragraph's direction and alignment, and stacks its lines by the metrics of the font's first
 * family; bounds, glyph runs and drawing then read those laid-out lines. TReportRichTextLayout
 * lays out markup through a QTextDocument on the same device. Both take widths in millimetres and
 * report sizes in millimetres.
 */
#include "reporting/ReportTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>

const QPaintDevice *TReportTextLayout::layoutDevice()
{
    // Built once on first use, thread-safely as a function-local static: 10 units per mm × 1000
    // gives 10000 dots per metre.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(int(UnitsPerMm * 1000));
        image.setDotsPerMeterY(int(UnitsPerMm * 1000));
        return image;
    }();
    return &device;
}

QFont TReportTextLayout::toFont(const TReportFont &font)
{
    // The whole families list is kept so shaping can fall back through it; lineMetrics uses only
    // the first family.
    QFont result;
    result.setFamilies(font.families);
    result.setPointSizeF(font.pointSize);
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

Qt::LayoutDirection TReportTextLayout::detectDirection(QStringView text, Qt::LayoutDirection fallback)
{
    // Neutral characters such as digits, spaces and punctuation are skipped: "123 مرحبا" gives
    // RightToLeft, and "123" alone gives fallback.
    for (QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return fallback;
}

namespace {

// QTextLayout takes left and right literally, whatever the text's direction: start and end are resolved here.
Qt::Alignment qtAlignment(TReportAlign align, Qt::LayoutDirection direction)
{
    // Left, Right, Center and Justify pass through unchanged; only Start and End depend on the
    // direction.
    const bool rtl = direction == Qt::RightToLeft;
    switch (align) {
    case TReportAlign::Start:
        return rtl ? Qt::AlignRight : Qt::AlignLeft;
    case TReportAlign::End:
        return rtl ? Qt::AlignLeft : Qt::AlignRight;
    case TReportAlign::Left:
        return Qt::AlignLeft;
    case TReportAlign::Right:
        return Qt::AlignRight;
    case TReportAlign::Center:
        return Qt::AlignHCenter;
    case TReportAlign::Justify:
        return Qt::AlignJustify;
    }
    return Qt::AlignLeft;
}

} // namespace

// Lines are spaced by the first family's metrics: a fallback font (Arabic fonts leave room for stacked marks) would
// otherwise spread the lines of a paragraph that has one word of another script. Measured once for each font a
// thread lays texts out in: a report has a handful.
std::pair<qreal, qreal> TReportTextLayout::lineMetrics(const QFont &font)
{
    struct TMeasured {
        QFont font;
        qreal ascent;
        qreal height;
    };
    // Per thread, searched linearly by QFont equality, so threads need no locking.
    thread_local QList<TMeasured> measured;
    for (const TMeasured &known : std::as_const(measured)) {
        if (known.font == font)
            return {known.ascent, known.height};
    }
    QFont primary = font;
    // Only the first family is measured, whatever the fallbacks are.
    primary.setFamilies(font.families().mid(0, 1));
    const QFontMetricsF metrics(primary, TReportTextLayout::layoutDevice());
    constexpr qsizetype FontsKept = 64;
    // Once 64 fonts are kept the whole list is dropped before the new one is added, so it never
    // holds more than 64.
    if (measured.size() >= FontsKept)
        measured.clear();
    measured.append({font, metrics.ascent(), metrics.height()});
    return {metrics.ascent(), metrics.height()};
}

TReportTextLayout::TReportTextLayout(const QString &text, const QFont &font, qreal widthMm, TReportAlign align,
                                     TReportDirection direction, Qt::LayoutDirection fallback, bool wordWrap)
{
    // A negative width counts as 0; millimetres become units, so 80 mm gives 800.
    const qreal width = std::max<qreal>(widthMm, 0) * UnitsPerMm;
    const auto [ascent, lineHeight] = lineMetrics(font);
    m_lineHeight = lineHeight;
    // Each line feed starts a paragraph, and a trailing "\r" is dropped so CRLF text lays out like
    // LF text.
    const QStringList paragraphs = text.split(u'\n');
    m_paragraphs.reserve(paragraphs.size());
    for (const QString &paragraph : paragraphs) {
        QString line = paragraph;
        if (line.endsWith(u'\r'))
            line.chop(1);
        auto layout = std::make_unique<QTextLayout>(line, font, layoutDevice());
        Qt::LayoutDirection lineDirection = Qt::LeftToRight;
        switch (direction) {
        case TReportDirection::LeftToRight:
            lineDirection = Qt::LeftToRight;
            break;
        case TReportDirection::RightToLeft:
            lineDirection = Qt::RightToLeft;
            break;
        case TReportDirection::Auto:
            lineDirection = detectDirection(line, fallback);
            break;
        }
        QTextOption option;
        option.setTextDirection(lineDirection);
        option.setAlignment(qtAlignment(align, lineDirection));
        option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout->setTextOption(option);
        // Keeps the shaped layout after endLayout, so glyphRuns and drawing reuse it.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (;;) {
            QTextLine textLine = layout->createLine();
            if (!textLine.isValid())
                break;
            textLine.setLineWidth(width);
            // Each line's baseline is put at m_height plus the first family's ascent, whatever the
            // line's own ascent: with ascent 30 and a fallback-font line of ascent 40, y is
            // m_height - 10 and the baseline falls at m_height + 30. m_height then grows by the
            // fixed line height.
            textLine.setPosition(QPointF(0, m_height + ascent - textLine.ascent()));
            m_height += lineHeight;
        }
        layout->endLayout();
        m_paragraphs.push_back(std::move(layout));
    }
}

TReportTextLayout::~TReportTextLayout() = default;

// Empty lines add no rectangle but still advance top, so leading blank lines push the bounds down;
// text with no visible line gives an empty QRectF.
QRectF TReportTextLayout::boundsMm() const
{
    // Lines are stacked by the first family's line height (see the constructor), whatever fallback fonts
    // they use.
    QRectF bounds;
    qreal top = 0;
    for (const auto &paragraph : m_paragraphs) {
        for (int i = 0; i < paragraph->lineCount(); ++i) {
            const QTextLine line = paragraph->lineAt(i);
            if (line.textLength() > 0) {
                const QRectF natural = line.naturalTextRect();
                bounds |= QRectF(natural.left(), top, natural.width(), m_lineHeight);
            }
            top += m_lineHeight;
        }
    }
    return QRectF(bounds.topLeft() / UnitsPerMm, bounds.size() / UnitsPerMm);
}

const QList<QGlyphRun> &TReportTextLayout::glyphRuns() const
{
    // Collected once, on the first call; the paragraphs never change after construction, so the
    // cached runs stay valid.
    if (!m_glyphRuns) {
        m_glyphRuns.emplace();
        for (const auto &paragraph : m_paragraphs)
            m_glyphRuns->append(paragraph->glyphRuns());
    }
    return *m_glyphRuns;
}

void TReportTextLayout::draw(QPainter &painter, const QPointF &topLeft, const QColor &color) const
{
    // The pen is set only when it is not already solid in this colour, so drawing many texts in
    // one colour does not reset it each time.
    if (painter.pen().style() != Qt::SolidLine || painter.pen().color() != color)
        painter.setPen(color);
    for (const QGlyphRun &run : glyphRuns())
        painter.drawGlyphRun(topLeft, run);
}

QPainterPath TReportTextLayout::outline(const QGlyphRun &run)
{
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    QPainterPath path;
    // Each glyph's path is moved to its position in the run, so the shape matches where
    // drawGlyphRun would put the glyphs.
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        path.addPath(font.pathForGlyph(glyphs.at(i)).translated(positions.at(i)));
    return path;
}

TReportRichTextLayout::TReportRichTextLayout(const QString &html, const QFont &font, qreal widthMm,
                                             Qt::LayoutDirection direction)
    : m_document(std::make_unique<QTextDocument>())
{
    // The same device as the plain layouts, so both measure text alike; setPaintDevice takes a
    // non-const pointer, hence the cast.
    m_document->documentLayout()->setPaintDevice(const_cast<QPaintDevice *>(TReportTextLayout::layoutDevice()));
    m_document->setDefaultFont(font);
    // No margin, so the text starts at the document's top-left corner.
    m_document->setDocumentMargin(0);
    QTextOption option = m_document->defaultTextOption();
    option.setTextDirection(direction);
    m_document->setDefaultTextOption(option);
    // The font and text option are set before the markup, so the markup inherits them; the width
    // is set last.
    m_document->setHtml(html);
    m_document->setTextWidth(std::max<qreal>(widthMm, 0) * TReportTextLayout::UnitsPerMm);
}

TReportRichTextLayout::~TReportRichTextLayout() = default;

qreal TReportRichTextLayout::heightMm() const
{
    return m_document->size().height() / TReportTextLayout::UnitsPerMm;
}

QRectF TReportRichTextLayout::boundsMm() const
{
    // An empty document has no bounds; otherwise the width is the narrower of the ideal width and
    // the set width.
    if (m_document->isEmpty())
        return QRectF();
    const qreal width = std::min(m_document->idealWidth(), m_document->textWidth());
    return QRectF(0, 0, width / TReportTextLayout::UnitsPerMm, heightMm());
}

void TReportRichTextLayout::draw(QPainter &painter, const QPointF &topLeft, const QColor &color) const
{
    painter.save();
    painter.translate(topLeft);
    // Moves to topLeft and scales by 1/UnitsPerMm before the document layout draws itself.
    painter.scale(1 / TReportTextLayout::UnitsPerMm, 1 / TReportTextLayout::UnitsPerMm);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, color);
    m_document->documentLayout()->draw(&painter, context);
    painter.restore();
}

QList<TReportRichTextLayout::TColoredRun> TReportRichTextLayout::glyphRuns(const QColor &color) const
{
    QList<TColoredRun> runs;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        // Fragment glyph runs are positioned within their block, so each block's layout position
        // is added to them.
        const QPointF at = block.layout() ? block.layout()->position() : QPointF();
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            if (!part.isValid())
                continue;
            const QTextCharFormat format = part.charFormat();
            // A fragment with no foreground brush takes the given colour; one whose markup sets a
            // colour keeps its own.
            const QColor shown = format.foreground().style() != Qt::NoBrush ? format.foreground().color() : color;
            for (QGlyphRun run : part.glyphRuns()) {
                QList<QPointF> positions = run.positions();
                for (QPointF &position : positions)
                    position += at;
                run.setPositions(positions);
                runs.append({run, shown});
            }
        }
    }
    return runs;
}

// Blocks without a layout are skipped; the layouts belong to the document and stay valid only as
// long as this object does.
QList<QPair<const QTextLayout *, QString>> TReportRichTextLayout::blockLayouts() const
{
    QList<QPair<const QTextLayout *, QString>> layouts;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (block.layout())
            layouts.append({block.layout(), block.text()});
    }
    return layouts;
}

QString TReportRichTextLayout::plainText() const
{
    return m_document->toPlainText();
}
