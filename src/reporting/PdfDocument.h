// The PDF file of a report: its pages painted as they come (on threads of their own when asked), written in order,
// then its fonts as embedded subsets, its pictures, the number of pages and the document's properties.
#pragma once

#include "reporting/PreparedReport.h"

#include <QString>
#include <memory>

class QIODevice;
struct TPdfOptions;

class TPdfDocument
{
public:
    // Writes to `out` (open for writing). `painters` pages are painted at once on threads of their own while the
    // caller lays out the next ones; 0 paints each page on the caller's thread.
    TPdfDocument(QIODevice &out, const QString &title, const TPdfOptions &options, int painters = 0);
    ~TPdfDocument();
    TPdfDocument(const TPdfDocument &) = delete;
    TPdfDocument &operator=(const TPdfDocument &) = delete;

    // Takes the next page. Texts that still wait for the number of pages (TPreparedItem::totalPagesPending) get it
    // when the document is finished. False, with error(), when the output failed.
    bool addPage(TPreparedPage page);
    // Ends the document; false when it could not be completed (or it has no page).
    bool finish();
    int pages() const;
    QString error() const;

    // The painters a long document is written with on this computer.
    static int defaultPainters();

private:
    struct TState;
    std::unique_ptr<TState> m_state;
};
