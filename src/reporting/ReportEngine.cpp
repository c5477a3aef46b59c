#include "reporting/ReportEngine.h"

#include "reporting/ReportTextLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr qreal Epsilon = 1e-6;
// Texts whose heights are remembered at most (the distinct names of a year's orders stay far below).
constexpr qsizetype MaxMeasuredTexts = 20000;
// A data band of fewer rows is laid out where its pages are filled: threads would start for nothing.
constexpr int RowsWorthThreads = 256;
// Rows a thread lays out ahead at a time (about a page of a list), and how many such runs may wait for the pages per
// thread: what waits is what the report holds beyond the page being filled.
constexpr int RowsInARun = 64;
constexpr int RunsAheadPerThread = 3;

QString bandLabel(const TReportBand &band)
{
    return band.name.isEmpty() ? ReportBandElementName(band.kind) : band.name;
}

// One band laid out: its height and its items, with positions relative to the band's top left corner.
struct TBandInstance {
    qreal height = 0;
    QList<TPreparedItem> items;
    QList<const TReportObject *> objects; // the object of each item, from a thread that lays rows out ahead
};

class TRowsAhead;
// Stops the threads of rows laid out ahead (defined once TRowsAhead is).
struct TRowsAheadEnd {
    void operator()(TRowsAhead *ahead) const;
};
using TRowsAheadPtr = std::unique_ptr<TRowsAhead, TRowsAheadEnd>;

class TReportEngine
{
    friend class TRowsAhead;

public:
    TReportEngine(const TReportTemplate &t, const QHash<QString, TReportDataset> &datasets, const QDateTime &now,
                  const TReportPageStream *stream = nullptr)
        : m_template(t), m_datasets(datasets), m_now(now), m_setup(t.page()), m_stream(stream)
    {
        m_fallbackDirection = m_setup.direction == TReportDirection::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        for (const TReportBand *band : t.bodyBands())
            collectJsonBands(*band, m_jsonBands);
    }

    TPreparedReport run()
    {
        // The pages of a first pass only count: their texts are never shown, so they need not be written.
        m_totalPagesWait = m_stream && m_stream->totalPagesMayWait && m_template.refersToTotalPages() &&
                           m_template.totalPagesCanWait();
        m_passes = m_template.refersToTotalPages() && !m_totalPagesWait ? 2 : 1;
        m_counting = m_passes == 2;
        runPass();
        if (m_passes == 2 && !m_stopped) {
            m_totalPages = m_pagesMade;
            m_counting = false;
            m_pass = 1;
            runPass();
        }
        return std::move(m_out);
    }

    ~TReportEngine();

    int pagesMade() const { return m_pagesMade; }
    bool stopped() const { return m_stopped; }

    // For a thread that lays the rows of a data band out ahead of the pages: as the pages' own pass would (counting
    // or not, the number of pages waiting or not), each item telling its object.
    void layOutRowsFor(const TReportEngine &pages)
    {
        m_counting = pages.m_counting;
        m_totalPagesWait = pages.m_totalPagesWait;
        m_recordObjects = true;
    }
    // The band of `row` of the outermost data band `alias`, as the pages would lay it out there; the errors it found
    // go to `errors`.
    TBandInstance layOutRow(const TReportBand &band, const QString &alias, int row, QStringList &errors)
    {
        m_current[alias] = row;
        m_line = row + 1;
        TBandInstance instance = layoutBand(band);
        errors = std::move(m_out.errors);
        m_out.errors = QStringList();
        return instance;
    }

private:
    const TReportTemplate &m_template;
    const QHash<QString, TReportDataset> &m_datasets;
    const QDateTime m_now;
    const TReportPageSetup m_setup;
    Qt::LayoutDirection m_fallbackDirection = Qt::LeftToRight;
    int m_totalPages = 0;
    const TReportPageStream *m_stream = nullptr;
    int m_passes = 1;
    int m_pass = 0;
    bool m_counting = false;       // a pass that only counts the pages
    bool m_totalPagesWait = false; // [TotalPages] is left open (TotalPagesMark) and filled in later
    int m_pagesMade = 0;           // finished pages of this pass
    bool m_stopped = false;
    bool m_recordObjects = false; // items tell their objects (TBandInstance::objects)
    int m_dataDepth = 0;          // data bands being printed, one inside the other
    int m_progressRow = 0;        // the outermost data band's row, of
    int m_progressRows = 0;
    // Each text object's item before its text and place are known, made once: its items share its font.
    QHash<const TReportObject *, TPreparedItem> m_textItems;
    const TPreparedItem m_blankItem;
    // The height a growing object takes with a text: the rows of a long report repeat the same few names and
    // kinds, and laying a text out is the dearest part of a row.
    QHash<std::pair<const TReportObject *, QString>, qreal> m_heights;

