#include "reporting/ReportPainter.h"

#include "reporting/ReportTextLayout.h"

#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <optional>

namespace {

QRectF fitted(const QRectF &box, QSizeF size, bool keepAspect)
{
    if (!keepAspect || size.isEmpty())
        return box;
    size.scale(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void paintFrame(QPainter &painter, const TPreparedItem &item)
{
    if (!item.frame)
        return;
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
    const qreal room = item.rect.height() - 2 * item.padding - contentHeight;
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

// Where the text of `item` starts when its content is `contentHeight` tall.
QPointF textOrigin(const TPreparedItem &item, qreal contentHeight)
{
    return QPointF(item.rect.left() + item.padding,
                   item.rect.top() + item.padding + verticalOffset(item, contentHeight));
}

} // namespace

// The text layouts of a document's texts: a long report prints the same names, kinds, dates and amounts over and
// over, and shaping a text is the dearest part of painting it. Bounded, and dropped whole when full.
class TReportLayoutCache
{
public:
    const TReportTextLayout &layoutFor(const TPreparedItem &item, qreal width)
    {
        TKey key{item.text, fontKey(item.font), width, item.align, item.directionMode, item.direction, item.wordWrap};
        auto found = m_layouts.constFind(key);
        if (found != m_layouts.cend())
            return **found;
        if (m_layouts.size() >= MaxLayouts)
            m_layouts.clear();
        auto layout = std::make_shared<const TReportTextLayout>(item.text, item.font, width, item.align,
                                                                item.directionMode, item.direction, item.wordWrap);
        return **m_layouts.insert(std::move(key), std::move(layout));
    }

private:
    static constexpr qsizetype MaxLayouts = 4000;
    struct TKey {
        QString text;
        int font = 0;
        qreal width = 0;
        TReportAlign align = TReportAlign::Start;
        TReportDirection directionMode = TReportDirection::Auto;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool wordWrap = true;
        bool operator==(const TKey &other) const
        {
            return text == other.text && font == other.font && width == other.width && align == other.align &&
                   directionMode == other.directionMode && direction == other.direction && wordWrap == other.wordWrap;
        }
    };
    friend size_t qHash(const TKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.text, key.font, key.width, int(key.align), int(key.direction));
    }
    // A number for each font met: the items of one template object share one font, so the list stays short.
    int fontKey(const QFont &font)
    {
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            if (m_fonts.at(i) == font)
                return int(i);
        }
        m_fonts.append(font);
        return int(m_fonts.size() - 1);
    }

    QList<QFont> m_fonts;
    QHash<TKey, std::shared_ptr<const TReportTextLayout>> m_layouts;
};

namespace {

// Paints the items of one page. Texts are drawn with the painter in the text layout's units and the rest in
// millimetres, and the painter switches between the two only where a text follows something else or the other
// way round: a PDF writes its whole graphics state again at every change of transform.
class TPagePainter
{
public:
    TPagePainter(QPainter &painter, TTextOutput output, TReportLayoutCache *cache)
        : m_painter(painter), m_millimetres(painter.worldTransform()),
          m_units(QTransform::fromScale(1 / TReportTextLayout::UnitsPerMm, 1 / TReportTextLayout::UnitsPerMm) *
                  m_millimetres),
          m_output(output), m_cache(cache)
    {}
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
            layout.draw(m_painter, textOrigin(item, layout.heightMm()), item.color);
            paintFrame(m_painter, item);
            break;
        }
        case TPreparedItem::Kind::Picture:
            inMillimetres();
            if (!item.svg.isEmpty()) {
                QSvgRenderer renderer(item.svg);
                renderer.render(&m_painter, fitted(item.rect, renderer.defaultSize(), item.keepAspect));
            } else if (!item.image.isNull()) {
                m_painter.drawImage(fitted(item.rect, item.image.size(), item.keepAspect), item.image);
            }
            break;
        case TPreparedItem::Kind::Line: {
            inMillimetres();
            QPen pen(item.color, item.penWidth, item.penStyle);
            pen.setCapStyle(Qt::FlatCap);
            m_painter.setPen(pen);
            m_painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
            break;
        }
        }
    }

