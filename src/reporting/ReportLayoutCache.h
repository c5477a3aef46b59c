// The text layouts of a document being painted, kept for the texts it prints again.
#pragma once

#include "reporting/PreparedReport.h"
#include "reporting/ReportTextLayout.h"

#include <QHash>
#include <QList>
#include <memory>

// A long report prints the same names, kinds, dates and amounts over and over, and shaping a text is the dearest
// part of painting it. Bounded: when full, what was kept becomes the older half, and what is found there is kept
// again, so the texts that come back page after page stay while those printed once go. Each cache lays its texts out
// with fonts of its own, so that caches on several threads never share a font's state with each other or with the
// layout.
class TReportLayoutCache
{
public:
    // Keeps up to `maxLayouts` layouts (about 8 KiB each).
    explicit TReportLayoutCache(qsizetype maxLayouts = 4000) : m_maxLayouts(maxLayouts) {}
    const TReportTextLayout &layoutFor(const TPreparedItem &item, qreal width);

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
    int fontKey(const QFont &font);

    QList<QFont> m_fonts; // as the items carry them
    QList<QFont> m_own;   // the same, each with a state of its own
    QHash<TKey, std::shared_ptr<const TReportTextLayout>> m_layouts;
    QHash<TKey, std::shared_ptr<const TReportTextLayout>> m_older;
};
