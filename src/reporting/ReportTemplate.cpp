/*
 * Reads a report template's XML into a TReportTemplate and answers questions about the template
 * once it is read. TReportTemplateReader walks the document top-down: the report, its one page,
 * the page's bands, and each band's objects, header, footer, groups and nested data bands, failing
 * on the first unknown element, attribute or bad value. Every band is owned by the template's
 * m_bands, and the other lists only point into it; objects are owned by their band and indexed by
 * lower-cased name. When the walk ends, finish collects the dataset aliases the template needs. A
 * failed load clears the template again, so no half-read template stays loaded.
 */
#include "reporting/ReportTemplate.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace {

// Arabic letters come from the second family when the first has none.
const QStringList FallbackFamilies = {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
                                      QStringLiteral("DejaVu Sans")};

// Only the first 512 bytes are checked for an opening <svg>, and after an XML declaration the
// first 4096 bytes. Bytes that pass neither test go to QImage::fromData.
bool isSvg(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(512).trimmed();
    return head.startsWith("<svg") || (head.startsWith("<?xml") && bytes.left(4096).contains("<svg"));
}

} // namespace

bool TReportObject::setText(const QString &text)
{
    // Only memo and rich-text objects take text. The content is replaced by a literal and marked
    // plain.
    if (m_kind != TReportObjectKind::Memo && m_kind != TReportObjectKind::RichText)
        return false;
    content = TReportText::literal(text);
    plainContent = true;
    return true;
}

bool TReportObject::setPicture(const QImage &picture)
{
    if (m_kind != TReportObjectKind::Picture)
        return false;
    // An object holds either a bitmap or SVG bytes, never both: setting one clears the other.
    image = picture;
    svg.clear();
    return true;
}

bool TReportObject::setPicture(const QByteArray &encoded)
{
    if (m_kind != TReportObjectKind::Picture)
        return false;
    image = QImage();
    svg.clear();
    // Empty bytes clear the picture and count as success.
    if (encoded.isEmpty())
        return true;
    if (isSvg(encoded)) {
        // SVG is checked by parsing it once and is then kept as bytes; the bitmap stays null.
        QSvgRenderer renderer(encoded);
        if (!renderer.isValid())
            return false;
        svg = encoded;
        return true;
    }
    image = QImage::fromData(encoded);
    // When the bytes do not decode, the picture is left empty, since both forms were cleared
    // above.
    return !image.isNull();
}

// Reads the XML of a template into a TReportTemplate. Strict: an element or attribute it does not know is an
// error, so that a misspelt name in a template is found by the template check instead of being ignored.
class TReportTemplateReader
{
public:
    // `folder` is where picture files named by the template are looked for.
    TReportTemplateReader(TReportTemplate &target, const QString &folder) : m_target(target), m_folder(folder) {}

    bool read(const QByteArray &xml)
    {
        m_xml.addData(xml);
        if (!m_xml.readNextStartElement())
            return fail(QStringLiteral("the file is not a report template"));
        if (m_xml.name() != QLatin1String("report"))
            return fail(QStringLiteral("the root element must be <report>"));
        // Nothing after the single report element is read. An XML error stops
        // readNextStartElement, and the loops then end as if the element had closed, so the
        // stream's error is checked afterwards.
        if (!readReport())
            return false;
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        return finish();
    }

    const QString &error() const { return m_error; }

private:
    TReportTemplate &m_target;
    QString m_folder;
    QXmlStreamReader m_xml;
    QString m_error;
    // One counter for every kind, so unnamed objects are numbered across kinds: Memo1, Line2,
    // Picture3.
    int m_unnamed = 0;
    // Data bands fed from JSON, checked against each other and against dataset aliases in
    // finish().
    QList<TReportBand *> m_jsonBands;

    bool fail(const QString &message)
    {
        // Only the first message is kept, with the line the reader had reached; later failures
        // never replace it.
        if (m_error.isEmpty())
            m_error = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(message);
        return false;
    }

    // The attributes of the current element, checked against the ones it may carry.
    bool checkAttributes(const QStringList &allowed)
    {
        for (const QXmlStreamAttribute &attribute : m_xml.attributes()) {
            // Attribute names are compared with letter case, so "Width" is refused where "width"
            // is allowed.
            if (!allowed.contains(attribute.name().toString()))
                return fail(QStringLiteral("<%1> has no attribute \"%2\"")
                                .arg(m_xml.name().toString(), attribute.name().toString()));
        }
        return true;
    }