    TPreparedReport m_out;
    QHash<QString, TReportDataset> m_local; // rows of JSON bands, by lower-case band name
    // Names in lower case as they are looked up: each field of a row names its dataset and column again.
    mutable QHash<QString, QString> m_lowerCase;
    QStringList m_jsonBands; // lower-case names of the JSON bands: their rows change from row to row
    // Where a field reference of the template reads, found the first time: its dataset and column (or the error
    // each use reports again).
    struct TResolvedField {
        bool eachTime = false; // a JSON band's rows: looked up at each use
        QString alias;         // lower case
        const TReportDataset *rows = nullptr;
        int column = -1;
        QString failure;
    };
    QHash<const TReportReference *, TResolvedField> m_fields;
    qsizetype m_itemsPerPage = 0;                // the most a finished page held
    QHash<QString, int> m_current;               // lower-case alias -> current row
    QHash<QString, std::pair<int, int>> m_scope; // lower-case alias -> rows [first, last) aggregates count
    int m_line = 0;

    // The page being filled.
    int m_pageNumber = 0;
    qreal m_y = 0;
    qreal m_bodyStart = 0;
    qreal m_bodyBottom = 0;
    qreal m_footerReserve = 0;
    QList<const TReportBand *> m_repeatedHeaders;

    void error(const QString &message)
    {
        if (!m_out.errors.contains(message))
            m_out.errors << message;
    }

    // --- Values -------------------------------------------------------------------------------------------

    const QString &lowerCase(const QString &name) const
    {
        auto found = m_lowerCase.constFind(name);
        if (found == m_lowerCase.cend())
            found = m_lowerCase.insert(name, name.toLower());
        return found.value();
    }

    const TReportDataset *dataset(const QString &alias)
    {
        const QString &key = lowerCase(alias);
        auto local = m_local.constFind(key);
        if (local != m_local.constEnd())
            return &local.value();
        auto bound = m_datasets.constFind(key);
        if (bound != m_datasets.constEnd())
            return &bound.value();
        error(QStringLiteral("The dataset \"%1\" is not bound.").arg(alias));
        return nullptr;
    }

    int currentRow(const QString &alias) const { return m_current.value(lowerCase(alias), 0); }

    int column(const TReportDataset &rows, const QString &alias, const QString &field)
    {
        const int index = rows.columnIndexOfLowerCase(lowerCase(field));
        // An unopened or empty dataset without columns cannot tell a wrong name from a right one.
        if (index < 0 && !rows.columns().isEmpty())
            error(QStringLiteral("The dataset \"%1\" has no field \"%2\".").arg(alias, field));
        return index;
    }

    QVariant fieldValue(const QString &alias, const QString &field)
    {
        const TReportDataset *rows = dataset(alias);
        if (!rows)
            return QVariant();
        const int index = column(*rows, alias, field);
        if (index < 0 || !rows->hasRow(0))
            return QVariant();
        return rows->value(currentRow(alias), index);
    }

    std::pair<int, int> scope(const QString &alias, const TReportDataset &rows) const
    {
        return m_scope.value(lowerCase(alias), {0, rows.rowCount()});
    }

    TResolvedField resolve(const TReportReference &ref)
    {
        TResolvedField field;
        field.alias = lowerCase(ref.alias);
        if (m_jsonBands.contains(field.alias)) {
            field.eachTime = true;
            return field;
        }
        const auto bound = m_datasets.constFind(field.alias);
        if (bound == m_datasets.cend()) {
            field.failure = QStringLiteral("The dataset \"%1\" is not bound.").arg(ref.alias);
            return field;
        }
        field.rows = &bound.value();
        field.column = field.rows->columnIndexOfLowerCase(lowerCase(ref.field));
        if (field.column < 0 && !field.rows->columns().isEmpty())
            field.failure = QStringLiteral("The dataset \"%1\" has no field \"%2\".").arg(ref.alias, ref.field);
        return field;
    }

    // The value of a template's [alias.Field], as fieldValue() reads it.
    QVariant fieldValue(const TReportReference &ref)
    {
        auto found = m_fields.constFind(&ref);
        if (found == m_fields.cend())
            found = m_fields.insert(&ref, resolve(ref));
        const TResolvedField &field = *found;
        if (field.eachTime)
            return fieldValue(ref.alias, ref.field);
        if (!field.failure.isEmpty())
            error(field.failure);
        if (!field.rows || field.column < 0 || !field.rows->hasRow(0))
            return QVariant();
        return field.rows->value(m_current.value(field.alias, 0), field.column);
    }

