// Paints prepared pages into a PDF's page content: texts as runs of embedded glyphs, fills, frames, lines, pictures.
#pragma once

#include "reporting/PdfFonts.h"
#include "reporting/PdfObjects.h"
#include "reporting/PreparedReport.h"
#include "reporting/ReportLayoutCache.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRawFont>
#include <functional>

// The pictures of a PDF being written, each kept once, however many pages show it. Safe from any thread.
class TPdfImages
{
public:
    // The number of the picture `item` shows in a box of `sizeMm`; -1 when it has none.
    int imageOf(const TPreparedItem &item, const QSizeF &sizeMm);
    // Writes them as image objects; returns the resource entries ("/I0 7 0 R ...").
    QByteArray write(const TPdfFonts::TNewObject &newObject, const TPdfFonts::TWriteObject &writeObject);

private:
    QByteArray contentKey(const QImage &image);

    struct TImage {
        QByteArray samples; // deflated RGB
        QByteArray alpha;   // deflated grey, empty when opaque
        int width = 0;
        int height = 0;
    };
    QMutex m_lock;
    QHash<QByteArray, int> m_byKey;
    QHash<qint64, QByteArray> m_contentKeys; // by QImage::cacheKey
    QList<TImage> m_images;
};

// One thread's painter of pages. Its texts are shaped with fonts of its own and kept for the texts that come again.
class TPdfPagePainter
{
public:
    TPdfPagePainter(TPdfFonts &fonts, TPdfImages &images);
    ~TPdfPagePainter();
    TPdfPagePainter(const TPdfPagePainter &) = delete;
    TPdfPagePainter &operator=(const TPdfPagePainter &) = delete;

    // The page's content (not yet compressed), drawn from its top left corner in millimetres. With `waiting`, the
    // texts that still wait for the number of pages are left out and handed there instead.
    QByteArray paint(const TPreparedPage &page, QList<TPreparedItem> *waiting = nullptr);
    // The content of some items of a page `heightMm` high (the texts that waited for the number of pages).
    QByteArray paintItems(const QList<TPreparedItem> &items, qreal heightMm);
    // A page's side in whole points, as printers and Qt's own PDFs size pages (80 mm: 227 points); the content is
    // drawn from the top left corner of that.
    static int pagePoints(qreal mm);
    // Hands the glyphs used so far to the fonts.
    void mergeGlyphUse();

private:
    struct TRunFont {
        const TPdfFace *face = nullptr;
        bool bold = false;   // drawn bolder than the file
        bool italic = false; // drawn slanted
    };
    void begin(qreal heightMm);
    void end();
    void paintItem(const TPreparedItem &item);
    void paintText(const TPreparedItem &item);
    void paintRuns(const QList<QGlyphRun> &runs, const QPointF &originMm, const QColor &color,
                   const std::function<void()> &learnTexts);
    void paintOutlines(const QGlyphRun &run, const QPointF &originMm);
    void paintDecorations(const QGlyphRun &run, const QPointF &originMm);
    void paintFrame(const TPreparedItem &item);
    void fillBox(const TPreparedItem &item);
    void learnTexts(const TReportTextLayout &layout);
    void learnTexts(const QTextLayout &paragraph, const QString &text);
    void learnRun(const QGlyphRun &run);
    const TRunFont &runFont(const QRawFont &font);

    void endText();
    void setFill(const QColor &color);
    void setStroke(const QColor &color, qreal width, int cap, Qt::PenStyle style);

    TPdfFonts &m_fonts;
    TPdfImages &m_images;
    TReportLayoutCache m_layouts;
    QHash<QRawFont, TRunFont> m_runFonts;
    TPdfGlyphUse m_use;

    TPdfBytes m_out;
    bool m_inText = false;
    int m_font = -1;
    qreal m_size = -1;
    int m_render = 0;
    QRgb m_fill = 0;
    bool m_fillSet = false;
    QRgb m_stroke = 0;
    bool m_strokeSet = false;
    qreal m_lineWidth = -1;
    int m_cap = -1;
    int m_dash = -1;
};
