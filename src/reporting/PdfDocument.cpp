/*
 * Writes a PDF to a device page by page, so only the pages still waiting are held in memory. The
 * first page is painted on the caller's thread. From the second page on, painter threads take
 * pages from a bounded queue, and the caller writes their results strictly in page order. Texts
 * that need the page count get an object number reserved with their page and are painted in
 * finish, which then writes the fonts, images, resources, page tree, metadata, catalog, info and
 * cross-reference table. The first failed write is kept in error, and every later write is
 * skipped.
 */
#include "reporting/PdfDocument.h"

#include "core/ProcessMemory.h"
#include "reporting/PdfFonts.h"
#include "reporting/PdfObjects.h"
#include "reporting/PdfPageContent.h"
#include "reporting/ReportPainter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QIODevice>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The objects every document has, by number.
enum : int { CatalogObject = 1, PagesObject, ResourcesObject, InfoObject, MetadataObject, FirstFreeObject };

// Each optional field goes into the packet only when it is not empty, and every text is
// HTML-escaped before UTF-8 encoding, so "a & b" is written as "a &amp; b".
QByteArray documentXmp(const TPdfOptions &options)
{
    auto esc = [](const QString &text) { return text.toHtmlEscaped().toUtf8(); };
    QByteArray xmp;
    xmp += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
    if (!options.Title.isEmpty())
        xmp += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + esc(options.Title) +
               "</rdf:li></rdf:Alt></dc:title>\n";
    if (!options.Subject.isEmpty())
        xmp += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + esc(options.Subject) +
               "</rdf:li></rdf:Alt></dc:description>\n";
    if (!options.Author.isEmpty())
        xmp += "<dc:creator><rdf:Seq><rdf:li>" + esc(options.Author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    if (!options.Keywords.isEmpty())
        xmp += "<pdf:Keywords>" + esc(options.Keywords) + "</pdf:Keywords>\n";
    if (!options.Creator.isEmpty())
        xmp += "<xmp:CreatorTool>" + esc(options.Creator) + "</xmp:CreatorTool>\n";
    xmp += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return xmp;
}

// offsetFromUtc gives seconds, so the division yields minutes, which are split into hours and
// minutes: 180 gives "+03'00'" and -330 gives "-05'30'" (5 hours, 30 minutes).
QByteArray pdfDate(const QDateTime &when)
{
    const int offset = when.offsetFromUtc() / 60;
    QByteArray date = "(D:" + when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    date += offset >= 0 ? '+' : '-';
    date += QByteArray::number(std::abs(offset) / 60).rightJustified(2, '0') + '\'' +
            QByteArray::number(std::abs(offset) % 60).rightJustified(2, '0') + "')";
    return date;
}

} // namespace

struct TPdfDocument::TState {
    TState(QIODevice &device, const QString &title, const TPdfOptions &options)
        : out(device), options(options), ownPainter(fonts, images)
    {
        // The title passed to the constructor is used only when the options carry none.
        if (this->options.Title.isEmpty())
            this->options.Title = title;
    }

    QIODevice &out;
    TPdfOptions options;
    TPdfFonts fonts;
    TPdfImages images;
    TPdfPagePainter ownPainter; // the caller's thread: pages without painters, and the texts that wait
    qint64 offset = 0;
    // The byte position where each object starts, indexed by object number, so objects can be
    // written in any order and still be listed in number order in the cross-reference table.
    std::vector<qint64> offsets; // by object number
    int nextObject = FirstFreeObject;
    std::vector<int> pageObjects;
    // A page content stream whose object number is already referenced by its page but whose items
    // wait for the total page count, painted at the page's height in finish.
    struct TWaiting {
        int object = 0;
        qreal height = 0;
        QList<TPreparedItem> items;
    };
    std::vector<TWaiting> waiting;
    QString error;
    bool finished = false;
    // Pages accepted by addPage, including those still queued or being painted.
    int pagesTaken = 0;