    QVariant referenceValue(const TReportReference &ref)
    {
        using K = TReportReference::Kind;
        switch (ref.kind) {
        case K::Field:
            return fieldValue(ref);
        case K::Sum: {
            const TReportDataset *rows = dataset(ref.alias);
            if (!rows)
                return QVariant();
            const int index = column(*rows, ref.alias, ref.field);
            TMoney sum;
            if (index >= 0) {
                const auto [first, last] = scope(ref.alias, *rows);
                for (int row = first; row < last; ++row) {
                    if (const std::optional<TMoney> amount = ReportFormat::ReadAmount(rows->value(row, index)))
                        sum += *amount;
                }
            }
            return sum.toShortestString();
        }
        case K::Count: {
            const TReportDataset *rows = dataset(ref.alias);
            if (!rows)
                return 0;
            const auto [first, last] = scope(ref.alias, *rows);
            return last - first;
        }
        case K::Page:
            return m_pageNumber;
        case K::TotalPages:
            if (m_totalPagesWait)
                return QString(QChar(TotalPagesMark));
            return m_totalPages > 0 ? m_totalPages : m_pageNumber;
        case K::Line:
            return m_line;
        case K::Now:
            return m_now;
        }
        return QVariant();
    }

    // The text of a memo: the template's literal parts as written, each reference's value as it is. A value is
    // appended and never read again, so a value that looks like a reference prints as those characters.
    QString expand(const TReportObject &object, bool markup)
    {
        QString result;
        for (const TReportText::TSegment &segment : object.content.segments()) {
            if (!segment.isReference) {
                result += markup && object.plainContent ? escapeMarkup(segment.literal) : segment.literal;
                continue;
            }
            const TReportReference &ref = segment.reference;
            const QString value =
                ReportFormat::FormatValue(referenceValue(ref), ref.hasFormat ? ref.format : object.format);
            result += markup ? escapeMarkup(value) : value;
        }
        return result;
    }

    static QString escapeMarkup(const QString &text)
    {
        return text.toHtmlEscaped().replace(u'\n', QLatin1String("<br/>"));
    }

    // --- Bands ----------------------------------------------------------------------------------------------

    struct TEntry {
        explicit TEntry(const TPreparedItem &blank) : item(blank) {}
        const TReportObject *object = nullptr;
        bool visible = false;
        qreal top = 0;
        qreal bottom = 0;
        qreal height = 0; // after layout
        TPreparedItem item;
    };

    // An object's items start as a copy of one made the first time: a default QFont asks the application for its
    // font, which a long report would do for every cell.
    TPreparedItem textItem(const TReportObject &object, const QString &band)
    {
        auto known = m_textItems.constFind(&object);
        if (known == m_textItems.cend())
            known = m_textItems.insert(&object, newTextItem(object, band));
        TPreparedItem item = *known;
        item.band = band;
        return item;
    }

    TPreparedItem newTextItem(const TReportObject &object, const QString &band)
    {
        TPreparedItem item;
        item.kind =
            object.kind() == TReportObjectKind::RichText ? TPreparedItem::Kind::RichText : TPreparedItem::Kind::Text;
        item.name = object.name();
        item.band = band;
        item.rect = object.rect;
        item.font = TReportTextLayout::toFont(object.font);
        item.color = object.color;
        item.fill = object.fill;
        item.align = object.align;
        item.valign = object.valign;
        item.directionMode = object.direction;
        item.wordWrap = object.wordWrap;
        item.padding = object.padding;
        item.frame = object.frame;
        item.frameWidth = object.frameWidth;
        return item;
    }

    qreal measureText(TPreparedItem &item, const TReportObject &object)
    {
        // Counting pages needs the heights alone, and an object that does not grow keeps its own.
        if (m_counting && !object.autoHeight)
            return item.rect.height();
        const qreal innerWidth = item.rect.width() - 2 * item.padding;
        if (item.kind == TPreparedItem::Kind::RichText) {
            item.html = expand(object, true);
            TReportRichTextLayout layout(item.html, item.font, innerWidth, item.direction);
            item.text = layout.plainText();
            item.direction = TReportTextLayout::detectDirection(item.text, m_fallbackDirection);
            if (object.direction == TReportDirection::LeftToRight)
                item.direction = Qt::LeftToRight;
            else if (object.direction == TReportDirection::RightToLeft)
                item.direction = Qt::RightToLeft;
            if (!object.autoHeight)
                return item.rect.height();
            if (item.text.isEmpty())
                return 0;
            return std::max(item.rect.height(),
                            TReportRichTextLayout(item.html, item.font, innerWidth, item.direction).heightMm() +
                                2 * item.padding);
        }
        item.text = expand(object, false);
        item.totalPagesPending = m_totalPagesWait && object.content.refersTo(TReportReference::Kind::TotalPages);
        switch (object.direction) {
        case TReportDirection::LeftToRight:
            item.direction = Qt::LeftToRight;
            break;
        case TReportDirection::RightToLeft:
            item.direction = Qt::RightToLeft;
            break;
        case TReportDirection::Auto:
            item.direction = TReportTextLayout::detectDirection(item.text, m_fallbackDirection);
            break;
        }
        if (!object.autoHeight)
            return item.rect.height();
        if (item.text.isEmpty())
            return 0;
        // The same object with the same text always measures the same (its direction comes from the text).
        const std::pair<const TReportObject *, QString> key(&object, item.text);
        if (const auto known = m_heights.constFind(key); known != m_heights.cend())
            return *known;
        const TReportTextLayout layout(item.text, item.font, innerWidth, item.align, item.directionMode, item.direction,
                                       item.wordWrap);
        const qreal height = std::max(item.rect.height(), layout.heightMm() + 2 * item.padding);
        if (m_heights.size() >= MaxMeasuredTexts)
            m_heights.clear();
        m_heights.insert(key, height);
        return height;
    }

