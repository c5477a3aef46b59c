/*
 * Turns prepared report pages into PDF content streams, measured in millimetres from the top left
 * corner. TPdfPagePainter::paint or paintItems first calls begin, which clears the output and
 * resets the remembered graphics state. Each item then goes through paintItem to the text, rich
 * text, picture or line painters, and end closes the state. Text runs whose face TPdfFonts knows
 * are written as two-byte glyph numbers, and the glyphs used plus the characters behind unusual
 * glyphs are gathered in m_use until mergeGlyphUse hands them over; other runs become filled
 * outlines. Pictures go to the shared TPdfImages, which keeps each one once under its mutex and
 * writes them all as image objects afterwards.
 */
#include "reporting/PdfPageContent.h"

#include "reporting/PdfObjects.h"
#include "reporting/ReportPainter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <cmath>

using PdfObjects::appendNumber;

namespace {

// 72 points to the inch over 25.4 mm to the inch, about 2.8346 points per millimetre.
constexpr qreal PointsPerMm = 72.0 / 25.4;
// How far a glyph may stand from where its font's advances put it before its place is written: a hundredth of a
// millimetre, a quarter of a dot at 600 dots per inch. Qt's shaping rounds each advance to 1/64 of a layout unit.
constexpr qreal PlaceTolerance = 0.01;
// Qt slants a face that has no italic of its own by about this much; bolder by a 24th of the em.
constexpr qreal SyntheticSlant = 0.2;
constexpr qreal SyntheticBoldStroke = 1.0 / 24;
// Pictures drawn from SVG are embedded at this resolution.
constexpr qreal SvgDotsPerMm = 300 / 25.4;

// Writes the three 8-bit channels as fractions from 0 to 1, as the rg and RG operators take them;
// a channel of 128 becomes 128/255, about 0.502, and any alpha is left out.
void appendColor(TPdfBytes &out, QRgb rgb)
{
    appendNumber(out, qRed(rgb) / 255.0);
    out += ' ';
    appendNumber(out, qGreen(rgb) / 255.0);
    out += ' ';
    appendNumber(out, qBlue(rgb) / 255.0);
}

void appendPoint(TPdfBytes &out, qreal x, qreal y)
{
    appendNumber(out, x);
    out += ' ';
    appendNumber(out, y);
}

// A glyph's number in a literal string: two bytes, with the bytes a string cannot hold as they are escaped.
void appendGlyph(TPdfBytes &out, quint32 glyph)
{
    // Parentheses and a backslash would end or escape the literal string, and a bare carriage
    // return would be read back as a line end; every other byte, zero included, may stand as it
    // is.
    const auto plain = [](char byte) { return byte != '(' && byte != ')' && byte != '\\' && byte != '\r'; };
    // The common case: both bytes can be written unescaped.
    if (plain(char(glyph >> 8)) && plain(char(glyph & 0xff))) {
        out += char(glyph >> 8);
        out += char(glyph & 0xff);
        return;
    }
    // At most four bytes, since each of the two may become a backslash pair; glyph 0x0028 gives
    // the byte 0x00, then backslash and '('.
    char bytes[4];
    size_t size = 0;
    for (const char byte : {char(glyph >> 8), char(glyph & 0xff)}) {
        switch (byte) {
        case '(':
        case ')':
        case '\\':
            bytes[size++] = '\\';
            bytes[size++] = byte;
            break;
        case '\r':
            bytes[size++] = '\\';
            bytes[size++] = 'r';
            break;
        default:
            bytes[size++] = byte;
        }
    }
    out.append(bytes, size);
}

} // namespace

// Pictures.