    bool has(QLatin1String name) const { return m_xml.attributes().hasAttribute(name); }
    QString text(QLatin1String name, const QString &fallback = QString()) const
    {
        return has(name) ? m_xml.attributes().value(name).toString() : fallback;
    }

    // A length is 0 to 10000 millimetres: "12.5" gives 12.5, while "-1" or "abc" fails. A missing
    // optional length leaves `value` as it was.
    bool length(QLatin1String name, qreal &value, bool required)
    {
        if (!has(name)) {
            if (required)
                return fail(QStringLiteral("<%1> needs \"%2\"").arg(m_xml.name().toString(), QString(name)));
            return true;
        }
        bool ok = false;
        const qreal read = text(name).trimmed().toDouble(&ok);
        if (!ok || read < 0 || read > 10000)
            return fail(QStringLiteral("\"%1\" must be a length in millimetres").arg(QString(name)));
        value = read;
        return true;
    }

    bool boolean(QLatin1String name, bool &value)
    {
        if (!has(name))
            return true;
        // Letter case and surrounding spaces are ignored: " YES " is true. A missing attribute
        // leaves the default.
        const QString v = text(name).trimmed().toLower();
        if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes"))
            value = true;
        else if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no"))
            value = false;
        else
            return fail(QStringLiteral("\"%1\" must be true or false").arg(QString(name)));
        return true;
    }

    template <typename E> bool choice(QLatin1String name, E &value, const QList<std::pair<QString, E>> &choices)
    {
        if (!has(name))
            return true;
        // The value is lower-cased before the comparison, so every key given here is written in
        // lower case. The error lists the keys in the order given.
        const QString v = text(name).trimmed().toLower();
        for (const auto &[key, e] : choices) {
            if (key == v) {
                value = e;
                return true;
            }
        }
        QStringList keys;
        for (const auto &entry : choices)
            keys << entry.first;
        return fail(QStringLiteral("\"%1\" must be one of %2").arg(QString(name), keys.join(QLatin1String(", "))));
    }

    bool direction(TReportDirection &value)
    {
        return choice(QLatin1String("direction"), value,
                      {{QStringLiteral("auto"), TReportDirection::Auto},
                       {QStringLiteral("ltr"), TReportDirection::LeftToRight},
                       {QStringLiteral("rtl"), TReportDirection::RightToLeft}});
    }

    bool font(TReportFont &value)
    {
        if (has(QLatin1String("font-family"))) {
            QStringList families;
            // The families listed are followed by the fallback families not already named: "Arial,
            // Tahoma" becomes Arial, Tahoma, Noto Sans, Noto Sans Arabic, DejaVu Sans.
            for (const QString &family : text(QLatin1String("font-family")).split(u',', Qt::SkipEmptyParts))
                families << family.trimmed();
            for (const QString &fallback : FallbackFamilies) {
                if (!families.contains(fallback, Qt::CaseInsensitive))
                    families << fallback;
            }
            value.families = families;
        }
        if (has(QLatin1String("font-size"))) {
            bool ok = false;
            // A size outside 3 to 200 points fails the template, so the value stored here never
            // reaches a read template.
            value.pointSize = text(QLatin1String("font-size")).toDouble(&ok);
            if (!ok || value.pointSize < 3 || value.pointSize > 200)
                return fail(QStringLiteral("\"font-size\" must be between 3 and 200 points"));
        }
        return boolean(QLatin1String("bold"), value.bold) && boolean(QLatin1String("italic"), value.italic) &&
               boolean(QLatin1String("underline"), value.underline);
    }

    bool color(QLatin1String name, QColor &value)
    {
        if (!has(name))
            return true;
        const QColor read = QColor::fromString(text(name).trimmed());
        if (!read.isValid())
            return fail(QStringLiteral("\"%1\" is not a colour").arg(QString(name)));
        value = read;
        return true;
    }