    TBandInstance layoutBand(const TReportBand &band)
    {
        TBandInstance instance;
        if (!band.visible)
            return instance;
        const QString label = bandLabel(band);
        QList<TEntry> entries;
        entries.reserve(qsizetype(band.objects.size()));
        bool moves = false;
        for (const auto &owned : band.objects) {
            const TReportObject &object = *owned;
            TEntry entry(m_blankItem);
            entry.object = &object;
            entry.visible = object.isVisible();
            entry.top = object.rect.top();
            entry.bottom = object.rect.bottom();
            entry.height = 0;
            if (entry.visible) {
                switch (object.kind()) {
                case TReportObjectKind::Memo:
                case TReportObjectKind::RichText:
                    entry.item = textItem(object, label);
                    entry.height = measureText(entry.item, object);
                    break;
                case TReportObjectKind::Picture:
                    entry.item.kind = TPreparedItem::Kind::Picture;
                    entry.item.image = object.image;
                    entry.item.svg = object.svg;
                    entry.item.keepAspect = object.keepAspect;
                    entry.height = object.rect.height();
                    break;
                case TReportObjectKind::Line:
                    entry.item.kind = TPreparedItem::Kind::Line;
                    entry.item.color = object.color;
                    entry.item.penStyle = object.penStyle;
                    entry.item.penWidth = object.penWidth;
                    entry.height = object.rect.height();
                    break;
                case TReportObjectKind::Missing:
                    break;
                }
                entry.item.name = object.name();
                entry.item.band = label;
                entry.item.rect = object.rect;
            }
            if (std::abs(entry.height - object.rect.height()) > Epsilon)
                moves = true;
            entries.append(std::move(entry));
        }

        instance.items.reserve(entries.size());
        if (m_recordObjects)
            instance.objects.reserve(entries.size());
        if (!moves) {
            instance.height = band.height;
            for (TEntry &entry : entries) {
                if (!entry.visible)
                    continue;
                instance.items.append(std::move(entry.item));
                if (m_recordObjects)
                    instance.objects.append(entry.object);
            }
            return instance;
        }

        // Space is taken out where only hidden (or shrunk) objects stood, and added below an object that grew;
        // every object keeps its place relative to the ones above it.
        QList<qreal> edges{0, band.height};
        std::map<qreal, qreal> grown; // original bottom edge -> growth
        for (const TEntry &entry : entries) {
            const qreal kept = std::min(entry.height, entry.bottom - entry.top);
            edges << entry.top << entry.bottom << entry.top + kept;
            if (entry.height > entry.bottom - entry.top + Epsilon) {
                qreal &growth = grown[entry.bottom];
                growth = std::max(growth, entry.height - (entry.bottom - entry.top));
            }
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end(), [](qreal a, qreal b) { return std::abs(a - b) < Epsilon; }),
                    edges.end());
        QList<std::pair<qreal, qreal>> collapsed;
        for (int i = 0; i + 1 < edges.size(); ++i) {
            const qreal a = edges[i];
            const qreal b = edges[i + 1];
            bool occupied = false;
            bool vacated = false;
            for (const TEntry &entry : entries) {
                const qreal keptBottom = entry.top + std::min(entry.height, entry.bottom - entry.top);
                if (entry.top <= a + Epsilon && keptBottom >= b - Epsilon)
                    occupied = true;
                else if (keptBottom <= a + Epsilon && entry.bottom >= b - Epsilon)
                    vacated = true;
            }
            if (vacated && !occupied)
                collapsed.append({a, b});
        }
        auto map = [&](qreal y) {
            qreal mapped = y;
            for (const auto &[a, b] : collapsed) {
                if (b <= y + Epsilon)
                    mapped -= b - a;
            }
            for (const auto &[edge, growth] : grown) {
                if (edge <= y + Epsilon)
                    mapped += growth;
            }
            return mapped;
        };
        instance.height = std::max<qreal>(0, map(band.height));
        for (TEntry &entry : entries) {
            if (!entry.visible)
                continue;
            entry.item.rect.moveTop(map(entry.top));
            entry.item.rect.setHeight(entry.height);
            instance.height = std::max(instance.height, entry.item.rect.bottom());
            instance.items.append(std::move(entry.item));
            if (m_recordObjects)
                instance.objects.append(entry.object);
        }
        return instance;
    }

    // --- Pages ----------------------------------------------------------------------------------------------

    TPreparedPage &page() { return m_out.pages.last(); }

    void put(TBandInstance &&instance, qreal y)
    {
        const QPointF offset(m_setup.margins.left(), y);
        for (TPreparedItem &item : instance.items) {
            item.rect.translate(offset);
            page().items.append(std::move(item));
        }
    }

    void startPage()
    {
        ++m_pageNumber;
        TPreparedPage fresh;
        fresh.size = m_setup.size;
        // A page of a long list holds hundreds of items: its list is grown once.
        fresh.items.reserve(m_itemsPerPage);
        m_out.pages.append(std::move(fresh));
        m_y = m_setup.margins.top();
        if (m_pageNumber == 1) {
            for (const TReportBand *band : m_template.bodyBands()) {
                if (band->kind == TReportBandKind::Title)
                    place(layoutBand(*band));
            }
        }
        if (const TReportBand *header = m_template.pageHeader()) {
            if (m_pageNumber > 1 || header->printOnFirstPage)
                place(layoutBand(*header));
        }
        m_footerReserve = 0;
        m_bodyBottom = std::numeric_limits<qreal>::max();
        if (!m_setup.isRoll()) {
            if (const TReportBand *footer = m_template.pageFooter())
                m_footerReserve = layoutBand(*footer).height;
            m_bodyBottom = m_setup.size.height() - m_setup.margins.bottom() - m_footerReserve;
        }
        m_bodyStart = m_y;
        for (const TReportBand *header : m_repeatedHeaders)
            place(layoutBand(*header));
    }

    void finishPage()
    {
        const TReportBand *footer = m_template.pageFooter();
        if (m_setup.isRoll()) {
            if (footer) {
                TBandInstance instance = layoutBand(*footer);
                const qreal height = instance.height;
                put(std::move(instance), m_y);
                m_y += height;
            }
            page().size.setHeight(m_y + m_setup.margins.bottom());
        } else if (footer) {
            put(layoutBand(*footer), m_setup.size.height() - m_setup.margins.bottom() - m_footerReserve);
        }
        pageDone();
    }

    // A finished page: kept, or handed to the stream and let go (a counted one is simply let go).
    void pageDone()
    {
        ++m_pagesMade;
        m_itemsPerPage = std::max(m_itemsPerPage, page().items.size());
        if (!m_stream || m_stopped)
            return;
        if (m_stream->page) {
            TPreparedPage finished = std::move(m_out.pages.last());
            m_out.pages.removeLast();
            // Output that takes pages one by one throws a report with errors away: no use laying out the rest.
            if (!m_out.errors.isEmpty() || (!m_counting && !m_stream->page(std::move(finished), m_pagesMade)))
                m_stopped = true;
        }
        if (m_stream->progress && !m_stopped) {
            const double rows = m_progressRows > 0 ? double(m_progressRow) / m_progressRows : 0;
            if (!m_stream->progress((m_pass + rows) / m_passes))
                m_stopped = true;
        }
    }

    bool fits(qreal height) const { return m_y + height <= m_bodyBottom + Epsilon; }

    // Starts a new page first when the band does not fit and the page already holds something of the body.
    void flow(TBandInstance &&instance, qreal keepWithNext = 0)
    {
        if (!fits(instance.height + keepWithNext) && m_y > m_bodyStart + Epsilon) {
            finishPage();
            startPage();
        }
        place(std::move(instance));
    }

    void place(TBandInstance &&instance)
    {
        const qreal height = instance.height;
        put(std::move(instance), m_y);
        m_y += height;
    }

    // --- Data bands -----------------------------------------------------------------------------------------

    // The rows a data band prints: its dataset, or the elements of the JSON array in its source field.
    const TReportDataset *rowsOf(const TReportBand &band)
    {
        if (!band.fromJson)
            return dataset(band.dataset);
        const QString key = band.name.toLower();
        m_local.remove(key);
        const QVariant raw = fieldValue(band.source.alias, band.source.field);
        QJsonArray array;
        // Text that is not JSON, or has no array where the band looks, gives no rows: an order without fees.
        const QJsonDocument document = QJsonDocument::fromJson(raw.toString().toUtf8());
        if (band.jsonPath.isEmpty()) {
            array = document.array();
        } else {
            QJsonValue value = document.object();
            for (const QString &member : band.jsonPath.split(u'.'))
                value = value.toObject().value(member);
            array = value.toArray();
        }
        return &m_local.insert(key, TReportDataset::fromJsonArray(array)).value();
    }

    QString groupValue(const TReportGroup &group)
    {
        return fieldValue(group.condition.alias, group.condition.field).toString();
    }

    void renderData(const TReportBand &band)
    {
        if (!band.visible)
            return;
        const TReportDataset *rows = rowsOf(band);
        // Rows still arriving are taken as they come: a row is waited for only when it is needed.
        if (!rows || !rows->hasRow(0)) {
            if (rows && !rows->failure().isEmpty())
                error(rows->failure());
            return;
        }
        const QString alias = (band.fromJson ? band.name : band.dataset).toLower();
        const int savedLine = m_line;

        m_current[alias] = 0;
        if (band.header) {
            TBandInstance header = layoutBand(*band.header);
            flow(std::move(header), std::min(band.height, m_bodyBottom));
            if (band.header->repeatHeader)
                m_repeatedHeaders.append(band.header);
        }

        const int levels = int(band.groups.size());
        QList<int> groupStart(levels, 0);
        QStringList previous;
        const bool outermost = m_dataDepth == 0;
        TRowsAheadPtr ahead;
        if (outermost && rows->hasRow(RowsWorthThreads - 1) && layoutThreads() > 0 && canLayOutAhead(band))
            ahead = startRowsAhead(band, alias, *rows);
        ++m_dataDepth;
        int count = 0;
        for (int row = 0; !m_stopped && rows->hasRow(row); ++row) {
            count = row + 1;
            if (outermost) {
                m_progressRow = row;
                m_progressRows = rows->rowsSoFar();
            }
            m_current[alias] = row;
            m_line = row + 1;
            QStringList values;
            for (const TReportGroup &group : band.groups)
                values << groupValue(group);
            int changed = row == 0 ? 0 : levels;
            for (int level = 0; row > 0 && level < levels; ++level) {
                if (values[level] != previous[level]) {
                    changed = level;
                    break;
                }
            }
            if (row > 0 && changed < levels) {
                m_current[alias] = row - 1;
                for (int level = levels - 1; level >= changed; --level)
                    groupFooter(band, level, alias, groupStart[level], row);
                m_current[alias] = row;
            }
            TBandInstance rowInstance = ahead ? rowLaidOutAhead(*ahead, band, row) : layoutBand(band);
            for (int level = changed; level < levels; ++level) {
                groupStart[level] = row;
                if (const TReportBand *header = band.groups[level].header) {
                    int end = row + 1;
                    while (rows->hasRow(end) && sameGroup(band, alias, level, end, values))
                        ++end;
                    m_current[alias] = row;
                    m_scope[alias] = {row, end};
                    TBandInstance instance = layoutBand(*header);
                    m_scope.remove(alias);
                    flow(std::move(instance), rowInstance.height);
                }
            }
            flow(std::move(rowInstance));
            for (const TReportBand *child : band.children)
                renderData(*child);
            m_current[alias] = row;
            previous = values;
        }
        --m_dataDepth;
        if (m_stopped)
            return;
        // Rows that stopped coming end the report with the reason: its pages would be short of them.
        if (const QString failure = rows->failure(); !failure.isEmpty())
            error(failure);
        for (int level = levels - 1; level >= 0; --level)
            groupFooter(band, level, alias, groupStart[level], count);

        if (band.header && band.header->repeatHeader)
            m_repeatedHeaders.removeAll(band.header);
        if (band.footer)
            flow(layoutBand(*band.footer));
        m_current.remove(alias);
        m_line = savedLine;
    }

    bool sameGroup(const TReportBand &band, const QString &alias, int level, int row, const QStringList &values)
    {
        const int saved = m_current.value(alias);
        m_current[alias] = row;
        bool same = true;
        for (int l = 0; l <= level && same; ++l)
            same = groupValue(band.groups[l]) == values[l];
        m_current[alias] = saved;
        return same;
    }

    void groupFooter(const TReportBand &band, int level, const QString &alias, int first, int last)
    {
        const TReportBand *footer = band.groups[level].footer;
        if (!footer)
            return;
        m_scope[alias] = {first, last};
        TBandInstance instance = layoutBand(*footer);
        m_scope.remove(alias);
        flow(std::move(instance));
    }

    // --- Rows laid out ahead ---------------------------------------------------------------------------------

    int layoutThreads() const
    {
        if (!m_stream)
            return 0;
        return m_stream->layoutThreads < 0 ? DefaultReportLayoutThreads() : m_stream->layoutThreads;
    }

    // Whether each row of the outermost data `band` is laid out the same wherever and whenever it is: its texts name
    // no page number and no rows of a JSON band (whose current rows the pages move through), only fields of rows
    // that stand still while the band prints, its own current row's and its line number.
    bool canLayOutAhead(const TReportBand &band) const
    {
        if (band.fromJson || !band.visible)
            return false;
        for (const auto &object : band.objects) {
            for (const TReportText::TSegment &segment : object->content.segments()) {
                if (!segment.isReference)
                    continue;
                const TReportReference &ref = segment.reference;
                if (ref.kind == TReportReference::Kind::Page || ref.kind == TReportReference::Kind::TotalPages)
                    return false;
                if (!ref.alias.isEmpty() && m_jsonBands.contains(ref.alias.toLower()))
                    return false;
            }
        }
        return true;
    }

    static void collectJsonBands(const TReportBand &band, QStringList &names)
    {
        if (band.fromJson)
            names << band.name.toLower();
        for (const TReportBand *child : band.children)
            collectJsonBands(*child, names);
    }

    TRowsAheadPtr startRowsAhead(const TReportBand &band, const QString &alias, const TReportDataset &rows);
    TBandInstance rowLaidOutAhead(TRowsAhead &ahead, const TReportBand &band, int row);

    // The font the items of a text object carry on the pages: one made on this thread, whichever thread laid the
    // item out (a font's loaded glyphs are not shared between threads).
    const QFont &objectFont(const TReportObject &object, const QString &band)
    {
        auto known = m_textItems.constFind(&object);
        if (known == m_textItems.cend())
            known = m_textItems.insert(&object, newTextItem(object, band));
        return known->font;
    }

    void runPass()
    {
        m_out = TPreparedReport();
        m_out.title = m_template.title();
        m_local.clear();
        m_current.clear();
        m_scope.clear();
        m_repeatedHeaders.clear();
        m_line = 0;
        m_pageNumber = 0;
        m_pagesMade = 0;
        m_dataDepth = 0;
        m_progressRow = 0;
        m_progressRows = 0;
        startPage();
        for (const TReportBand *band : m_template.bodyBands()) {
            if (m_stopped)
                return;
            switch (band->kind) {
            case TReportBandKind::Title:
                break; // at the top of the first page
            case TReportBandKind::Data:
                renderData(*band);
                break;
            default:
                flow(layoutBand(*band));
                break;
            }
        }
        finishPage();
    }
};