// What a picture shows, whichever copy of it an item holds: a logo set on several objects, or read again for each
// document of a batch, is embedded once.
QByteArray TPdfImages::contentKey(const QImage &image)
{
    {
        QMutexLocker locker(&m_lock);
        // Copies of one QImage share its cacheKey until one is changed, so a hit skips hashing
        // every pixel again.
        const auto known = m_contentKeys.constFind(image.cacheKey());
        if (known != m_contentKeys.cend())
            return *known;
    }
    // Width, height and format go in first, so the same bytes laid out in another shape or format
    // do not share a key.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const int format = int(image.format());
    const int size[] = {image.width(), image.height(), format};
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(size), sizeof size));
    // Only the pixels of each line: what pads a line to its stride is whatever the allocator left there.
    const qsizetype lineBytes = (qsizetype(image.width()) * image.depth() + 7) / 8;
    // With 1-bit pixels a 10-pixel line hashes (10 + 7) / 8 = 2 bytes; with 32-bit pixels it
    // hashes 40.
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), lineBytes));
    // In these formats the pixels are only indices into a palette, so the colour table is hashed
    // too, and the same indices with another palette get another key.
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB) {
        const QList<QRgb> colors = image.colorTable();
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(colors.constData()), colors.size() * sizeof(QRgb)));
    }
    // The hash is made outside the lock so several threads can hash pictures at once; two threads
    // hashing the same image both store the same key.
    const QByteArray key = hash.result();
    QMutexLocker locker(&m_lock);
    m_contentKeys.insert(image.cacheKey(), key);
    return key;
}

// An SVG is rendered at the box's size, so its key is the hash of its bytes plus that size; a
// bitmap's key is its content alone, behind a prefix that keeps the two kinds apart.
int TPdfImages::imageOf(const TPreparedItem &item, const QSizeF &sizeMm)
{
    QByteArray key;
    if (!item.svg.isEmpty()) {
        key = QCryptographicHash::hash(item.svg, QCryptographicHash::Sha1) + QByteArray::number(sizeMm.width()) + 'x' +
              QByteArray::number(sizeMm.height());
    } else if (!item.image.isNull()) {
        key = "image:" + contentKey(item.image);
    } else {
        // No SVG and no image: paintItem skips the picture on -1.
        return -1;
    }
    {
        QMutexLocker locker(&m_lock);
        // A known key returns the index already kept, without rendering or compressing again.
        const auto found = m_byKey.constFind(key);
        if (found != m_byKey.cend())
            return *found;
    }
    QImage picture;
    if (!item.svg.isEmpty()) {
        QSvgRenderer renderer(item.svg);
        // 300 dots per inch: a 50 mm wide box gives qRound(50 × 300 / 25.4) = 591 pixels, and a
        // side that rounds to zero still gets one pixel.
        const QSize pixels(std::max(1, qRound(sizeMm.width() * SvgDotsPerMm)),
                           std::max(1, qRound(sizeMm.height() * SvgDotsPerMm)));
        picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Transparent ground, so whatever the SVG leaves unpainted comes out with opacity 0 in the
        // mask.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    } else {
        picture = item.image;
    }
    TImage image;
    image.width = picture.width();
    image.height = picture.height();
    const bool alpha = picture.hasAlphaChannel();
    // Opaque pictures become three bytes a pixel; pictures with alpha become four, which the loop
    // splits into RGB samples and a separate grey opacity plane for the PDF soft mask.
    const QImage rgb = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray samples, opacity;
    samples.reserve(image.width * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        const uchar *line = rgb.constScanLine(y);
        if (!alpha) {
            // Only width × 3 bytes of each line are taken, leaving out the padding up to the
            // stride.
            samples.append(reinterpret_cast<const char *>(line), image.width * 3);
            continue;
        }
        for (int x = 0; x < image.width; ++x) {
            samples.append(reinterpret_cast<const char *>(line + x * 4), 3);
            opacity.append(char(line[x * 4 + 3]));
        }
    }
    image.samples = PdfObjects::deflate(samples);
    if (alpha)
        image.alpha = PdfObjects::deflate(opacity);
    // Rendering and compressing ran outside the lock, so another thread may have stored the same
    // key meanwhile; its index is returned and this copy dropped, keeping each key once.
    QMutexLocker locker(&m_lock);
    const auto found = m_byKey.constFind(key);
    if (found != m_byKey.cend())
        return *found;
    m_images.append(std::move(image));
    const int index = int(m_images.size() - 1);
    m_byKey.insert(key, index);
    return index;
}

