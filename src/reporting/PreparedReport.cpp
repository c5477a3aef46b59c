/*
 * Lookups and fix-ups over a prepared report: finding an object's items, gathering printed texts
 * in reading order, and putting in the page count once it is known. Items come back as pointers
 * into the page's own list, so they hold only while that list is not changed or moved.
 */
#include "reporting/PreparedReport.h"

#include <algorithm>

QList<const TPreparedItem *> TPreparedPage::itemsNamed(QStringView name) const
{
    QList<const TPreparedItem *> found;
    for (const TPreparedItem &item : items) {
        if (name.compare(item.name, Qt::CaseInsensitive) == 0)
            found << &item;
    }
    // A stable sort keeps the page's own order among items with the same top, such as two columns
    // of one object at the same height.
    std::stable_sort(found.begin(), found.end(),
                     [](const TPreparedItem *a, const TPreparedItem *b) { return a->rect.top() < b->rect.top(); });
    return found;
}

QStringList TPreparedPage::textsOf(QStringView name) const
{
    QStringList texts;
    for (const TPreparedItem *item : itemsNamed(name))
        texts << item->text;
    return texts;
}

QStringList TPreparedReport::texts() const
{
    QStringList all;
    for (const TPreparedPage &page : pages) {
        QList<const TPreparedItem *> ordered;
        for (const TPreparedItem &item : page.items) {
            if (item.kind == TPreparedItem::Kind::Text || item.kind == TPreparedItem::Kind::RichText)
                ordered << &item;
        }
        // Reading order is top first, then left for equal tops; pictures and lines were left out
        // above, so only text items give strings.
        std::stable_sort(ordered.begin(), ordered.end(), [](const TPreparedItem *a, const TPreparedItem *b) {
            return a->rect.top() < b->rect.top() || (a->rect.top() == b->rect.top() && a->rect.left() < b->rect.left());
        });
        for (const TPreparedItem *item : ordered)
            all << item->text;
    }
    return all;
}

void TPreparedPage::fillTotalPages(int total)
{
    const QString number = total > 0 ? QString::number(total) : QStringLiteral("...");
    for (TPreparedItem &item : items) {
        if (!item.totalPagesPending)
            continue;
        // Each item is filled once: with its flag cleared, later calls pass over it, whatever
        // number this call put in.
        item.text.replace(QChar(TotalPagesMark), number);
        item.totalPagesPending = false;
    }
}