private:
    void paintText(const TPreparedItem &item)
    {
        if (item.fill.isValid()) {
            inMillimetres();
            m_painter.fillRect(item.rect, item.fill);
        }
        if (!item.text.isEmpty()) {
            const qreal width = item.rect.width() - 2 * item.padding;
            std::optional<TReportTextLayout> own;
            if (!m_cache)
                own.emplace(item.text, item.font, width, item.align, item.directionMode, item.direction, item.wordWrap);
            const TReportTextLayout &layout = m_cache ? m_cache->layoutFor(item, width) : *own;
            const QPointF at = textOrigin(item, layout.heightMm());
            if (m_output == TTextOutput::Outlines) {
                inMillimetres();
                layout.drawAsPaths(m_painter, at, item.color);
            } else {
                inUnits();
                layout.draw(m_painter, at * TReportTextLayout::UnitsPerMm, item.color);
            }
        }
        if (item.frame) {
            inMillimetres();
            paintFrame(m_painter, item);
        }
    }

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
    const TTextOutput m_output;
    TReportLayoutCache *const m_cache;
    bool m_inUnits = false;
};

// The painter of a device drawing in millimetres.
void scaleToMillimetres(QPainter &painter, const QPaintDevice &device)
{
    painter.scale(device.logicalDpiX() / 25.4, device.logicalDpiY() / 25.4);
}

} // namespace

QRectF PreparedTextBounds(const TPreparedItem &item)
{
    const qreal width = item.rect.width() - 2 * item.padding;
    if (item.kind == TPreparedItem::Kind::Text) {
        if (item.text.isEmpty())
            return QRectF();
        const TReportTextLayout layout(item.text, item.font, width, item.align, item.directionMode, item.direction,
                                       item.wordWrap);
        return layout.boundsMm().translated(textOrigin(item, layout.heightMm()));
    }
    if (item.kind == TPreparedItem::Kind::RichText) {
        const TReportRichTextLayout layout(item.html, item.font, width, item.direction);
        return layout.boundsMm().translated(textOrigin(item, layout.heightMm()));
    }
    return QRectF();
}

namespace {

void paintPage(QPainter &painter, const TPreparedPage &page, TTextOutput text, TReportLayoutCache *cache)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    {
        TPagePainter items(painter, text, cache);
        for (const TPreparedItem &item : page.items)
            items.paint(item);
    }
    painter.restore();
}

} // namespace

void PaintPreparedPage(QPainter &painter, const TPreparedPage &page, TTextOutput text)
{
    paintPage(painter, page, text, nullptr);
}