// Writes every picture in the order imageOf kept them, under the lock. The mask object is made
// before its image so the image's /SMask can name its number, and the resource name /I with the
// index matches the "/I<n> Do" that paintItem writes.
QByteArray TPdfImages::write(const TPdfFonts::TNewObject &newObject, const TPdfFonts::TWriteObject &writeObject)
{
    QMutexLocker locker(&m_lock);
    QByteArray resources;
    for (qsizetype i = 0; i < m_images.size(); ++i) {
        const TImage &image = m_images.at(i);
        const QByteArray size =
            " /Width " + QByteArray::number(image.width) + " /Height " + QByteArray::number(image.height);
        // 0 stands for no mask in the /SMask test below.
        int mask = 0;
        if (!image.alpha.isEmpty()) {
            mask = newObject();
            writeObject(mask,
                        "<< /Type /XObject /Subtype /Image" + size +
                            " /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate true /Filter /FlateDecode "
                            "/Length " +
                            QByteArray::number(image.alpha.size()) + " >>",
                        &image.alpha);
        }
        const int object = newObject();
        writeObject(object,
                    "<< /Type /XObject /Subtype /Image" + size +
                        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true /Filter /FlateDecode" +
                        (mask ? " /SMask " + QByteArray::number(mask) + " 0 R" : QByteArray()) + " /Length " +
                        QByteArray::number(image.samples.size()) + " >>",
                    &image.samples);
        resources += "/I" + QByteArray::number(i) + ' ' + QByteArray::number(object) + " 0 R ";
    }
    return resources;
}

// Pages.

// Each painter of a document keeps the layouts of the texts it met last: a long report's page repeats its names,
// kinds and dates from the pages before, and several painters keep theirs side by side (a layout takes a few KiB:
// three painters keeping 4,000 each took the year's report to 149 MiB, 800 each to 130).
TPdfPagePainter::TPdfPagePainter(TPdfFonts &fonts, TPdfImages &images)
    : m_fonts(fonts), m_images(images), m_layouts(800)
{}

TPdfPagePainter::~TPdfPagePainter() = default;

int TPdfPagePainter::pagePoints(qreal mm)
{
    // At least one point, so a zero or negative size still gives a page.
    return std::max(1, qRound(mm * PointsPerMm));
}

void TPdfPagePainter::begin(qreal heightMm)
{
    m_out.clear();
    m_out.reserve(32 * 1024);
    // Millimetres from the top left corner, as the pages are laid out. The state set here ends with the content.
    m_out += "q ";
    // The matrix scales millimetres to points and flips y with the origin at the top: a 297 mm
    // page is 842 points, so y = 0 mm lands at 842 points, the top, and y = 297 mm at about 0.11
    // points.
    appendNumber(m_out, PointsPerMm, 6);
    m_out += " 0 0 ";
    appendNumber(m_out, -PointsPerMm, 6);
    m_out += " 0 ";
    appendNumber(m_out, TPdfPagePainter::pagePoints(heightMm), 4);
    m_out += " cm\n";
    // The remembered state is set so no real setting matches it (render mode back to 0, the PDF
    // default); the first font, colour and pen of each page are therefore written in full rather
    // than assumed from the last page.
    m_inText = false;
    m_font = -1;
    m_size = -1;
    m_render = 0;
    m_fillSet = m_strokeSet = false;
    m_lineWidth = -1;
    m_cap = -1;
    m_dash = -1;
}

void TPdfPagePainter::end()
{
    // A text object still open must close before the Q that balances begin's q.
    endText();
    m_out += "Q\n";
}