    bool readReport()
    {
        if (!checkAttributes({QStringLiteral("version"), QStringLiteral("title")}))
            return false;
        // A template with no version attribute is read as version 1.
        if (text(QLatin1String("version"), QStringLiteral("1")) != QLatin1String("1"))
            return fail(QStringLiteral("only version 1 templates are understood"));
        m_target.m_title = text(QLatin1String("title"));
        bool pageSeen = false;
        while (m_xml.readNextStartElement()) {
            // Exactly one page: any other element, or a second page, fails.
            if (m_xml.name() != QLatin1String("page") || pageSeen)
                return fail(QStringLiteral("a report holds one <page>"));
            pageSeen = true;
            if (!readPage())
                return false;
        }
        if (!pageSeen)
            return fail(QStringLiteral("a report holds one <page>"));
        return true;
    }

    bool readPage()
    {
        if (!checkAttributes({QStringLiteral("paper"), QStringLiteral("width"), QStringLiteral("orientation"),
                              QStringLiteral("margins"), QStringLiteral("font-family"), QStringLiteral("font-size"),
                              QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("underline"),
                              QStringLiteral("direction")}))
            return false;
        TReportPageSetup &page = m_target.m_page;
        // Set before the page's own font attributes are read, so a page without font-family still
        // has the fallbacks. Every object copies this font as its default.
        page.font.families = FallbackFamilies;
        if (!choice(QLatin1String("paper"), page.paper,
                    {{QStringLiteral("a4"), TReportPaper::A4}, {QStringLiteral("roll"), TReportPaper::Roll}}))
            return false;
        // A roll is 80 mm wide unless given, at least 20 mm, and 0 tall. Its default margins are 4
        // 2 4 4; a margins attribute below may replace them.
        if (page.isRoll()) {
            qreal width = 80;
            if (!length(QLatin1String("width"), width, false))
                return false;
            if (width < 20)
                return fail(QStringLiteral("a roll is at least 20 mm wide"));
            page.size = QSizeF(width, 0);
            page.margins = QMarginsF(4, 2, 4, 4);
        } else {
            if (has(QLatin1String("width")))
                return fail(QStringLiteral("\"width\" is for rolls; A4 has its own size"));
            bool landscape = false;
            if (!choice(QLatin1String("orientation"), landscape,
                        {{QStringLiteral("portrait"), false}, {QStringLiteral("landscape"), true}}))
                return false;
            // A4 is 210 × 297 mm, turned to 297 × 210 for landscape.
            page.size = landscape ? QSizeF(297, 210) : QSizeF(210, 297);
        }
        if (has(QLatin1String("margins"))) {
            QList<qreal> values;
            for (const QString &part : text(QLatin1String("margins")).split(u' ', Qt::SkipEmptyParts)) {
                bool ok = false;
                values << part.toDouble(&ok);
                if (!ok || values.last() < 0 || values.last() > 100)
                    return fail(QStringLiteral("\"margins\" are one or four lengths (left top right bottom)"));
            }
            // One value is used for all four edges; four are read as left top right bottom. "5"
            // gives 5 on every edge, and two or three values fail.
            if (values.size() == 1)
                page.margins = QMarginsF(values[0], values[0], values[0], values[0]);
            else if (values.size() == 4)
                page.margins = QMarginsF(values[0], values[1], values[2], values[3]);
            else
                return fail(QStringLiteral("\"margins\" are one or four lengths (left top right bottom)"));
        }
        // A roll 20 mm wide with margins of 10 on both sides fails: 10 + 10 is not less than 20.
        if (page.margins.left() + page.margins.right() >= page.size.width())
            return fail(QStringLiteral("the margins leave no room"));
        if (!font(page.font) || !direction(page.direction))
            return false;

        // Body bands keep their document order. The page header and footer are kept apart, at most
        // one of each.
        while (m_xml.readNextStartElement()) {
            const QString element = m_xml.name().toString();
            TReportBand *band = nullptr;
            if (element == QLatin1String("title"))
                band = newBand(TReportBandKind::Title);
            else if (element == QLatin1String("pageHeader"))
                band = newBand(TReportBandKind::PageHeader);
            else if (element == QLatin1String("pageFooter"))
                band = newBand(TReportBandKind::PageFooter);
            else if (element == QLatin1String("summary"))
                band = newBand(TReportBandKind::Summary);
            else if (element == QLatin1String("data"))
                band = newBand(TReportBandKind::Data);
            else
                return fail(QStringLiteral("a page holds bands (title, pageHeader, data, summary, pageFooter), "
                                           "not <%1>")
                                .arg(element));
            if (!readBand(*band))
                return false;
            if (band->kind == TReportBandKind::PageHeader) {
                if (m_target.m_pageHeader)
                    return fail(QStringLiteral("a page has one page header"));
                m_target.m_pageHeader = band;
            } else if (band->kind == TReportBandKind::PageFooter) {
                if (m_target.m_pageFooter)
                    return fail(QStringLiteral("a page has one page footer"));
                m_target.m_pageFooter = band;
            } else {
                m_target.m_body.append(band);
            }
        }
        return true;
    }

