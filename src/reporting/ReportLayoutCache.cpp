#include "reporting/ReportLayoutCache.h"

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

} // namespace

const TReportTextLayout &TReportLayoutCache::layoutFor(const TPreparedItem &item, qreal width)
{
    const int font = fontKey(item.font);
    TKey key{item.text, font, width, item.align, item.directionMode, item.direction, item.wordWrap};
    auto found = m_layouts.constFind(key);
    if (found != m_layouts.cend())
        return **found;
    if (m_layouts.size() >= m_maxLayouts / 2) {
        m_older = std::move(m_layouts);
        m_layouts = {};
    }
    std::shared_ptr<const TReportTextLayout> layout = m_older.take(key);
    if (!layout)
        layout = std::make_shared<const TReportTextLayout>(item.text, m_own.at(font), width, item.align,
                                                           item.directionMode, item.direction, item.wordWrap);
    return **m_layouts.insert(std::move(key), std::move(layout));
}

int TReportLayoutCache::fontKey(const QFont &font)
{
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts.at(i) == font)
            return int(i);
    }
    m_fonts.append(font);
    m_own.append(ownFont(font));
    return int(m_fonts.size() - 1);
}