    // The painters on threads of their own.
    struct TPainted {
        QByteArray content; // deflated
        QSizeF size;
        QList<TPreparedItem> waiting;
        // The page itself, let go where it was made: its items share fonts and texts with the layout's, whose
        // counts of users are then changed by one thread only.
        TPreparedPage page;
    };
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<int, TPreparedPage>> jobs;
    // Painted pages by page index; threads finish out of order, so pages wait here until every
    // earlier page is written.
    std::map<int, TPainted> painted;
    int painters = 0;
    size_t maxQueued = 0;
    bool stopping = false;
    // The index of the next page to write; pages are written only in this order.
    int nextToWrite = 0;

    int newObject() { return nextObject++; }

    bool write(const QByteArray &bytes)
    {
        // Once an error is recorded, every later write is dropped, and the offset stops advancing
        // with it.
        if (!error.isEmpty())
            return false;
        if (out.write(bytes) != bytes.size()) {
            error = QStringLiteral("The PDF could not be written: %1").arg(out.errorString());
            return false;
        }
        offset += bytes.size();
        return true;
    }

    void writeObject(int number, const QByteArray &dictionary, const QByteArray *stream = nullptr)
    {
        // The vector grows with zeros, so a high number such as a page object can be recorded
        // before objects 1 to 5, which finish writes last.
        if (offsets.size() <= size_t(number))
            offsets.resize(size_t(number) + 1, 0);
        offsets[size_t(number)] = offset;
        QByteArray head = QByteArray::number(number) + " 0 obj\n" + dictionary;
        if (!stream) {
            write(head + "\nendobj\n");
            return;
        }
        write(head + "\nstream\n");
        write(*stream);
        write("\nendstream\nendobj\n");
    }

    TPainted paint(TPdfPagePainter &painter, const TPreparedPage &page)
    {
        TPainted done;
        done.size = page.size;
        // Items that can only be drawn once the page count is known are handed back in
        // done.waiting instead of being painted.
        done.content = PdfObjects::deflate(painter.paint(page, &done.waiting));
        return done;
    }

    void writePage(TPainted &&page)
    {
        // Object numbers come in this order: content, then the later stream if any, then the page.
        // Starting from 6, a page with waiting items gets contents "[6 0 R 7 0 R]" and page object
        // 8.
        const int content = newObject();
        writeObject(content, "<< /Length " + QByteArray::number(page.content.size()) + " /Filter /FlateDecode >>",
                    &page.content);
        QByteArray contents = QByteArray::number(content) + " 0 R";
        if (!page.waiting.isEmpty()) {
            const int later = newObject();
            contents = '[' + contents + ' ' + QByteArray::number(later) + " 0 R]";
            // The reserved stream follows the page's own content in the contents array, so the
            // texts painted in finish are drawn after the rest of the page.
            waiting.push_back({later, page.size.height(), std::move(page.waiting)});
        }
        const int object = newObject();
        const QByteArray dictionary = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                                      QByteArray::number(TPdfPagePainter::pagePoints(page.size.width())) + ' ' +
                                      QByteArray::number(TPdfPagePainter::pagePoints(page.size.height())) +
                                      "] /Resources 3 0 R /Contents " + contents + " >>";
        writeObject(object, dictionary);
        pageObjects.push_back(object);
    }

    // Writes the pages painted so far, in order; with `all`, waits for every page taken.
    void writePainted(bool all)
    {
        for (;;) {
            TPainted next;
            {
                std::unique_lock<std::mutex> locked(lock);
                // With all set, the wait ends when the next page is painted or when every page
                // taken has been written, so it cannot wait for a page that never came.
                if (all)
                    changed.wait(locked, [this] { return painted.count(nextToWrite) || nextToWrite >= pagesTaken; });
                const auto found = painted.find(nextToWrite);
                // Stops at the first gap in the order, even if later pages are already painted.
                if (found == painted.end())
                    return;
                next = std::move(found->second);
                painted.erase(found);
                ++nextToWrite;
            }
            // Room was freed in painted, so an addPage waiting for space can go on; the page is
            // written outside the lock so the painters are not held up.
            changed.notify_all();
            writePage(std::move(next));
        }
    }