QByteArray TPdfPagePainter::paint(const TPreparedPage &page, QList<TPreparedItem> *waiting)
{
    begin(page.size.height());
    for (const TPreparedItem &item : page.items) {
        // Items waiting for the page count are set aside unpainted for a later paintItems call;
        // without `waiting` they are painted here as they are.
        if (waiting && item.totalPagesPending) {
            waiting->append(item);
            continue;
        }
        paintItem(item);
    }
    end();
    return m_out.toByteArray();
}

QByteArray TPdfPagePainter::paintItems(const QList<TPreparedItem> &items, qreal heightMm)
{
    begin(heightMm);
    for (const TPreparedItem &item : items)
        paintItem(item);
    end();
    return m_out.toByteArray();
}

void TPdfPagePainter::mergeGlyphUse()
{
    // The fonts take the glyphs gathered since the last merge, then m_use starts empty so each one
    // is handed over once.
    m_fonts.merge(m_use);
    m_use = TPdfGlyphUse();
}

void TPdfPagePainter::endText()
{
    if (m_inText) {
        m_out += "ET\n";
        m_inText = false;
    }
}

void TPdfPagePainter::setFill(const QColor &color)
{
    const QRgb rgb = color.rgb();
    // A fill equal to the last one written adds nothing to the stream.
    if (m_fillSet && m_fill == rgb)
        return;
    appendColor(m_out, rgb);
    m_out += " rg\n";
    m_fill = rgb;
    m_fillSet = true;
}

// Each part of the pen is written only when it differs from the last one written, so a run of
// lines with one pen costs little more than their paths.
void TPdfPagePainter::setStroke(const QColor &color, qreal width, int cap, Qt::PenStyle style)
{
    const QRgb rgb = color.rgb();
    if (!m_strokeSet || m_stroke != rgb) {
        appendColor(m_out, rgb);
        m_out += " RG\n";
        m_stroke = rgb;
        m_strokeSet = true;
    }
    if (width != m_lineWidth) {
        appendNumber(m_out, width, 4);
        m_out += " w\n";
        m_lineWidth = width;
    }
    if (cap != m_cap) {
        appendNumber(m_out, cap, 0);
        m_out += " J\n";
        m_cap = cap;
    }
    // The dash patterns of Qt's pens, in pen widths.
    const int dash = m_cap * 16 + int(style);
    // The dash key joins cap and style: cap 2 with Qt::DashLine (2) gives 2 × 16 + 2 = 34.
    if (dash != m_dash) {
        QList<qreal> pattern;
        switch (style) {
        case Qt::DashLine:
            pattern = {4, 2};
            break;
        case Qt::DotLine:
            pattern = {1, 2};
            break;
        case Qt::DashDotLine:
            pattern = {4, 2, 1, 2};
            break;
        case Qt::DashDotDotLine:
            pattern = {4, 2, 1, 2, 1, 2};
            break;
        // Solid and any other style give an empty array, "[] 0 d", a solid line.
        default:
            break;
        }
        m_out += '[';
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (i)
                m_out += ' ';
            // Lengths are in pen widths, so a 0.3 mm dashed pen gets [1.2 0.6]; a pen of width 0
            // uses 1 mm as its unit.
            appendNumber(m_out, pattern.at(i) * (width > 0 ? width : 1), 4);
        }
        m_out += "] 0 d\n";
        m_dash = dash;
    }
}

