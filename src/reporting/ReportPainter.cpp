/*
 * Paints prepared report pages with a QPainter whose coordinates are millimetres, and turns them
 * into raster images or PDF output. The page painter handles each item kind (framed text, rich
 * text, pictures, lines), switching the painter's transform between millimetres and the text
 * layout's units as needed. PreparedTextOrigin, PreparedPictureRect and PreparedTextBounds hold
 * the geometry, so painted text and its measured bounds agree. PDF pages go one by one through
 * TPdfPageWriter into a TPdfDocument; WritePreparedReportPdf and PreparedReportPdf wrap that for a
 * whole report.
 */
#include "reporting/ReportPainter.h"

#include "reporting/PdfDocument.h"
#include "reporting/ReportTextLayout.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgRenderer>

namespace {

void paintFrame(QPainter &painter, const TPreparedItem &item)
{
    if (!item.frame)
        return;
    // The painter is in millimetres here, so frameWidth is taken in millimetres.
    painter.setPen(QPen(item.color, item.frameWidth));
    const QRectF r = item.rect;
    if (item.frame & Qt::TopEdge)
        painter.drawLine(r.topLeft(), r.topRight());
    if (item.frame & Qt::BottomEdge)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    if (item.frame & Qt::LeftEdge)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (item.frame & Qt::RightEdge)
        painter.drawLine(r.topRight(), r.bottomRight());
}

qreal verticalOffset(const TPreparedItem &item, qreal contentHeight)
{
    // Free height inside the padding; e.g. a 20 mm rect with 2 mm padding and 10 mm of text leaves
    // 6 mm, so Center shifts the text down by 3 mm.
    const qreal room = item.rect.height() - 2 * item.padding - contentHeight;
    // Text taller than its box starts at the top and runs past the bottom.
    if (room <= 0)
        return 0;
    switch (item.valign) {
    case TReportVAlign::Top:
        return 0;
    case TReportVAlign::Center:
        return room / 2;
    case TReportVAlign::Bottom:
        return room;
    }
    return 0;
}

} // namespace

// Painting and PreparedTextBounds both use this origin, so measured bounds match what is drawn.
QPointF PreparedTextOrigin(const TPreparedItem &item, qreal contentHeight)
{
    return QPointF(item.rect.left() + item.padding,
                   item.rect.top() + item.padding + verticalOffset(item, contentHeight));
}

QRectF PreparedPictureRect(const TPreparedItem &item, QSizeF size)
{
    // Without keepAspect, or with no known size, the picture is stretched over the whole rect.
    if (!item.keepAspect || size.isEmpty())
        return item.rect;
    // Fits the picture inside the rect and centres it; e.g. a 100x100 image in a 40x20 mm rect
    // becomes 20x20 mm, starting 10 mm from the left.
    size.scale(item.rect.size(), Qt::KeepAspectRatio);
    return QRectF(item.rect.center().x() - size.width() / 2, item.rect.center().y() - size.height() / 2, size.width(),
                  size.height());
}

namespace {

// Paints the items of one page. Texts are drawn with the painter in the text layout's units and the rest in
// millimetres, and the painter switches between the two only where a text follows something else or the other
// way round.
class TPagePainter
{
public:
    // m_millimetres is the transform the caller set up (millimetres); m_units scales by
    // 1/UnitsPerMm in front of it, so layout units land in millimetres. m_inUnits starts false on
    // that assumption.
    explicit TPagePainter(QPainter &painter)
        : m_painter(painter), m_millimetres(painter.worldTransform()),
          m_units(QTransform::fromScale(1 / TReportTextLayout::UnitsPerMm, 1 / TReportTextLayout::UnitsPerMm) *
                  m_millimetres)
    {}
    // Leaves the painter in millimetres again.
    ~TPagePainter() { inMillimetres(); }

    void paint(const TPreparedItem &item)
    {
        switch (item.kind) {
        case TPreparedItem::Kind::Text:
            paintText(item);
            break;
        case TPreparedItem::Kind::RichText: {
            inMillimetres();
            if (item.fill.isValid())
                m_painter.fillRect(item.rect, item.fill);
            const TReportRichTextLayout layout(item.html, item.font, item.rect.width() - 2 * item.padding,
                                               item.direction);
            // Rich text draws in millimetres, unlike plain text.
            layout.draw(m_painter, PreparedTextOrigin(item, layout.heightMm()), item.color);
            paintFrame(m_painter, item);
            break;
        }
        case TPreparedItem::Kind::Picture:
            inMillimetres();
            // An SVG takes precedence over an image; with neither, nothing is drawn.
            if (!item.svg.isEmpty()) {
                QSvgRenderer renderer(item.svg);
                renderer.render(&m_painter, PreparedPictureRect(item, renderer.defaultSize()));
            } else if (!item.image.isNull()) {
                m_painter.drawImage(PreparedPictureRect(item, item.image.size()), item.image);
            }
            break;
        case TPreparedItem::Kind::Line: {
            inMillimetres();
            QPen pen(item.color, item.penWidth, item.penStyle);
            // Flat caps keep the ends at the rect's corners instead of extending them by half the
            // pen width.
            pen.setCapStyle(Qt::FlatCap);
            m_painter.setPen(pen);
            // The line runs corner to corner, so a zero-height rect gives a horizontal line.
            m_painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
            break;
        }
        }
    }

private:
    void paintText(const TPreparedItem &item)
    {
        // The fill comes first so the text shows on top of it.
        if (item.fill.isValid()) {
            inMillimetres();
            m_painter.fillRect(item.rect, item.fill);
        }
        if (!item.text.isEmpty()) {
            const TReportTextLayout layout(item.text, item.font, item.rect.width() - 2 * item.padding, item.align,
                                           item.directionMode, item.direction, item.wordWrap);
            const QPointF at = PreparedTextOrigin(item, layout.heightMm());
            inUnits();
            // The origin is computed in millimetres and converted to units because the painter now
            // works in units.
            layout.draw(m_painter, at * TReportTextLayout::UnitsPerMm, item.color);
        }
        // The frame is drawn last, over the text.
        if (item.frame) {
            inMillimetres();
            paintFrame(m_painter, item);
        }
    }

