#include "reporting/ReportLayoutCache.h"

#include <QVarLengthArray>
#include <bit>
#include <hb-ot.h>
#include <hb.h>
#include <initializer_list>

namespace {

// The same font with a private state: a QFont's copies share the fonts it has loaded, which another thread may be
// loading at the same moment.
QFont ownFont(const QFont &font)
{
    QFont own;
    own.setFamilies(font.families());
    if (font.pixelSize() > 0)
        own.setPixelSize(font.pixelSize());
    else
        own.setPointSizeF(font.pointSizeF());
    own.setWeight(font.weight());
    own.setStyle(font.style());
    own.setUnderline(font.underline());
    own.setStrikeOut(font.strikeOut());
    own.setOverline(font.overline());
    own.setStretch(font.stretch());
    own.setKerning(font.kerning());
    own.setCapitalization(font.capitalization());
    own.setLetterSpacing(font.letterSpacingType(), font.letterSpacing());
    own.setWordSpacing(font.wordSpacing());
    own.setStyleStrategy(font.styleStrategy());
    own.setHintingPreference(font.hintingPreference());
    return QFont(own, TReportTextLayout::layoutDevice());
}

// HarfBuzz positions are in 64ths of the font's pixel, and a pixel of the layout device is a layout unit.
constexpr qreal HarfBuzzUnits = 64;
// How far inside its width a wrapping line must end to be taken as one line without asking QTextLayout.
constexpr qreal WrapMargin = 0.5;
// The longest line placed without shaping it (order numbers, dates and amounts are far shorter).
constexpr int AloneLength = 32;

// The caches' keys are hashed once, by FNV-1a over the text's UTF-16 units and the key's other parts, then a 64-bit
// finaliser: the tables take their buckets from the low bits.
constexpr quint64 HashPrime = 0x100000001b3ULL;

quint64 textHash(const QString &text)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (const QChar c : text)
        h = (h ^ c.unicode()) * HashPrime;
    return h;
}

size_t finishedHash(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return size_t(h);
}

} // namespace

TPaintedText::TPaintedText(std::unique_ptr<TReportTextLayout> layout) : m_layout(std::move(layout)) {}

TPaintedText::TPaintedText(QList<QGlyphRun> runs, qreal heightMm) : m_runs(std::move(runs)), m_heightMm(heightMm) {}

TPaintedText::~TPaintedText() = default;

// The primary face of one of the cache's fonts, for lines it shapes directly: its tables as HarfBuzz reads them,
// the glyph of each printable ASCII character, and the metrics lines are stacked by.
struct TReportLayoutCache::TShaper {
    bool usable = false;
    QRawFont raw;
    QHash<quint32, QByteArray> tables; // what HarfBuzz reads, kept as long as the face
    hb_face_t *face = nullptr;
    hb_font_t *font = nullptr;
    // By character from the space: its glyph (0 where the face has none), the advance Qt's layout gives it and the
    // one HarfBuzz does (in 64ths of a unit). Qt's shaping is HarfBuzz's with Qt's own advances: a glyph moves by
    // Qt's advance and what the font's kerning adds to HarfBuzz's.
    quint32 glyphs[0x7f - 0x20] = {};
    qint64 qtAdvances[0x7f - 0x20] = {};
    qint64 ownAdvances[0x7f - 0x20] = {};
    // By character from the space: whether no lookup of the face can touch it on a line of printable ASCII of at most
    // AloneLength characters, so that such a line of these characters alone is each one's glyph at its own advance,
    // as shaping would place it.
    bool alone[0x7f - 0x20] = {};
    qreal ascent = 0;
    qreal heightMm = 0;
    bool underline = false;
    bool strikeOut = false;
    bool overline = false;