    TReportBand *newBand(TReportBandKind kind)
    {
        // Every band, nested ones included, is owned here in the order it was created. Raw
        // pointers elsewhere point into this list, and finish() walks it to reach every band.
        m_target.m_bands.push_back(std::make_unique<TReportBand>());
        TReportBand *band = m_target.m_bands.back().get();
        band->kind = kind;
        return band;
    }

    bool readBand(TReportBand &band)
    {
        // The attributes a band may carry depend on its kind. first-page and repeat are read for
        // every kind below, but where they are not allowed checkAttributes has already refused
        // them, so the defaults stay.
        QStringList allowed = {QStringLiteral("name"), QStringLiteral("height"), QStringLiteral("visible")};
        if (band.kind == TReportBandKind::PageHeader)
            allowed << QStringLiteral("first-page");
        if (band.kind == TReportBandKind::Data)
            allowed << QStringLiteral("dataset") << QStringLiteral("source") << QStringLiteral("path");
        if (band.kind == TReportBandKind::Header)
            allowed << QStringLiteral("repeat");
        if (!checkAttributes(allowed))
            return false;
        band.name = text(QLatin1String("name"));
        if (!length(QLatin1String("height"), band.height, true) || !boolean(QLatin1String("visible"), band.visible) ||
            !boolean(QLatin1String("first-page"), band.printOnFirstPage) ||
            !boolean(QLatin1String("repeat"), band.repeatHeader))
            return false;
        if (band.kind == TReportBandKind::Data) {
            band.dataset = text(QLatin1String("dataset")).trimmed();
            const QString source = text(QLatin1String("source")).trimmed();
            // A data band has exactly one of "dataset" and "source"; neither or both fail.
            if (band.dataset.isEmpty() == source.isEmpty())
                return fail(QStringLiteral("a data band has either \"dataset\" or \"source\""));
            if (!source.isEmpty()) {
                if (!ParseFieldReference(source, band.source))
                    return fail(QStringLiteral("\"source\" must be alias.Field"));
                band.fromJson = true;
                band.jsonPath = text(QLatin1String("path")).trimmed();
                // A band fed from JSON needs a name because its rows are referred to by that name,
                // and "path" is only allowed with "source".
                if (band.name.isEmpty())
                    return fail(QStringLiteral("a data band fed from JSON needs a name: its rows are read as "
                                               "[name.member]"));
                m_jsonBands.append(&band);
            } else if (has(QLatin1String("path"))) {
                return fail(QStringLiteral("\"path\" goes with \"source\""));
            }
        }

        // Every band may hold objects. Header, footer, groups and nested data bands are only
        // allowed in a data band; the header and footer become bands of their own, read by this
        // same method.
        while (m_xml.readNextStartElement()) {
            const QString element = m_xml.name().toString();
            if (element == QLatin1String("memo")) {
                if (!readObject(band, TReportObjectKind::Memo))
                    return false;
            } else if (element == QLatin1String("richtext")) {
                if (!readObject(band, TReportObjectKind::RichText))
                    return false;
            } else if (element == QLatin1String("picture")) {
                if (!readObject(band, TReportObjectKind::Picture))
                    return false;
            } else if (element == QLatin1String("line")) {
                if (!readObject(band, TReportObjectKind::Line))
                    return false;
            } else if (band.kind == TReportBandKind::Data && element == QLatin1String("header")) {
                if (band.header)
                    return fail(QStringLiteral("a data band has one header"));
                band.header = newBand(TReportBandKind::Header);
                if (!readBand(*band.header))
                    return false;
            } else if (band.kind == TReportBandKind::Data && element == QLatin1String("footer")) {
                if (band.footer)
                    return fail(QStringLiteral("a data band has one footer"));
                band.footer = newBand(TReportBandKind::Footer);
                if (!readBand(*band.footer))
                    return false;
            } else if (band.kind == TReportBandKind::Data && element == QLatin1String("group")) {
                if (!readGroup(band))
                    return false;
            } else if (band.kind == TReportBandKind::Data && element == QLatin1String("data")) {
                TReportBand *child = newBand(TReportBandKind::Data);
                if (!readBand(*child))
                    return false;
                band.children.append(child);
            } else {
                return fail(QStringLiteral("<%1> cannot hold <%2>").arg(ReportBandElementName(band.kind), element));
            }
        }
        return true;
    }

