#pragma once

#include "reporting/PreparedReport.h"

#include <functional>
#include <memory>

class QIODevice;
class QPainter;

// Paints prepared pages on a picture or a screen, and writes them as PDF documents.

// Paints one page with `painter` set up to draw in millimetres from the page's top left corner.
void PaintPreparedPage(QPainter &painter, const TPreparedPage &page);

// Where the text of a text item starts when its content is `contentHeight` tall (millimetres).
QPointF PreparedTextOrigin(const TPreparedItem &item, qreal contentHeight);
// Where a picture of `size` goes in its item's box.
QRectF PreparedPictureRect(const TPreparedItem &item, QSizeF size);

// Where the text of a text item falls on its page when it is painted (millimetres); an empty rectangle for an
// item without text. Text that does not fit its object reaches outside the item's rectangle.
QRectF PreparedTextBounds(const TPreparedItem &item);

// One page as a picture of `dotsPerInch` on white.
QImage RenderPreparedPage(const TPreparedPage &page, int dotsPerInch);

// The document properties a PDF carries, and whether the output service opens it once written.
struct TPdfOptions {
    QString Title;
    QString Subject;
    QString Keywords;
    QString Author;
    QString Creator;
    bool OpenAfterwards = false;
};

// The pages as a PDF written to `out` (already open for writing), each page at its own size (a roll page is as long
// as its content): texts as text, in embedded subsets of their fonts, so that the document can be searched and
// copied from, and is small. This is the document the station's printers are sent, and every PDF file.
bool WritePreparedReportPdf(QIODevice &out, const TPreparedReport &report, const TPdfOptions &options,
                            QString *error = nullptr);
// The same document as bytes (a job for a print queue); empty, with the reason in `error`, when the report has no
// pages.
QByteArray PreparedReportPdf(const TPreparedReport &report, const TPdfOptions &options = {}, QString *error = nullptr);

class TPdfDocument;

// A PDF written to `out` (already open for writing) a page at a time, as the pages are laid out: a long report's
// pages never have to be held all together. From the second page on, pages are painted on `painters` threads beside
// the caller (-1: as many as suit this computer, 0: on the caller's thread). A text that prints the number of pages may
// be handed over still waiting for it (TReportPageStream::totalPagesMayWait): it gets the number when the document is
// finished.
class TPdfPageWriter
{
public:
    TPdfPageWriter(QIODevice &out, const QString &title, const TPdfOptions &options, int painters = -1);
    ~TPdfPageWriter();
    TPdfPageWriter(const TPdfPageWriter &) = delete;
    TPdfPageWriter &operator=(const TPdfPageWriter &) = delete;

    // Takes the next page; false, with the reason in error(), when the file cannot take it.
    bool add(const TPreparedPage &page);
    // Ends the document; false when it could not be completed (or no page was added).
    bool finish();
    int pages() const { return m_pages; }
    const QString &error() const { return m_error; }

private:
    std::unique_ptr<TPdfDocument> m_document;
    int m_pages = 0;
    QString m_error;
};