void TPdfPagePainter::paintItem(const TPreparedItem &item)
{
    switch (item.kind) {
    case TPreparedItem::Kind::Text:
        paintText(item);
        break;
    case TPreparedItem::Kind::RichText: {
        // The fill goes down first so the text lies on it, then the runs in their own colours,
        // then the frame on top.
        fillBox(item);
        // The text is laid out in the box's width less the padding on both sides.
        const TReportRichTextLayout layout(item.html, item.font, item.rect.width() - 2 * item.padding, item.direction);
        const QPointF origin = PreparedTextOrigin(item, layout.heightMm());
        // Passed to paintRuns, which calls it only when a glyph's characters are not yet known; it
        // covers every block of this item at once.
        const auto learn = [this, &layout] {
            for (const auto &[block, text] : layout.blockLayouts())
                learnTexts(*block, text);
        };
        for (const TReportRichTextLayout::TColoredRun &run : layout.glyphRuns(item.color))
            paintRuns({run.run}, origin, run.color, learn);
        paintFrame(item);
        break;
    }
    case TPreparedItem::Kind::Picture: {
        // The natural size, from the SVG's default size or the bitmap's pixels, lets
        // PreparedPictureRect fit the picture to the box.
        QSizeF natural = item.image.size();
        if (!item.svg.isEmpty())
            natural = QSvgRenderer(item.svg).defaultSize();
        const QRectF box = PreparedPictureRect(item, natural);
        const int image = m_images.imageOf(item, box.size());
        if (image < 0)
            break;
        endText();
        // The image's unit square is mapped to width across and -height up from the box's bottom,
        // so the picture's top row, drawn at the square's top, lands at the box's top on the
        // flipped page.
        m_out += "q ";
        appendNumber(m_out, box.width());
        m_out += " 0 0 ";
        appendNumber(m_out, -box.height());
        m_out += ' ';
        appendPoint(m_out, box.x(), box.bottom());
        m_out += " cm /I";
        appendNumber(m_out, image, 0);
        m_out += " Do Q\n";
        break;
    }
    case TPreparedItem::Kind::Line:
        endText();
        // Butt caps; the line runs from the rectangle's top left corner to its bottom right one.
        setStroke(item.color, item.penWidth, 0, item.penStyle);
        appendPoint(m_out, item.rect.left(), item.rect.top());
        m_out += " m ";
        appendPoint(m_out, item.rect.right(), item.rect.bottom());
        m_out += " l S\n";
        break;
    }
}

void TPdfPagePainter::paintFrame(const TPreparedItem &item)
{
    if (!item.frame)
        return;
    endText();
    // Square ends, as Qt's pens draw a frame.
    setStroke(item.color, item.frameWidth, 2, Qt::SolidLine);
    const QRectF r = item.rect;
    const auto edge = [this](QPointF from, QPointF to) {
        appendPoint(m_out, from.x(), from.y());
        m_out += " m ";
        appendPoint(m_out, to.x(), to.y());
        m_out += " l S\n";
    };
    // Each edge is its own stroked path; with square caps, where two edges meet the corner is
    // covered by their half-width ends.
    if (item.frame & Qt::TopEdge)
        edge(r.topLeft(), r.topRight());
    if (item.frame & Qt::BottomEdge)
        edge(r.bottomLeft(), r.bottomRight());
    if (item.frame & Qt::LeftEdge)
        edge(r.topLeft(), r.bottomLeft());
    if (item.frame & Qt::RightEdge)
        edge(r.topRight(), r.bottomRight());
}

void TPdfPagePainter::fillBox(const TPreparedItem &item)
{
    // An invalid colour means no fill.
    if (!item.fill.isValid())
        return;
    endText();
    setFill(item.fill);
    // "re" takes x, y, width and height; with the page's y pointing down, the rectangle runs down
    // from its top edge.
    appendPoint(m_out, item.rect.x(), item.rect.y());
    m_out += ' ';
    appendPoint(m_out, item.rect.width(), item.rect.height());
    m_out += " re f\n";
}

void TPdfPagePainter::paintText(const TPreparedItem &item)
{
    fillBox(item);
    if (!item.text.isEmpty()) {
        // Shaped layouts come from the painter's cache of recent texts, so text met again on later
        // pages is not shaped anew.
        const TPaintedText &text = m_layouts.textFor(item, item.rect.width() - 2 * item.padding);
        paintRuns(text.glyphRuns(), PreparedTextOrigin(item, text.heightMm()), item.color, [this, &text] {
            if (text.layout())
                learnTexts(*text.layout());
        });
    }
    paintFrame(item);
}