    explicit TShaper(const QFont &own)
    {
        // Only a font drawn as its file draws it: no spacing, capitals or stretch of Qt's own, kerning as the file
        // says.
        if (own.letterSpacing() != 0 || own.wordSpacing() != 0 || own.capitalization() != QFont::MixedCase ||
            (own.stretch() != QFont::AnyStretch && own.stretch() != QFont::Unstretched) || !own.kerning())
            return;
        raw = QRawFont::fromFont(own);
        if (!raw.isValid() || raw.pixelSize() <= 0)
            return;
        face = hb_face_create_for_tables(table, this, nullptr);
        font = hb_font_create(face);
        const int scale = qRound(raw.pixelSize() * HarfBuzzUnits);
        hb_font_set_scale(font, scale, scale);
        for (char32_t c = 0x20; c < 0x7f; ++c) {
            hb_codepoint_t glyph = 0;
            if (!hb_font_get_nominal_glyph(font, c, &glyph))
                continue;
            const QList<QPointF> advance = raw.advancesForGlyphIndexes(QList<quint32>{glyph});
            if (advance.size() != 1)
                continue;
            glyphs[c - 0x20] = glyph;
            qtAdvances[c - 0x20] = qRound64(advance.first().x() * HarfBuzzUnits);
            ownAdvances[c - 0x20] = hb_font_get_glyph_h_advance(font, glyph);
        }
        const auto [lineAscent, lineHeight] = TReportTextLayout::lineMetrics(own);
        ascent = lineAscent;
        heightMm = lineHeight / TReportTextLayout::UnitsPerMm;
        underline = own.underline();
        strikeOut = own.strikeOut();
        overline = own.overline();
        findAlone();
        usable = true;
    }
    // A lookup touches a character when its glyph is among the glyphs the lookup may act on. Left out: the fraction
    // features, which HarfBuzz turns on only around a fraction slash (not ASCII). A substitution whose glyphs include
    // a single printable ASCII one is asked whether it would apply to a run of that glyph alone of every length a line
    // may hold; a glyph that may be a mark is never alone (a lookup could skip it).
    void findAlone()
    {
        // A face shaped or kerned by tables other than GSUB and GPOS is always shaped.
        for (const char *other : {"kern", "morx", "mort", "kerx", "trak"}) {
            if (!raw.fontTable(other).isEmpty())
                return;
        }
        hb_set_t *lookups[2] = {hb_set_create(), hb_set_create()};
        const hb_tag_t tables[2] = {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS};
        for (const hb_script_t script : {HB_SCRIPT_LATIN, HB_SCRIPT_COMMON}) {
            hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
            props.direction = HB_DIRECTION_LTR;
            props.script = script;
            props.language = hb_language_get_default();
            hb_shape_plan_t *plan = hb_shape_plan_create_cached(face, &props, nullptr, 0, nullptr);
            for (int t = 0; t < 2; ++t)
                hb_ot_shape_plan_collect_lookups(plan, tables[t], lookups[t]);
            hb_shape_plan_destroy(plan);
        }
        for (int t = 0; t < 2; ++t) {
            // The lookups only the fraction features reach, in any script or language, are left out.
            hb_tag_t tags[256];
            unsigned int count = 256;
            const unsigned int all = hb_ot_layout_table_get_feature_tags(face, tables[t], 0, &count, tags);
            if (all > count)
                continue;
            QVarLengthArray<hb_tag_t, 64> others;
            for (unsigned int i = 0; i < count; ++i) {
                if (tags[i] != HB_TAG('f', 'r', 'a', 'c') && tags[i] != HB_TAG('n', 'u', 'm', 'r') &&
                    tags[i] != HB_TAG('d', 'n', 'o', 'm'))
                    others.append(tags[i]);
            }
            others.append(HB_TAG_NONE);
            const hb_tag_t fraction[] = {HB_TAG('f', 'r', 'a', 'c'), HB_TAG('n', 'u', 'm', 'r'),
                                         HB_TAG('d', 'n', 'o', 'm'), HB_TAG_NONE};
            hb_set_t *reached = hb_set_create();
            hb_set_t *fractionOnly = hb_set_create();
            hb_ot_layout_collect_lookups(face, tables[t], nullptr, nullptr, others.constData(), reached);
            hb_ot_layout_collect_lookups(face, tables[t], nullptr, nullptr, fraction, fractionOnly);
            hb_set_subtract(fractionOnly, reached);
            hb_set_subtract(lookups[t], fractionOnly);
            hb_set_destroy(fractionOnly);
            hb_set_destroy(reached);
        }
        bool touched[0x7f - 0x20] = {};
        for (int t = 0; t < 2; ++t) {
            hb_codepoint_t lookup = HB_SET_VALUE_INVALID;
            while (hb_set_next(lookups[t], &lookup)) {
                hb_set_t *input = hb_set_create();
                hb_ot_layout_lookup_collect_glyphs(face, tables[t], lookup, nullptr, input, nullptr, nullptr);
                int inside = 0, last = -1;
                for (int c = 0; c < 0x7f - 0x20; ++c) {
                    if (glyphs[c] != 0 && hb_set_has(input, glyphs[c])) {
                        ++inside;
                        last = c;
                    }
                }
                if (inside == 1 && t == 0) {
                    hb_codepoint_t run[AloneLength];
                    for (int n = 1; n <= AloneLength && !touched[last]; ++n) {
                        run[n - 1] = glyphs[last];
                        touched[last] = hb_ot_layout_lookup_would_substitute(face, lookup, run, unsigned(n), false);
                    }
                } else {
                    for (int c = 0; c < 0x7f - 0x20 && inside > 0; ++c)
                        touched[c] = touched[c] || (glyphs[c] != 0 && hb_set_has(input, glyphs[c]));
                }
                hb_set_destroy(input);
            }
        }
        for (int t = 0; t < 2; ++t)
            hb_set_destroy(lookups[t]);
        for (int c = 0; c < 0x7f - 0x20; ++c) {
            alone[c] = glyphs[c] != 0 && !touched[c] &&
                       hb_ot_layout_get_glyph_class(face, glyphs[c]) != HB_OT_LAYOUT_GLYPH_CLASS_MARK;
        }
    }