QImage RenderPreparedPage(const TPreparedPage &page, int dotsPerInch)
{
    const qreal dotsPerMm = dotsPerInch / 25.4;
    QImage image(qMax(1, qRound(page.size.width() * dotsPerMm)), qMax(1, qRound(page.size.height() * dotsPerMm)),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    image.fill(Qt::white);
    QPainter painter(&image);
    scaleToMillimetres(painter, image);
    PaintPreparedPage(painter, page);
    painter.end();
    return image;
}

namespace {

void setPageSize(QPagedPaintDevice &device, const TPreparedPage &page)
{
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    device.setPageSize(QPageSize(page.size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
}

} // namespace

bool PaintPreparedReport(QPagedPaintDevice &device, const TPreparedReport &report, QString *error, TTextOutput text)
{
    return PaintPreparedPages(
        device, int(report.pages.size()), [&report](int index) { return report.pages.at(index); }, error, text);
}

bool PaintPreparedPages(QPagedPaintDevice &device, int count, const std::function<TPreparedPage(int index)> &pageAt,
                        QString *error, TTextOutput text)
{
    if (count <= 0) {
        if (error)
            *error = QStringLiteral("The report has no pages.");
        return false;
    }
    QPainter painter;
    TReportLayoutCache cache;
    for (int i = 0; i < count; ++i) {
        const TPreparedPage page = pageAt(i);
        setPageSize(device, page);
        if (i == 0) {
            if (!painter.begin(&device)) {
                if (error)
                    *error = QStringLiteral("The output could not be started.");
                return false;
            }
        } else if (!device.newPage()) {
            if (error)
                *error = QStringLiteral("The output could not start page %1.").arg(i + 1);
            painter.end();
            return false;
        }
        painter.save();
        scaleToMillimetres(painter, device);
        paintPage(painter, page, text, &cache);
        painter.restore();
    }
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("The output could not be completed.");
        return false;
    }
    return true;
}

namespace {

QByteArray xmpMetadata(const TPdfOptions &options)
{
    auto esc = [](const QString &text) { return text.toHtmlEscaped().toUtf8(); };
    QByteArray xmp;
    xmp += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
    if (!options.Title.isEmpty())
        xmp += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + esc(options.Title) +
               "</rdf:li></rdf:Alt></dc:title>\n";
    if (!options.Subject.isEmpty())
        xmp += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + esc(options.Subject) +
               "</rdf:li></rdf:Alt></dc:description>\n";
    if (!options.Author.isEmpty())
        xmp += "<dc:creator><rdf:Seq><rdf:li>" + esc(options.Author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    if (!options.Keywords.isEmpty())
        xmp += "<pdf:Keywords>" + esc(options.Keywords) + "</pdf:Keywords>\n";
    if (!options.Creator.isEmpty())
        xmp += "<xmp:CreatorTool>" + esc(options.Creator) + "</xmp:CreatorTool>\n";
    xmp += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return xmp;
}

} // namespace

struct TPdfPageWriter::TState {
    explicit TState(QIODevice &out) : writer(&out) {}
    QPdfWriter writer;
    QPainter painter;
    TReportLayoutCache layouts;
};

TPdfPageWriter::TPdfPageWriter(QIODevice &out, const QString &title, const TPdfOptions &options)
    : m_state(std::make_unique<TState>(out))
{
    QPdfWriter &writer = m_state->writer;
    writer.setResolution(600);
    writer.setTitle(options.Title.isEmpty() ? title : options.Title);
    writer.setCreator(options.Creator);
    TPdfOptions metadata = options;
    if (metadata.Title.isEmpty())
        metadata.Title = title;
    writer.setDocumentXmpMetadata(xmpMetadata(metadata));
}

TPdfPageWriter::~TPdfPageWriter()
{
    if (m_state->painter.isActive())
        m_state->painter.end();
}

bool TPdfPageWriter::add(const TPreparedPage &page)
{
    QPdfWriter &writer = m_state->writer;
    QPainter &painter = m_state->painter;
    setPageSize(writer, page);
    if (m_pages == 0) {
        if (!painter.begin(&writer)) {
            m_error = QStringLiteral("The output could not be started.");
            return false;
        }
    } else if (!writer.newPage()) {
        m_error = QStringLiteral("The output could not start page %1.").arg(m_pages + 1);
        return false;
    }
    painter.save();
    scaleToMillimetres(painter, writer);
    paintPage(painter, page, TTextOutput::Glyphs, &m_state->layouts);
    painter.restore();
    ++m_pages;
    return true;
}

bool TPdfPageWriter::finish()
{
    if (m_pages == 0) {
        m_error = QStringLiteral("The report has no pages.");
        return false;
    }
    if (!m_state->painter.end()) {
        m_error = QStringLiteral("The output could not be completed.");
        return false;
    }
    return true;
}

bool WritePreparedReportPdf(QIODevice &out, const TPreparedReport &report, const TPdfOptions &options, QString *error)
{
    TPdfPageWriter pdf(out, report.title, options);
    bool written = true;
    for (const TPreparedPage &page : report.pages) {
        if (!(written = pdf.add(page)))
            break;
    }
    if (written)
        written = pdf.finish();
    if (!written && error)
        *error = pdf.error();
    return written;
}