const TPdfPagePainter::TRunFont &TPdfPagePainter::runFont(const QRawFont &font)
{
    // Each raw font is looked up once per painter.
    auto found = m_runFonts.constFind(font);
    if (found != m_runFonts.cend())
        return *found;
    TRunFont shown;
    shown.face = m_fonts.faceOf(font);
    if (shown.face) {
        // Bold or italic is drawn by hand only when the raw font asks for it and the embedded face
        // lacks it; a font with no face keeps a null face and its runs are drawn as outlines.
        shown.bold = font.weight() >= QFont::DemiBold && !shown.face->bold;
        shown.italic = font.style() != QFont::StyleNormal && !shown.face->italic;
    }
    return *m_runFonts.insert(font, shown);
}

void TPdfPagePainter::paintRuns(const QList<QGlyphRun> &runs, const QPointF &originMm, const QColor &color,
                                const std::function<void()> &learn)
{
    // Learning happens at most once per call, since it covers every run of the layout at once.
    bool learnt = false;
    for (const QGlyphRun &run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        if (glyphs.isEmpty())
            continue;
        const QRawFont raw = run.rawFont();
        const TRunFont &font = runFont(raw);
        if (!font.face) {
            paintOutlines(run, originMm);
            continue;
        }
        const TPdfFace &face = *font.face;
        // A glyph that is not the plain form of one character (joined Arabic letters, ligatures): what the text
        // says there is learnt once from the layout, so that a reader of the PDF gets the characters back.
        if (!learnt) {
            for (quint32 glyph : glyphs) {
                // A glyph with no plain character whose face has no entry for it yet in
                // m_use.texts, not even the empty one learnRun leaves, triggers learning.
                if ((glyph >= face.plainCharacters.size() || face.plainCharacters[glyph] == 0) &&
                    !m_use.texts.value(face.index).contains(glyph)) {
                    learn();
                    learnt = true;
                    break;
                }
            }
        }
        const QList<QPointF> positions = run.positions();
        // Pixel size in layout units over units per millimetre is the size in millimetres, which
        // under the page's matrix is the Tf size.
        const qreal size = raw.pixelSize() / TReportTextLayout::UnitsPerMm;
        if (size <= 0)
            continue;
        if (!m_inText) {
            m_out += "BT\n";
            m_inText = true;
        }
        setFill(color);
        if (face.index != m_font || size != m_size) {
            m_out += "/F";
            appendNumber(m_out, face.index, 0);
            m_out += ' ';
            appendNumber(m_out, size, 4);
            m_out += " Tf\n";
            m_font = face.index;
            m_size = size;
        }
        const int render = font.bold ? 2 : 0;
        if (render != m_render) {
            if (render == 2) {
                m_inText = false;
                m_out += "ET\n";
                // Mode 2 fills and strokes each glyph; the stroke takes the text colour and a 24th
                // of the size (0.1 mm for a 2.4 mm font), with the current cap or butt when none
                // is set, and the text object is closed around the pen change.
                setStroke(color, size * SyntheticBoldStroke, m_cap < 0 ? 0 : m_cap, Qt::SolidLine);
                m_out += "BT\n";
                m_inText = true;
            }
            appendNumber(m_out, render, 0);
            m_out += " Tr\n";
            m_render = render;
        }
        // Glyphs go into TJ arrays per baseline: a move in y beyond the tolerance starts a new Tm,
        // a horizontal gap beyond it becomes a TJ adjustment, and otherwise each glyph follows its
        // face's own advance, tracked in penX.
        bool open = false;
        qreal penX = 0, lineY = 0;
        std::vector<bool> &used = m_use.glyphsOf(face);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const quint32 glyph = glyphs.at(i);
            if (glyph >= used.size())
                used.resize(glyph + 1);
            // Marks the glyph for the embedded subset; the face's flags grow to the highest glyph
            // number met.
            used[glyph] = true;
            const qreal x = originMm.x() + positions.at(i).x() / TReportTextLayout::UnitsPerMm;
            const qreal y = originMm.y() + positions.at(i).y() / TReportTextLayout::UnitsPerMm;
            if (!open || std::abs(y - lineY) > PlaceTolerance) {
                if (open)
                    m_out += ")] TJ\n";
                // y grows downwards on the page, upwards in the glyphs.
                if (font.italic) {
                    // The matrix [1 0 0.2 -1 x y] shears the glyphs: a point one unit up the glyph
                    // moves 0.2 units to the right, with y flipped to match the page.
                    m_out += "1 0 ";
                    appendNumber(m_out, SyntheticSlant);
                    m_out += " -1 ";
                } else {
                    m_out += "1 0 0 -1 ";
                }
                appendPoint(m_out, x, y);
                m_out += " Tm [(";
                open = true;
                penX = x;
                lineY = y;
            } else if (std::abs(x - penX) > PlaceTolerance) {
                m_out += ')';
                // TJ numbers are thousandths of the font size taken away from the position, so the
                // gap is negated: 0.5 mm further right at a 4 mm size writes -125.
                appendNumber(m_out, -(x - penX) * 1000 / size, 2);
                m_out += '(';
                penX = x;
            }
            appendGlyph(m_out, glyph);
            penX += face.advance(glyph, size);
        }
        if (open)
            m_out += ")] TJ\n";
        // Bars are filled rectangles drawn outside the text object, after the glyphs, in the
        // text's colour.
        if (run.underline() || run.strikeOut() || run.overline()) {
            endText();
            setFill(color);
            paintDecorations(run, originMm);
        }
    }
}

