// The text layouts of a document being painted, kept for the texts it prints again.
#pragma once

#include "reporting/PreparedReport.h"
#include "reporting/ReportTextLayout.h"

#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <memory>
#include <vector>

struct hb_buffer_t;

// A text as it is painted: its glyph runs, placed from the text's top left corner in the layout's units, and its
// height. Laid out by QTextLayout (layout()), or, for a line of plain Latin letters, digits and signs in one font,
// shaped by HarfBuzz directly: the same glyphs at the same places, without the layout's own work.
class TPaintedText
{
public:
    explicit TPaintedText(std::unique_ptr<TReportTextLayout> layout);
    TPaintedText(QList<QGlyphRun> runs, qreal heightMm);
    ~TPaintedText();
    const QList<QGlyphRun> &glyphRuns() const { return m_layout ? m_layout->glyphRuns() : m_runs; }
    qreal heightMm() const { return m_layout ? m_layout->heightMm() : m_heightMm; }
    // The layout, for what it tells of the characters behind each glyph; null for a line shaped directly, whose
    // every glyph is the plain form of one character.
    const TReportTextLayout *layout() const { return m_layout.get(); }

private:
    std::unique_ptr<TReportTextLayout> m_layout;
    QList<QGlyphRun> m_runs;
    qreal m_heightMm = 0;
};

// A long report prints the same names, kinds, dates and amounts over and over, and shaping a text is the dearest
// part of painting it. Bounded: when full, what was kept becomes the older half, and what is found there is kept
// again, so the texts that come back page after page stay while those printed once go. Each cache lays its texts out
// with fonts of its own, so that caches on several threads never share a font's state with each other or with the
// layout.
class TReportLayoutCache
{
public:
    // Keeps up to `maxLayouts` layouts (about 8 KiB each).
    explicit TReportLayoutCache(qsizetype maxLayouts = 4000);
    ~TReportLayoutCache();
    TReportLayoutCache(const TReportLayoutCache &) = delete;
    TReportLayoutCache &operator=(const TReportLayoutCache &) = delete;

    const TPaintedText &textFor(const TPreparedItem &item, qreal width);
    // The same text always laid out by QTextLayout (what a line shaped directly is held to).
    static std::unique_ptr<TReportTextLayout> laidOut(const TPreparedItem &item, const QFont &font, qreal width);

private:
    const qsizetype m_maxLayouts;
    struct TKey {
        QString text;
        int font = 0;
        qreal width = 0;
        TReportAlign align = TReportAlign::Start;
        TReportDirection directionMode = TReportDirection::Auto;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool wordWrap = true;
        // Worked out once for the lookups a text needs (found, taken from the older half, kept) and the tables'
        // growth: the text's characters in a short multiply-and-add.
        size_t hash = 0;
        bool operator==(const TKey &other) const
        {
            return hash == other.hash && font == other.font && width == other.width && align == other.align &&
                   directionMode == other.directionMode && direction == other.direction && wordWrap == other.wordWrap &&
                   text == other.text;
        }
    };
    friend size_t qHash(const TKey &key, size_t seed = 0) { return key.hash ^ seed; }
    static size_t hashOf(const TKey &key);
    // A number for each font met: the items of one template object share one font, so the list stays short.
    int fontKey(const QFont &font);
    // The line shaped directly, or nothing when the text is not such a line.
    std::unique_ptr<TPaintedText> shapedLine(const TPreparedItem &item, int font, qreal width);

    // What HarfBuzz made of a line of printable ASCII in one font, whatever its width and alignment: whether each
    // character came out as its own plain glyph, and then each glyph's advance and offsets (64ths of a unit). Amounts
    // and numbers come back in other columns and pages after their layouts have gone.
    struct TShapedKey {
        QString text;
        int font = 0;
        size_t hash = 0;
        bool operator==(const TShapedKey &other) const
        {
            return hash == other.hash && font == other.font && text == other.text;
        }
    };
    friend size_t qHash(const TShapedKey &key, size_t seed = 0) { return key.hash ^ seed; }
    struct TShaped {
        bool plain = false;
        std::vector<qint32> parts; // advance, x offset, y offset of each glyph
    };
    // The shaping of this line, made the first time; bounded as the layouts are, with far smaller entries.
    const TShaped &shapedOnce(const QString &text, int font, bool letters);
    static constexpr qsizetype MaxShaped = 4096;
    QHash<TShapedKey, TShaped> m_shaped;
    QHash<TShapedKey, TShaped> m_shapedOlder;

    struct TShaper;
    QList<QFont> m_fonts;                            // as the items carry them
    qsizetype m_lastFont = 0;                        // the one found last
    QList<QFont> m_own;                              // the same, each with a state of its own
    std::vector<std::unique_ptr<TShaper>> m_shapers; // by font number, made when first needed
    hb_buffer_t *m_buffer = nullptr;
    QHash<TKey, std::shared_ptr<const TPaintedText>> m_layouts;
    QHash<TKey, std::shared_ptr<const TPaintedText>> m_older;
};