    // The transform is set only on a real switch, so a run of items of one kind keeps one
    // transform.
    void inMillimetres()
    {
        if (m_inUnits) {
            m_painter.setWorldTransform(m_millimetres);
            m_inUnits = false;
        }
    }
    void inUnits()
    {
        if (!m_inUnits) {
            m_painter.setWorldTransform(m_units);
            m_inUnits = true;
        }
    }

    QPainter &m_painter;
    const QTransform m_millimetres;
    const QTransform m_units;
    bool m_inUnits = false;
};

// The painter of a device drawing in millimetres.
void scaleToMillimetres(QPainter &painter, const QPaintDevice &device)
{
    // Logical dots per inch over 25.4 gives dots per millimetre; e.g. 96 dpi is about 3.78.
    painter.scale(device.logicalDpiX() / 25.4, device.logicalDpiY() / 25.4);
}

} // namespace

QRectF PreparedTextBounds(const TPreparedItem &item)
{
    const qreal width = item.rect.width() - 2 * item.padding;
    if (item.kind == TPreparedItem::Kind::Text) {
        // Empty text, pictures and lines have no text bounds: a null rect.
        if (item.text.isEmpty())
            return QRectF();
        const TReportTextLayout layout(item.text, item.font, width, item.align, item.directionMode, item.direction,
                                       item.wordWrap);
        return layout.boundsMm().translated(PreparedTextOrigin(item, layout.heightMm()));
    }
    if (item.kind == TPreparedItem::Kind::RichText) {
        const TReportRichTextLayout layout(item.html, item.font, width, item.direction);
        return layout.boundsMm().translated(PreparedTextOrigin(item, layout.heightMm()));
    }
    return QRectF();
}

void PaintPreparedPage(QPainter &painter, const TPreparedPage &page)
{
    // save() and restore() keep the hints and transform changes from reaching the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    {
        TPagePainter items(painter);
        for (const TPreparedItem &item : page.items)
            items.paint(item);
    }
    painter.restore();
}

QImage RenderPreparedPage(const TPreparedPage &page, int dotsPerInch)
{
    // E.g. 300 dpi is about 11.81 dots per millimetre, so a 210 mm wide page becomes 2480 pixels.
    const qreal dotsPerMm = dotsPerInch / 25.4;
    // A page of zero size still gives a 1x1 image.
    QImage image(qMax(1, qRound(page.size.width() * dotsPerMm)), qMax(1, qRound(page.size.height() * dotsPerMm)),
                 QImage::Format_RGB32);
    // The image's logical dpi comes from these values, so scaleToMillimetres scales by the
    // requested resolution.
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    // The image's pixels start uninitialised, so a white background is painted first.
    image.fill(Qt::white);
    QPainter painter(&image);
    scaleToMillimetres(painter, image);
    PaintPreparedPage(painter, page);
    painter.end();
    return image;
}

TPdfPageWriter::TPdfPageWriter(QIODevice &out, const QString &title, const TPdfOptions &options, int painters)
    : m_document(std::make_unique<TPdfDocument>(out, title, options,
                                                painters < 0 ? TPdfDocument::defaultPainters() : painters))
{}

TPdfPageWriter::~TPdfPageWriter() = default;

bool TPdfPageWriter::add(const TPreparedPage &page)
{
    // Pages are counted only when the document accepts them; on failure the document's error is
    // kept.
    if (m_document->addPage(page)) {
        ++m_pages;
        return true;
    }
    m_error = m_document->error();
    return false;
}

bool TPdfPageWriter::finish()
{
    if (m_document->finish())
        return true;
    m_error = m_document->error();
    return false;
}

bool WritePreparedReportPdf(QIODevice &out, const TPreparedReport &report, const TPdfOptions &options, QString *error)
{
    // A receipt is written faster than threads start; a long report is painted beside its writing.
    constexpr qsizetype PagesWorthThreads = 8;
    // Reports of more than 8 pages get the default painters; shorter ones get 0.
    TPdfPageWriter pdf(out, report.title, options, report.pages.size() > PagesWorthThreads ? -1 : 0);
    bool written = true;
    for (const TPreparedPage &page : report.pages) {
        // The first failing page stops the loop, and finish() is then skipped.
        if (!(written = pdf.add(page)))
            break;
    }
    if (written)
        written = pdf.finish();
    // The error is filled in only on failure and only when a pointer is given.
    if (!written && error)
        *error = pdf.error();
    return written;
}

QByteArray PreparedReportPdf(const TPreparedReport &report, const TPdfOptions &options, QString *error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A failure returns an empty array and discards any partly written bytes.
    if (!WritePreparedReportPdf(buffer, report, options, error))
        return {};
    return buffer.data();
}