void TPdfPagePainter::paintDecorations(const QGlyphRun &run, const QPointF &originMm)
{
    const QRawFont raw = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    qreal left = positions.first().x();
    // The run spans from its leftmost glyph to the end of the last glyph's advance.
    qreal right = positions.last().x() + (advances.isEmpty() ? 0 : advances.last().x());
    for (const QPointF &position : positions)
        left = std::min(left, position.x());
    // Where Qt's painter puts them: whole units from the first glyph, the underline half a unit below the
    // font's underline position rounded up, kept within the descent.
    left = std::floor(left);
    right = std::floor(right);
    const qreal baseline = positions.first().y();
    const qreal thickness = raw.lineThickness();
    const auto bar = [&](qreal centre) {
        // A bar is centred on `centre`, its thickness split above and below, converted from layout
        // units to millimetres.
        const qreal top = originMm.y() + (centre - thickness / 2) / TReportTextLayout::UnitsPerMm;
        appendPoint(m_out, originMm.x() + left / TReportTextLayout::UnitsPerMm, top);
        m_out += ' ';
        appendPoint(m_out, (right - left) / TReportTextLayout::UnitsPerMm, thickness / TReportTextLayout::UnitsPerMm);
        m_out += " re f\n";
    };
    if (run.underline()) {
        // With underline position 1.3 the offset is ceil(1.3) + 0.5 = 2.5; with a descent of 2.8
        // it becomes min(2.5, 2.3) = 2.3, and with a descent of 2 it stays 2.5.
        qreal offset = std::ceil(raw.underlinePosition()) + 0.5;
        if (offset <= raw.descent())
            offset = std::min(offset, raw.descent() - 0.5);
        bar(baseline + offset);
    }
    if (run.strikeOut())
        bar(baseline - raw.ascent() / 3);
    if (run.overline())
        bar(baseline - raw.ascent());
}