    void work()
    {
        // Each thread has its own painter over the shared fonts and images.
        TPdfPagePainter painter(fonts, images);
        for (;;) {
            std::pair<int, TPreparedPage> job;
            {
                std::unique_lock<std::mutex> locked(lock);
                changed.wait(locked, [this] { return stopping || !jobs.empty(); });
                // The queue is drained before the loop ends, so stopping ends a thread only once
                // no job is left.
                if (jobs.empty())
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // A job slot was freed, which addPage may be waiting for.
            changed.notify_all();
            TPainted done = paint(painter, job.second);
            done.page = std::move(job.second);
            {
                std::lock_guard<std::mutex> locked(lock);
                painted.emplace(job.first, std::move(done));
            }
            changed.notify_all();
        }
        // Runs as the thread ends, before stopPainters' join returns, so the font write in finish
        // sees this thread's glyphs.
        painter.mergeGlyphUse();
    }

    void stopPainters()
    {
        {
            std::lock_guard<std::mutex> locked(lock);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread &thread : threads)
            thread.join();
        threads.clear();
    }
};

TPdfDocument::TPdfDocument(QIODevice &out, const QString &title, const TPdfOptions &options, int painters)
    : m_state(std::make_unique<TState>(out, title, options))
{
    m_state->write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    // With 0 painters, no thread is ever started, and every page is painted on the caller's
    // thread.
    m_state->painters = painters;
    // Enough pages queued to keep every painter busy while the next page is laid out, and no more: the pages
    // waiting are what the document holds in memory.
    m_state->maxQueued = size_t(2 * painters);
}

TPdfDocument::~TPdfDocument()
{
    // A document given up (the export stopped, the file failed) paints no more of its pages.
    {
        std::lock_guard<std::mutex> locked(m_state->lock);
        // Clearing the queue first makes each thread stop after its current page, and pages
        // already painted are never written.
        m_state->jobs.clear();
    }
    m_state->stopPainters();
}

int TPdfDocument::defaultPainters()
{
    // One thread is left for the caller, and the count is kept between 1 and 3: 8 ideal threads
    // give 3, 2 give 1, and 1 gives 1.
    return std::clamp(QThread::idealThreadCount() - 1, 1, 3);
}

int TPdfDocument::pages() const
{
    return m_state->pagesTaken;
}

QString TPdfDocument::error() const
{
    return m_state->error;
}

bool TPdfDocument::addPage(TPreparedPage page)
{
    TState &s = *m_state;
    // No page is accepted after a failure or after finish.
    if (!s.error.isEmpty() || s.finished)
        return false;
    // The painters start with the second page: a receipt or a chit is written before threads would have started.
    if (s.threads.empty() && s.pagesTaken > 0) {
        for (int i = 0; i < s.painters; ++i)
            s.threads.emplace_back([state = &s] { state->work(); });
    }
    if (s.threads.empty()) {
        // nextToWrite moves with pagesTaken here, so when the threads start at the second page,
        // ordered writing begins at index 1.
        s.writePage(s.paint(s.ownPainter, page));
        ++s.pagesTaken;
        ++s.nextToWrite;
        return s.error.isEmpty();
    }
    for (;;) {
        // The pages painted are written first: the painters may be waiting for room as the caller is.
        s.writePainted(false);
        std::unique_lock<std::mutex> locked(s.lock);
        // The queue holds at most 2 pages per painter, and painted holds that many plus one per
        // thread; with 3 painters that is 6 queued and 9 painted.
        if (s.jobs.size() < s.maxQueued && s.painted.size() < s.maxQueued + s.threads.size()) {
            s.jobs.emplace_back(s.pagesTaken++, std::move(page));
            break;
        }
        // Woken when a painter takes a job or finishes a page; the loop then writes what it can
        // and checks again.
        s.changed.wait(locked);
    }
    s.changed.notify_all();
    // Writes any pages that finished while this one was being queued.
    s.writePainted(false);
    return s.error.isEmpty();
}

bool TPdfDocument::finish()
{
    TState &s = *m_state;
    // A second call does nothing and returns the result of the first.
    if (s.finished)
        return s.error.isEmpty();
    s.finished = true;
    if (!s.threads.empty()) {
        // Every page taken must be written before the threads are stopped, because their glyph use
        // is merged only as they end.
        s.writePainted(true);
        s.stopPainters();
        // What the painters' threads allocated went to arenas of their own: handed back now, not at the next
        // big piece of work.
        ProcessMemory::releaseFreed();
    }
    // An empty document fails here, leaving only the header on the device.
    if (s.pagesTaken == 0) {
        s.error = QStringLiteral("The report has no pages.");
        return false;
    }
    // The texts that waited for the number of pages.
    for (TState::TWaiting &later : s.waiting) {
        TPreparedPage filled;
        filled.items = std::move(later.items);
        // The items that waited are given pagesTaken as the total, and each is painted into the
        // object number its page already refers to.
        filled.fillTotalPages(s.pagesTaken);
        const QByteArray content = PdfObjects::deflate(s.ownPainter.paintItems(filled.items, later.height));
        s.writeObject(later.object, "<< /Length " + QByteArray::number(content.size()) + " /Filter /FlateDecode >>",
                      &content);
    }
    // The caller's painter drew the first page and the waiting texts, so its glyphs must be merged
    // before the fonts are written.
    s.ownPainter.mergeGlyphUse();

    const auto newObject = [&s] { return s.newObject(); };
    const auto writeObject = [&s](int number, const QByteArray &dictionary, const QByteArray *stream) {
        s.writeObject(number, dictionary, stream);
    };
    const QByteArray fonts = s.fonts.write(newObject, writeObject, &s.error);
    // A font failure stops before the resources, which every page refers to as object 3.
    if (!s.error.isEmpty())
        return false;
    const QByteArray images = s.images.write(newObject, writeObject);
    s.writeObject(ResourcesObject,
                  "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fonts + ">> /XObject << " + images + ">> >>");

    QByteArray kids;
    kids.reserve(qsizetype(s.pageObjects.size()) * 8);
    for (int page : s.pageObjects)
        kids += QByteArray::number(page) + " 0 R ";
    // The kids are listed in the order the pages were written, which is page order.
    s.writeObject(PagesObject, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                   QByteArray::number(qsizetype(s.pageObjects.size())) + " >>");

    const QByteArray xmp = documentXmp(s.options);
    s.writeObject(MetadataObject, "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(xmp.size()) + " >>",
                  &xmp);
    s.writeObject(CatalogObject, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>");
    // Title is always written, even when empty; the creator is written as both Creator and
    // Producer.
    QByteArray info = "<< /Title " + PdfObjects::textString(s.options.Title);
    if (!s.options.Subject.isEmpty())
        info += " /Subject " + PdfObjects::textString(s.options.Subject);
    if (!s.options.Keywords.isEmpty())
        info += " /Keywords " + PdfObjects::textString(s.options.Keywords);
    if (!s.options.Author.isEmpty())
        info += " /Author " + PdfObjects::textString(s.options.Author);
    if (!s.options.Creator.isEmpty())
        info += " /Creator " + PdfObjects::textString(s.options.Creator) + " /Producer " +
                PdfObjects::textString(s.options.Creator);
    const QDateTime now = QDateTime::currentDateTime();
    info += " /CreationDate " + pdfDate(now) + " >>";
    s.writeObject(InfoObject, info);

    // The table's own position is recorded before it is written, because startxref must point to
    // it.
    const qint64 xref = s.offset;
    const int count = s.nextObject;
    s.offsets.resize(size_t(count), 0);
    // Entries cover objects 0 to count - 1, and object 0 is the head of the free list. Each offset
    // is padded to 10 digits, so 1234 becomes "0000001234".
    QByteArray table = "xref\n0 " + QByteArray::number(count) + "\n0000000000 65535 f \n";
    for (int i = 1; i < count; ++i)
        table += QByteArray::number(s.offsets[size_t(i)]).rightJustified(10, '0') + " 00000 n \n";
    // An MD5 hash of the title, the creation time in milliseconds and the bytes written so far is
    // used for both halves of the ID.
    const QByteArray id = QCryptographicHash::hash(s.options.Title.toUtf8() + now.toString(Qt::ISODateWithMs).toUtf8() +
                                                       QByteArray::number(s.offset),
                                                   QCryptographicHash::Md5)
                              .toHex();
    table += "trailer\n<< /Size " + QByteArray::number(count) + " /Root 1 0 R /Info 4 0 R /ID [<" + id + "> <" + id +
             ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    s.write(table);
    // True only if every write, including the trailer, succeeded.
    return s.error.isEmpty();
}