    bool readGroup(TReportBand &band)
    {
        if (!checkAttributes({QStringLiteral("condition")}))
            return false;
        TReportGroup group;
        // The condition must be alias.Field, and the group is added only once its bands have all
        // been read.
        if (!ParseFieldReference(text(QLatin1String("condition")), group.condition))
            return fail(QStringLiteral("a group's \"condition\" must be alias.Field"));
        while (m_xml.readNextStartElement()) {
            const QString element = m_xml.name().toString();
            // A second groupHeader or groupFooter falls through to the error below, like any other
            // element.
            if (element == QLatin1String("groupHeader") && !group.header) {
                group.header = newBand(TReportBandKind::GroupHeader);
                if (!readBand(*group.header))
                    return false;
            } else if (element == QLatin1String("groupFooter") && !group.footer) {
                group.footer = newBand(TReportBandKind::GroupFooter);
                if (!readBand(*group.footer))
                    return false;
            } else {
                return fail(QStringLiteral("a group holds one groupHeader and one groupFooter, not <%1>").arg(element));
            }
        }
        band.groups.append(group);
        return true;
    }

    bool readObject(TReportBand &band, TReportObjectKind kind)
    {
        // Common attributes, widened by kind: memos add field, align, valign and wrap to the text
        // attributes; rich text takes the text attributes alone; pictures add file, keep-aspect
        // and dataset; lines add pen, style and color.
        QStringList allowed = {QStringLiteral("name"),  QStringLiteral("left"),   QStringLiteral("top"),
                               QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("visible")};
        const QStringList textual = {
            QStringLiteral("dataset"),   QStringLiteral("format"),     QStringLiteral("font-family"),
            QStringLiteral("font-size"), QStringLiteral("bold"),       QStringLiteral("italic"),
            QStringLiteral("underline"), QStringLiteral("color"),      QStringLiteral("fill"),
            QStringLiteral("direction"), QStringLiteral("autoheight"), QStringLiteral("padding"),
            QStringLiteral("frame"),     QStringLiteral("frame-width")};
        switch (kind) {
        case TReportObjectKind::Memo:
            allowed << textual << QStringLiteral("field") << QStringLiteral("align") << QStringLiteral("valign")
                    << QStringLiteral("wrap");
            break;
        case TReportObjectKind::RichText:
            allowed << textual;
            break;
        case TReportObjectKind::Picture:
            allowed << QStringLiteral("file") << QStringLiteral("keep-aspect") << QStringLiteral("dataset");
            break;
        case TReportObjectKind::Line:
            allowed << QStringLiteral("pen") << QStringLiteral("style") << QStringLiteral("color");
            break;
        case TReportObjectKind::Missing:
            break;
        }
        if (!checkAttributes(allowed))
            return false;

        auto object = std::make_unique<TReportObject>();
        object->m_kind = kind;
        object->m_name = text(QLatin1String("name")).trimmed();
        if (object->m_name.isEmpty()) {
            // The prefix is picked by int(kind), so this table follows the order of
            // TReportObjectKind's values, with an empty entry at 0.
            static const char *prefixes[] = {"", "Memo", "Rich", "Picture", "Line"};
            object->m_name = QString::fromLatin1(prefixes[int(kind)]) + QString::number(++m_unnamed);
        }
        // Names are unique without regard to letter case: "Total" and "TOTAL" clash.
        const QString key = object->m_name.toLower();
        if (m_target.m_objects.contains(key))
            return fail(QStringLiteral("two objects are named \"%1\"").arg(object->m_name));

        qreal left = 0, top = 0, width = 0, height = 0;
        // A line may leave width and height out; they then stay 0.
        const bool sized = kind != TReportObjectKind::Line;
        if (!length(QLatin1String("left"), left, false) || !length(QLatin1String("top"), top, false) ||
            !length(QLatin1String("width"), width, sized) || !length(QLatin1String("height"), height, sized))
            return false;
        object->rect = QRectF(left, top, width, height);
        // The page's font and direction are the defaults; a text object's own attributes override
        // them in readTextual.
        object->font = m_target.m_page.font;
        object->direction = m_target.m_page.direction;
        if (!boolean(QLatin1String("visible"), object->m_visible))
            return false;

        if (kind == TReportObjectKind::Memo || kind == TReportObjectKind::RichText) {
            if (!readTextual(*object))
                return false;
        } else if (kind == TReportObjectKind::Picture) {
            object->dataset = text(QLatin1String("dataset")).trimmed();
            if (!boolean(QLatin1String("keep-aspect"), object->keepAspect))
                return false;
            if (has(QLatin1String("file")) && !readPictureFile(*object, text(QLatin1String("file"))))
                return false;
            // Pictures and lines have no content. Skipping moves the reader past the element's
            // end, so that the band's loop sees the next sibling; anything inside is ignored.
            m_xml.skipCurrentElement();
        } else {
            if (!length(QLatin1String("pen"), object->penWidth, false) || !color(QLatin1String("color"), object->color))
                return false;
            if (!choice(QLatin1String("style"), object->penStyle,
                        {{QStringLiteral("solid"), Qt::SolidLine},
                         {QStringLiteral("dash"), Qt::DashLine},
                         {QStringLiteral("dot"), Qt::DotLine}}))
                return false;
            m_xml.skipCurrentElement();
        }
        // An object is indexed only once it has been read completely, so one that failed is never
        // found by name.
        m_target.m_objects.insert(key, object.get());
        band.objects.push_back(std::move(object));
        return true;
    }