void TPdfPagePainter::paintOutlines(const QGlyphRun &run, const QPointF &originMm)
{
    // A font a PDF cannot embed: its glyphs as filled shapes.
    endText();
    const QPainterPath path = TReportTextLayout::outline(run);
    const qreal scale = 1 / TReportTextLayout::UnitsPerMm;
    // Path points are in layout units from the origin; a curve is a CurveTo element followed by
    // two data elements, read together as one "c" with its control points and end point.
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const auto point = [&](const QPainterPath::Element &p) {
            appendPoint(m_out, originMm.x() + p.x * scale, originMm.y() + p.y * scale);
        };
        if (e.isMoveTo()) {
            point(e);
            m_out += " m\n";
        } else if (e.isLineTo()) {
            point(e);
            m_out += " l\n";
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            point(e);
            m_out += ' ';
            point(path.elementAt(i + 1));
            m_out += ' ';
            point(path.elementAt(i + 2));
            m_out += " c\n";
            i += 2;
        }
    }
    // One fill, nonzero winding, closes and paints every subpath of the run.
    m_out += "f\n";
}

void TPdfPagePainter::learnTexts(const TReportTextLayout &layout)
{
    for (int p = 0; p < layout.paragraphCount(); ++p)
        learnTexts(layout.paragraph(p), layout.paragraph(p).text());
}

void TPdfPagePainter::learnTexts(const QTextLayout &paragraph, const QString &text)
{
    for (int l = 0; l < paragraph.lineCount(); ++l) {
        const QTextLine line = paragraph.lineAt(l);
        for (const QGlyphRun &run : line.glyphRuns())
            learnRun(run);
        // Each character's glyphs, in the order the characters are written: the characters of one glyph (one
        // place on the line) are what it stands for.
        struct TPlaced {
            const TPdfFace *face;
            quint32 glyph;
            QString text;
        };
        QHash<QPair<QPair<int, quint32>, QPair<qint64, qint64>>, qsizetype> placed;
        QList<TPlaced> order;
        // c stays within both the line's characters and the paragraph's text.
        for (int c = line.textStart(); c < line.textStart() + line.textLength() && c < text.size(); ++c) {
            for (const QGlyphRun &run : line.glyphRuns(c, 1)) {
                const TRunFont &font = runFont(run.rawFont());
                if (!font.face)
                    continue;
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype i = 0; i < glyphs.size(); ++i) {
                    const quint32 glyph = glyphs.at(i);
                    if (glyph < font.face->plainCharacters.size() && font.face->plainCharacters[glyph] != 0)
                        continue;
                    // Characters that reach the same glyph of a face at the same place, to 1/64
                    // unit, are joined: a ligature met from both "f" and "i" gets the text "fi".
                    const QPair<QPair<int, quint32>, QPair<qint64, qint64>> key(
                        {font.face->index, glyph},
                        {qRound64(positions.at(i).x() * 64), qRound64(positions.at(i).y() * 64)});
                    const auto found = placed.constFind(key);
                    if (found != placed.cend()) {
                        order[*found].text += text.at(c);
                        continue;
                    }
                    placed.insert(key, order.size());
                    order.append({font.face, glyph, QString(text.at(c))});
                }
            }
        }
        // A glyph keeps the first text found for it; an empty entry left by learnRun counts as
        // unknown and is filled.
        for (const TPlaced &glyph : std::as_const(order)) {
            QString &known = m_use.texts[glyph.face->index][glyph.glyph];
            if (known.isEmpty())
                known = glyph.text;
        }
    }
}

void TPdfPagePainter::learnRun(const QGlyphRun &run)
{
    // A glyph whose characters cannot be found is not looked for again.
    const TRunFont &font = runFont(run.rawFont());
    if (!font.face)
        return;
    QHash<quint32, QString> &texts = m_use.texts[font.face->index];
    // The empty entry also stops paintRuns from learning again for that glyph.
    for (quint32 glyph : run.glyphIndexes()) {
        if ((glyph >= font.face->plainCharacters.size() || font.face->plainCharacters[glyph] == 0) &&
            !texts.contains(glyph))
            texts.insert(glyph, QString());
    }
}