    ~TShaper()
    {
        if (font)
            hb_font_destroy(font);
        if (face)
            hb_face_destroy(face);
    }

    static hb_blob_t *table(hb_face_t *, hb_tag_t tag, void *data)
    {
        auto *shaper = static_cast<TShaper *>(data);
        auto found = shaper->tables.constFind(tag);
        if (found == shaper->tables.cend()) {
            const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
            found = shaper->tables.insert(tag, shaper->raw.fontTable(name));
        }
        if (found->isEmpty())
            return hb_blob_get_empty();
        return hb_blob_create(found->constData(), unsigned(found->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    }
};

TReportLayoutCache::TReportLayoutCache(qsizetype maxLayouts) : m_maxLayouts(maxLayouts) {}

TReportLayoutCache::~TReportLayoutCache()
{
    if (m_buffer)
        hb_buffer_destroy(m_buffer);
}

std::unique_ptr<TReportTextLayout> TReportLayoutCache::laidOut(const TPreparedItem &item, const QFont &font,
                                                               qreal width)
{
    return std::make_unique<TReportTextLayout>(item.text, font, width, item.align, item.directionMode, item.direction,
                                               item.wordWrap);
}

const TPaintedText &TReportLayoutCache::textFor(const TPreparedItem &item, qreal width)
{
    const int font = fontKey(item.font);
    TKey key{item.text, font, width, item.align, item.directionMode, item.direction, item.wordWrap};
    key.hash = hashOf(key);
    auto found = m_layouts.constFind(key);
    if (found != m_layouts.cend())
        return **found;
    if (m_layouts.size() >= m_maxLayouts / 2) {
        m_older = std::move(m_layouts);
        m_layouts = {};
    }
    std::shared_ptr<const TPaintedText> text = m_older.take(key);
    if (!text) {
        std::unique_ptr<TPaintedText> line = shapedLine(item, font, width);
        text = line ? std::shared_ptr<const TPaintedText>(std::move(line))
                    : std::make_shared<const TPaintedText>(laidOut(item, m_own.at(font), width));
    }
    return **m_layouts.insert(std::move(key), std::move(text));
}

std::unique_ptr<TPaintedText> TReportLayoutCache::shapedLine(const TPreparedItem &item, int font, qreal widthMm)
{
    // One line of printable ASCII, left to right, not justified, without blanks at its ends (which Qt leaves out of
    // the width it aligns).
    const QString &text = item.text;
    if (item.direction != Qt::LeftToRight || item.align == TReportAlign::Justify || text.isEmpty() ||
        text.front() == u' ' || text.back() == u' ')
        return {};
    bool letters = false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return {};
        letters = letters || c.isLetter();
    }
    if (m_shapers.size() <= size_t(font))
        m_shapers.resize(size_t(font) + 1);
    std::unique_ptr<TShaper> &slot = m_shapers[size_t(font)];
    if (!slot)
        slot = std::make_unique<TShaper>(m_own.at(font));
    TShaper &shaper = *slot;
    if (!shaper.usable)
        return {};
    for (QChar c : text) {
        if (shaper.glyphs[c.unicode() - 0x20] == 0)
            return {}; // a character of a fallback font
    }
    const TShaped &shaped = shapedOnce(text, font, letters);
    if (!shaped.plain)
        return {};
    const unsigned int count = unsigned(text.size());
    // Everything in 64ths of a unit, as Qt's layout counts.
    QVarLengthArray<qint64, 32> advances(count);
    qint64 natural = 0;
    for (unsigned int i = 0; i < count; ++i) {
        const int c = text.at(i).unicode() - 0x20;
        advances[i] = shaper.qtAdvances[c] + shaped.parts[3 * i] - shaper.ownAdvances[c];
        natural += advances[i];
    }
    const qint64 width = qRound64(std::max<qreal>(widthMm, 0) * TReportTextLayout::UnitsPerMm * HarfBuzzUnits);
    if (item.wordWrap && natural > width - qRound64(WrapMargin * HarfBuzzUnits))
        return {};
    qint64 pen = 0;
    switch (item.align) {
    case TReportAlign::End:
    case TReportAlign::Right:
        pen = width - natural;
        break;
    case TReportAlign::Center:
        pen = (width - natural) / 2;
        break;
    default:
        break;
    }
    QList<quint32> glyphs(count);
    QList<QPointF> positions(count);
    for (unsigned int i = 0; i < count; ++i) {
        glyphs[i] = shaper.glyphs[text.at(i).unicode() - 0x20];
        positions[i] = QPointF((pen + shaped.parts[3 * i + 1]) / HarfBuzzUnits,
                               shaper.ascent - shaped.parts[3 * i + 2] / HarfBuzzUnits);
        pen += advances[i];
    }
    QGlyphRun run;
    run.setRawFont(shaper.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    run.setUnderline(shaper.underline);
    run.setStrikeOut(shaper.strikeOut);
    run.setOverline(shaper.overline);
    return std::make_unique<TPaintedText>(QList<QGlyphRun>{run}, shaper.heightMm);
}

const TReportLayoutCache::TShaped &TReportLayoutCache::shapedOnce(const QString &text, int font, bool letters)
{
    TShapedKey key{text, font, finishedHash((textHash(text) ^ quint64(quint32(font))) * HashPrime)};
    auto found = m_shaped.constFind(key);
    if (found != m_shaped.cend())
        return *found;
    if (m_shaped.size() >= MaxShaped / 2) {
        m_shapedOlder = std::move(m_shaped);
        m_shaped = {};
    }
    auto older = m_shapedOlder.find(key);
    if (older != m_shapedOlder.end()) {
        TShaped kept = std::move(*older);
        m_shapedOlder.erase(older);
        return *m_shaped.insert(std::move(key), std::move(kept));
    }
    const TShaper &shaper = *m_shapers[size_t(font)];
    bool alone = text.size() <= AloneLength;
    for (qsizetype i = 0; i < text.size() && alone; ++i)
        alone = shaper.alone[text.at(i).unicode() - 0x20];
    if (alone) {
        TShaped shaped;
        shaped.plain = true;
        shaped.parts.reserve(size_t(text.size()) * 3);
        for (const QChar c : text) {
            shaped.parts.push_back(qint32(shaper.ownAdvances[c.unicode() - 0x20]));
            shaped.parts.push_back(0);
            shaped.parts.push_back(0);
        }
        return *m_shaped.insert(std::move(key), std::move(shaped));
    }
    if (!m_buffer)
        m_buffer = hb_buffer_create();
    hb_buffer_clear_contents(m_buffer);
    hb_buffer_add_utf16(m_buffer, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()), 0,
                        int(text.size()));
    hb_buffer_set_direction(m_buffer, HB_DIRECTION_LTR);
    // As Qt itemises it: digits and signs alone are common to every script.
    hb_buffer_set_script(m_buffer, letters ? HB_SCRIPT_LATIN : HB_SCRIPT_COMMON);
    hb_buffer_set_language(m_buffer, hb_language_get_default());
    hb_shape(shaper.font, m_buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(m_buffer, &count);
    const hb_glyph_position_t *position = hb_buffer_get_glyph_positions(m_buffer, &count);
    TShaped shaped;
    // Each character its own plain glyph: a ligature or a substitution is left to the layout, which tells the
    // characters behind it.
    shaped.plain = count == unsigned(text.size());
    for (unsigned int i = 0; i < count && shaped.plain; ++i)
        shaped.plain = info[i].cluster == i && info[i].codepoint == shaper.glyphs[text.at(i).unicode() - 0x20];
    if (shaped.plain) {
        shaped.parts.reserve(size_t(count) * 3);
        for (unsigned int i = 0; i < count; ++i) {
            shaped.parts.push_back(position[i].x_advance);
            shaped.parts.push_back(position[i].x_offset);
            shaped.parts.push_back(position[i].y_offset);
        }
    }
    return *m_shaped.insert(std::move(key), std::move(shaped));
}

size_t TReportLayoutCache::hashOf(const TKey &key)
{
    quint64 h = textHash(key.text);
    // 0.0 and -0.0 are one width.
    const quint64 width = key.width == 0 ? 0 : std::bit_cast<quint64>(key.width);
    h = (h ^ width) * HashPrime;
    h = (h ^ quint64(quint32(key.font))) * HashPrime;
    h = (h ^ (quint64(key.align) | quint64(key.directionMode) << 8 | quint64(key.direction) << 16 |
              quint64(key.wordWrap) << 24)) *
        HashPrime;
    return finishedHash(h);
}

int TReportLayoutCache::fontKey(const QFont &font)
{
    // Most texts of a row are in the font of the text before: that one is asked first.
    if (m_lastFont < m_fonts.size() && m_fonts.at(m_lastFont) == font)
        return int(m_lastFont);
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts.at(i) == font) {
            m_lastFont = i;
            return int(i);
        }
    }
    m_lastFont = m_fonts.size();
    m_fonts.append(font);
    m_own.append(ownFont(font));
    return int(m_fonts.size() - 1);
}