// Lays the rows of one outermost data band out on threads of their own, a run of rows at a time, ahead of the pages
// that take them in order. Each thread lays rows out with an engine of its own over the same template and rows.
class TRowsAhead
{
public:
    TRowsAhead(const TReportEngine &pages, const TReportBand &band, const QString &alias, const TReportDataset &rows,
               int threads)
        : m_pages(pages), m_band(band), m_alias(alias), m_rows(rows), m_maxAhead(RunsAheadPerThread * threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    ~TRowsAhead()
    {
        {
            std::lock_guard<std::mutex> locked(m_lock);
            m_stopping = true;
        }
        m_room.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    TRowsAhead(const TRowsAhead &) = delete;
    TRowsAhead &operator=(const TRowsAhead &) = delete;

    // The band of `row`, laid out, and the errors its layout found. Rows are taken in order.
    TBandInstance take(int row, QStringList &errors)
    {
        const int run = row / RowsInARun;
        if (run != m_reading || !m_run) {
            std::unique_lock<std::mutex> locked(m_lock);
            if (run != m_reading)
                m_done.erase(m_reading);
            m_reading = run;
            if (m_waitingForRoom > 0)
                m_room.notify_all();
            m_waitingFor = run;
            m_ready.wait(locked, [this, run] { return m_done.count(run) > 0; });
            m_waitingFor = -1;
            // The run's rows stay where they are while other runs are added.
            m_run = &m_done[run];
        }
        TRowDone &done = (*m_run)[size_t(row - run * RowsInARun)];
        errors = std::move(done.errors);
        return std::move(done.instance);
    }

private:
    struct TRowDone {
        TBandInstance instance;
        QStringList errors;
    };

    void work()
    {
        TReportEngine engine(m_pages.m_template, m_pages.m_datasets, m_pages.m_now);
        engine.layOutRowsFor(m_pages);
        for (;;) {
            int run = 0;
            {
                std::unique_lock<std::mutex> locked(m_lock);
                ++m_waitingForRoom;
                m_room.wait(locked, [this] { return m_stopping || m_end || m_next < m_reading + m_maxAhead; });
                --m_waitingForRoom;
                if (m_stopping || m_end)
                    break;
                run = m_next++;
            }
            std::vector<TRowDone> rows;
            const int first = run * RowsInARun;
            // Rows still arriving are waited for here, off the pages' thread; the pages never ask for a row that
            // does not exist, so a run past the last row is simply not laid out.
            if (!m_rows.hasRow(first)) {
                std::lock_guard<std::mutex> locked(m_lock);
                m_end = true;
                m_room.notify_all();
                break;
            }
            int last = first + 1;
            while (last < first + RowsInARun && m_rows.hasRow(last))
                ++last;
            rows.reserve(size_t(last - first));
            for (int row = first; row < last; ++row) {
                TRowDone done;
                done.instance = engine.layOutRow(m_band, m_alias, row, done.errors);
                rows.push_back(std::move(done));
            }
            bool waited = false;
            {
                std::lock_guard<std::mutex> locked(m_lock);
                m_done.emplace(run, std::move(rows));
                waited = m_waitingFor == run;
            }
            if (waited)
                m_ready.notify_one();
        }
    }

    const TReportEngine &m_pages;
    const TReportBand &m_band;
    const QString m_alias;
    const TReportDataset &m_rows;
    const int m_maxAhead;
    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_ready; // the run the pages wait for is there
    std::condition_variable m_room;  // the pages have moved on: more runs may be laid out
    std::map<int, std::vector<TRowDone>> m_done;
    int m_next = 0;           // the next run a thread takes
    int m_reading = 0;        // the run the pages take rows from
    int m_waitingFor = -1;    // the run the pages wait for
    int m_waitingForRoom = 0; // threads waiting for the pages to move on
    bool m_stopping = false;
    bool m_end = false;                     // a thread found the last row
    std::vector<TRowDone> *m_run = nullptr; // the rows of m_reading (the pages' thread only)
};

TReportEngine::~TReportEngine() = default;

void TRowsAheadEnd::operator()(TRowsAhead *ahead) const
{
    delete ahead;
}

TRowsAheadPtr TReportEngine::startRowsAhead(const TReportBand &band, const QString &alias, const TReportDataset &rows)
{
    return TRowsAheadPtr(new TRowsAhead(*this, band, alias, rows, layoutThreads()));
}

TBandInstance TReportEngine::rowLaidOutAhead(TRowsAhead &ahead, const TReportBand &band, int row)
{
    QStringList errors;
    TBandInstance instance = ahead.take(row, errors);
    for (const QString &message : std::as_const(errors))
        error(message);
    const QString label = bandLabel(band);
    for (qsizetype i = 0; i < instance.items.size(); ++i) {
        TPreparedItem &item = instance.items[i];
        if (item.kind == TPreparedItem::Kind::Text || item.kind == TPreparedItem::Kind::RichText)
            item.font = objectFont(*instance.objects.at(i), label);
    }
    instance.objects.clear();
    return instance;
}

} // namespace

int DefaultReportLayoutThreads()
{
    const int cpus = QThread::idealThreadCount();
    return cpus > 1 ? std::min(cpus, 4) : 0;
}

TPreparedReport PrepareReport(const TReportTemplate &reportTemplate, const QHash<QString, TReportDataset> &datasets,
                              const QDateTime &now, const std::function<bool(double done)> &progress)
{
    if (!reportTemplate.isLoaded()) {
        TPreparedReport empty;
        empty.errors << QStringLiteral("No report template is loaded.");
        return empty;
    }
    if (!progress)
        return TReportEngine(reportTemplate, datasets, now).run();
    TReportPageStream stream;
    stream.progress = progress;
    TReportEngine engine(reportTemplate, datasets, now, &stream);
    TPreparedReport prepared = engine.run();
    if (engine.stopped())
        prepared.pages.clear();
    return prepared;
}

TStreamedReport PrepareReportStreamed(const TReportTemplate &reportTemplate,
                                      const QHash<QString, TReportDataset> &datasets, const QDateTime &now,
                                      const TReportPageStream &stream)
{
    TStreamedReport result;
    if (!reportTemplate.isLoaded()) {
        result.errors << QStringLiteral("No report template is loaded.");
        return result;
    }
    TReportEngine engine(reportTemplate, datasets, now, &stream);
    const TPreparedReport done = engine.run();
    result.title = done.title;
    result.errors = done.errors;
    result.pages = engine.pagesMade();
    result.stopped = engine.stopped();
    return result;
}
