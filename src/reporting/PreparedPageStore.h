#pragma once

#include "reporting/PreparedReport.h"

#include <QByteArray>
#include <QHash>
#include <QList>

// Laid-out pages kept small: a long report's thousands of pages held for a preview that shows them one at a time.
// What the items of one template object share (font, colours, frame, picture) is kept once; each page keeps only
// its items' places and texts, compressed. A page is made whole again when it is asked for.
class TPreparedPageStore
{
public:
    void append(const TPreparedPage &page);
    int size() const { return int(m_pages.size()); }
    bool isEmpty() const { return m_pages.isEmpty(); }
    // The page at `index` (from 0) as it was appended.
    TPreparedPage page(int index) const;
    void clear();
    // The bytes the pages take (their compressed items), without what they share.
    qint64 bytes() const { return m_bytes; }

private:
    int styleOf(const TPreparedItem &item);

    struct TStoredPage {
        QSizeF size;
        QByteArray items;
    };
    QList<TStoredPage> m_pages;
    // Items without their places and texts, each once; looked up by object name.
    QList<TPreparedItem> m_styles;
    QMultiHash<QString, int> m_stylesByName;
    qint64 m_bytes = 0;
};
