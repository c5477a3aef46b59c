/*
 * Keeps a prepared report's pages in memory in compressed form. append reduces each item to an
 * index into a shared list of styles, found by name and compared on every field but place, text,
 * html, direction and the pending flag, and streams it with those per-item values into a zlib
 * block. page rebuilds the items from that block and the styles, so clear drops pages and styles
 * together.
 */
#include "reporting/PreparedPageStore.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// Everything but the place, the texts and the direction (which come from the text).
bool sameStyle(const TPreparedItem &a, const TPreparedItem &b)
{
    // The image is compared by cacheKey: copies of one QImage match, but equal pixels loaded
    // separately do not.
    return a.kind == b.kind && a.name == b.name && a.band == b.band && a.font == b.font && a.color == b.color &&
           a.fill == b.fill && a.align == b.align && a.valign == b.valign && a.directionMode == b.directionMode &&
           a.wordWrap == b.wordWrap && a.padding == b.padding && a.frame == b.frame && a.frameWidth == b.frameWidth &&
           a.keepAspect == b.keepAspect && a.penStyle == b.penStyle && a.penWidth == b.penWidth && a.svg == b.svg &&
           a.image.cacheKey() == b.image.cacheKey();
}

} // namespace

int TPreparedPageStore::styleOf(const TPreparedItem &item)
{
    // Each style stored under this name is tried in turn, so items sharing a name but differing in
    // style each keep their own entry.
    for (auto it = m_stylesByName.constFind(item.name); it != m_stylesByName.cend() && it.key() == item.name; ++it) {
        if (sameStyle(m_styles.at(*it), item))
            return *it;
    }
    TPreparedItem style = item;
    style.rect = QRectF();
    style.text.clear();
    style.html.clear();
    style.totalPagesPending = false;
    m_styles.append(std::move(style));
    const int index = int(m_styles.size() - 1);
    m_stylesByName.insert(item.name, index);
    return index;
}

void TPreparedPageStore::append(const TPreparedPage &page)
{
    QByteArray raw;
    {
        QDataStream out(&raw, QIODevice::WriteOnly);
        out << quint32(page.items.size());
        for (const TPreparedItem &item : page.items) {
            // Bit 1 holds right-to-left, bit 2 the wait for the page count.
            const quint8 flags = (item.direction == Qt::RightToLeft ? 1 : 0) | (item.totalPagesPending ? 2 : 0);
            out << quint32(styleOf(item)) << item.rect << flags << item.text;
            if (item.kind == TPreparedItem::Kind::RichText)
                out << item.html;
        }
    }
    // The fastest compression: a page of a long report is mostly the same few names and digits.
    TStoredPage stored{page.size, qCompress(raw, 1)};
    // The compressor's buffer is made for the worst case, many times the page: keep only what it wrote.
    stored.items.squeeze();
    // m_bytes adds the capacity kept after squeeze, the memory the stored pages hold.
    m_bytes += stored.items.capacity();
    m_pages.append(std::move(stored));
}

TPreparedPage TPreparedPageStore::page(int index) const
{
    TPreparedPage page;
    if (index < 0 || index >= m_pages.size())
        return page;
    const TStoredPage &stored = m_pages.at(index);
    page.size = stored.size;
    QDataStream in(qUncompress(stored.items));
    quint32 count = 0;
    in >> count;
    page.items.reserve(count);
    // Reading stops at a stream error, keeping the items read so far.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint32 style = 0;
        quint8 flags = 0;
        QRectF rect;
        QString text;
        in >> style >> rect >> flags >> text;
        // An index past the styles ends the page there.
        if (style >= quint32(m_styles.size()))
            break;
        TPreparedItem item = m_styles.at(style);
        item.rect = rect;
        item.text = std::move(text);
        item.direction = flags & 1 ? Qt::RightToLeft : Qt::LeftToRight;
        item.totalPagesPending = flags & 2;
        if (item.kind == TPreparedItem::Kind::RichText)
            in >> item.html;
        page.items.append(std::move(item));
    }
    return page;
}

void TPreparedPageStore::clear()
{
    m_pages.clear();
    m_styles.clear();
    m_stylesByName.clear();
    m_bytes = 0;
}