    bool readTextual(TReportObject &object)
    {
        object.dataset = text(QLatin1String("dataset")).trimmed();
        object.format = text(QLatin1String("format"));
        // wrap is read here for rich text too, but checkAttributes refuses it there, so rich text
        // keeps the default word wrap.
        if (!font(object.font) || !color(QLatin1String("color"), object.color) ||
            !color(QLatin1String("fill"), object.fill) || !direction(object.direction) ||
            !boolean(QLatin1String("autoheight"), object.autoHeight) ||
            !boolean(QLatin1String("wrap"), object.wordWrap) ||
            !length(QLatin1String("padding"), object.padding, false) ||
            !length(QLatin1String("frame-width"), object.frameWidth, false))
            return false;
        if (!choice(QLatin1String("align"), object.align,
                    {{QStringLiteral("start"), TReportAlign::Start},
                     {QStringLiteral("end"), TReportAlign::End},
                     {QStringLiteral("left"), TReportAlign::Left},
                     {QStringLiteral("center"), TReportAlign::Center},
                     {QStringLiteral("right"), TReportAlign::Right},
                     {QStringLiteral("justify"), TReportAlign::Justify}}) ||
            !choice(QLatin1String("valign"), object.valign,
                    {{QStringLiteral("top"), TReportVAlign::Top},
                     {QStringLiteral("center"), TReportVAlign::Center},
                     {QStringLiteral("bottom"), TReportVAlign::Bottom}}))
            return false;
        if (has(QLatin1String("frame"))) {
            for (const QString &edge : text(QLatin1String("frame")).toLower().split(u' ', Qt::SkipEmptyParts)) {
                // The edges listed add up: "top bottom" frames the top and bottom, "all" sets all
                // four, and "none" adds nothing.
                if (edge == QLatin1String("all"))
                    object.frame = Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge;
                else if (edge == QLatin1String("top"))
                    object.frame |= Qt::TopEdge;
                else if (edge == QLatin1String("bottom"))
                    object.frame |= Qt::BottomEdge;
                else if (edge == QLatin1String("left"))
                    object.frame |= Qt::LeftEdge;
                else if (edge == QLatin1String("right"))
                    object.frame |= Qt::RightEdge;
                else if (edge != QLatin1String("none"))
                    return fail(QStringLiteral("\"frame\" lists edges: all, top, bottom, left, right or none"));
            }
        }
        // The field and the starting line are taken before readElementText, which moves the reader
        // to the element's end.
        const QString field = text(QLatin1String("field")).trimmed();
        const int line = int(m_xml.lineNumber());
        const QString source = m_xml.readElementText();
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        // A field needs the object's dataset and excludes text of its own. dataset="Orders" with
        // field="Total" becomes the text "[Orders.Total]".
        if (!field.isEmpty()) {
            if (object.dataset.isEmpty())
                return fail(QStringLiteral("\"field\" needs \"dataset\" on \"%1\"").arg(object.name()));
            if (!source.isEmpty())
                return fail(QStringLiteral("\"%1\" has both a field and a text").arg(object.name()));
            TReportReference reference;
            if (!ParseFieldReference(object.dataset + u'.' + field, reference))
                return fail(QStringLiteral("\"field\" must be a field name on \"%1\"").arg(object.name()));
            QString error;
            TReportText::parse(u'[' + reference.alias + u'.' + reference.field + u']', object.content, error);
            return true;
        }
        QString error;
        if (!TReportText::parse(source, object.content, error)) {
            // The line where the element began is reported, since the reader is now at its end.
            m_error = QStringLiteral("line %1: \"%2\": %3").arg(line).arg(object.name(), error);
            return false;
        }
        return true;
    }

    bool readPictureFile(TReportObject &object, const QString &file)
    {
        // Only pictures that ship with the templates: never an absolute path or one that leaves the folder.
        const QString cleaned = QDir::cleanPath(file.trimmed());
        if (cleaned.isEmpty() || QDir::isAbsolutePath(cleaned) || cleaned.startsWith(QLatin1String("..")) ||
            cleaned.contains(u'\\') || cleaned.contains(u':'))
            return fail(QStringLiteral("the picture file \"%1\" must lie in the template's folder").arg(file));
        QFile in(QDir(m_folder).filePath(cleaned));
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("the picture file \"%1\" cannot be read").arg(file));
        // setPicture tells SVG from other formats and refuses bytes that are neither.
        if (!object.setPicture(in.readAll()))
            return fail(QStringLiteral("\"%1\" is not a picture").arg(file));
        return true;
    }

    bool finish()
    {
        QStringList local;
        // JSON-fed band names must differ without regard to letter case. These names are local:
        // they are never asked of the caller as aliases.
        for (TReportBand *band : m_jsonBands) {
            if (local.contains(band->name, Qt::CaseInsensitive))
                return fail(QStringLiteral("two data bands are named \"%1\"").arg(band->name));
            local << band->name;
        }
        QStringList &aliases = m_target.m_aliases;
        // Aliases are kept in the order they are first met and in their first spelling; a repeat
        // in another letter case is skipped.
        auto add = [&](const QString &alias) {
            if (!alias.isEmpty() && !local.contains(alias, Qt::CaseInsensitive) &&
                !aliases.contains(alias, Qt::CaseInsensitive))
                aliases << alias;
        };
        // m_bands holds nested bands as well, so aliases used at any depth are found: band
        // datasets, JSON sources, group conditions, object datasets and references in text.
        for (const auto &band : m_target.m_bands) {
            add(band->dataset);
            if (band->fromJson)
                add(band->source.alias);
            for (const TReportGroup &group : band->groups)
                add(group.condition.alias);
            for (const auto &object : band->objects) {
                add(object->dataset);
                for (const TReportText::TSegment &segment : object->content.segments()) {
                    if (segment.isReference)
                        add(segment.reference.alias);
                }
            }
        }
        // A dataset with the same name as a JSON-fed band would be read as that band's rows, so it
        // fails.
        for (const auto &band : m_target.m_bands) {
            if (!band->dataset.isEmpty() && local.contains(band->dataset, Qt::CaseInsensitive))
                return fail(QStringLiteral("the data band \"%1\" has the name of a dataset alias").arg(band->dataset));
        }
        return true;
    }
};

QString ReportBandElementName(TReportBandKind kind)
{
    // The element names of the XML, for messages; an empty string for a kind not listed.
    switch (kind) {
    case TReportBandKind::Title:
        return QStringLiteral("title");
    case TReportBandKind::PageHeader:
        return QStringLiteral("pageHeader");
    case TReportBandKind::PageFooter:
        return QStringLiteral("pageFooter");
    case TReportBandKind::Summary:
        return QStringLiteral("summary");
    case TReportBandKind::Data:
        return QStringLiteral("data");
    case TReportBandKind::Header:
        return QStringLiteral("header");
    case TReportBandKind::Footer:
        return QStringLiteral("footer");
    case TReportBandKind::GroupHeader:
        return QStringLiteral("groupHeader");
    case TReportBandKind::GroupFooter:
        return QStringLiteral("groupFooter");
    }
    return QString();
}

TReportTemplate::TReportTemplate() = default;
TReportTemplate::~TReportTemplate() = default;

void TReportTemplate::clear()
{
    m_loaded = false;
    m_error.clear();
    m_path.clear();
    m_title.clear();
    m_page = TReportPageSetup();
    // The pointer lists are emptied before m_bands, which owns what they point to.
    m_body.clear();
    m_pageHeader = nullptr;
    m_pageFooter = nullptr;
    m_objects.clear();
    m_aliases.clear();
    m_bands.clear();
}

bool TReportTemplate::load(const QString &path)
{
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("The report template %1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    // The file's own folder is given, so picture files are found beside the template.
    return loadFromData(file.readAll(), path, QFileInfo(path).absolutePath());
}

bool TReportTemplate::loadFromData(const QByteArray &xml, const QString &sourceName, const QString &folder)
{
    clear();
    TReportTemplateReader reader(*this, folder);
    if (!reader.read(xml)) {
        const QString error = QStringLiteral("The report template %1 is not valid: %2").arg(sourceName, reader.error());
        // clear() also empties m_error, so the message is saved first and set again after the
        // half-read bands are dropped.
        clear();
        m_error = error;
        return false;
    }
    m_path = sourceName;
    m_loaded = true;
    return true;
}

QStringList TReportTemplate::aliases() const
{
    return m_aliases;
}

QStringList TReportTemplate::foreignAliases(const QStringList &owned) const
{
    // Keeps the template's order and spelling of each alias.
    QStringList foreign;
    for (const QString &alias : m_aliases) {
        if (!owned.contains(alias, Qt::CaseInsensitive))
            foreign << alias;
    }
    return foreign;
}

TReportObject *TReportTemplate::findObject(QStringView name) const
{
    // Keys are lower-cased names, so the name asked for is lower-cased too; null when there is
    // none.
    return m_objects.value(name.toString().toLower(), nullptr);
}

TReportObjectKind TReportTemplate::objectKind(QStringView name) const
{
    const TReportObject *object = findObject(name);
    return object ? object->kind() : TReportObjectKind::Missing;
}

QList<TReportObject *> TReportTemplate::objects() const
{
    // Objects of every band in m_bands order, nested bands included.
    QList<TReportObject *> all;
    for (const auto &band : m_bands) {
        for (const auto &object : band->objects)
            all << object.get();
    }
    return all;
}

bool TReportTemplate::refersToTotalPages() const
{
    for (const auto &band : m_bands) {
        for (const auto &object : band->objects) {
            if (object->content.refersTo(TReportReference::Kind::TotalPages))
                return true;
        }
    }
    return false;
}

// True when no object prints the page count. Otherwise each object that does must be a memo
// without autoheight and without a format, and none of its page-count references may carry a
// format of its own.
bool TReportTemplate::totalPagesCanWait() const
{
    for (const auto &band : m_bands) {
        for (const auto &object : band->objects) {
            if (!object->content.refersTo(TReportReference::Kind::TotalPages))
                continue;
            if (object->kind() != TReportObjectKind::Memo || object->autoHeight || !object->format.isEmpty())
                return false;
            for (const TReportText::TSegment &segment : object->content.segments()) {
                if (segment.isReference && segment.reference.kind == TReportReference::Kind::TotalPages &&
                    segment.reference.hasFormat)
                    return false;
            }
        }
    }
    return true;
}
