#pragma once

#include "reporting/PreparedReport.h"
#include "reporting/ReportDataset.h"
#include "reporting/ReportTemplate.h"

#include <QDateTime>
#include <QHash>
#include <functional>

// Lays a loaded template out over its datasets: bands in order, a data band once per row with its groups and
// JSON sub-bands, objects that grow with their text or give up their space when hidden, A4 pages broken with
// their header and footer repeated, a roll page as long as its content. `datasets` is keyed by the alias in
// lower case. Problems (an alias that is not bound, a field a dataset does not have) are listed in the result's
// errors; the pages are laid out as far as possible all the same.
// `progress`, when given, is told how far the layout is (0 to 1) as each page is finished; false from it stops
// the layout, and the result then has no pages.
TPreparedReport PrepareReport(const TReportTemplate &reportTemplate, const QHash<QString, TReportDataset> &datasets,
                              const QDateTime &now, const std::function<bool(double done)> &progress = {});

// Where a long report's pages go as they are laid out, instead of being kept all together.
struct TReportPageStream {
    // Each finished page in order, numbered from 1; false stops the report (the user cancelled, the output failed).
    // Without it the pages are kept in the result as PrepareReport keeps them. With it a report stops at the end
    // of the page where its first error was found, without handing that page over.
    std::function<bool(TPreparedPage &&page, int number)> page;
    // How far the layout is, from 0 to 1, told as each page is finished; false stops the report as well.
    std::function<bool(double done)> progress;
    // Lay the pages out in one pass even when a text prints the number of pages, where the template lets that
    // number wait (TReportTemplate::totalPagesCanWait): such texts hold TotalPagesMark and are marked
    // totalPagesPending, for TPreparedPage::fillTotalPages once the count is known. For a preview that shows the
    // first pages at once; output that cannot go back to a page (a PDF, a printer) leaves it off.
    bool totalPagesMayWait = false;
    // Threads that lay the rows of a long data band out ahead of the pages being filled (-1: as many as suit this
    // computer, 0: none). The pages are the same either way: only where the rows go and what the pages hold is
    // decided in order.
    int layoutThreads = -1;
};

// The threads a long report's rows are laid out on when TReportPageStream::layoutThreads is -1.
int DefaultReportLayoutThreads();

// What a streamed report made: its title, its problems and how many pages went to the stream.
struct TStreamedReport {
    QString title;
    QStringList errors;
    int pages = 0;
    bool stopped = false; // the stream stopped it before its end
};

// Lays the report out as PrepareReport does, handing each page to `stream` as soon as it is finished: only the
// page being filled is held. A report that prints its number of pages is laid out twice, the first time only to
// count them (nothing goes to the stream then, but the progress does).
TStreamedReport PrepareReportStreamed(const TReportTemplate &reportTemplate,
                                      const QHash<QString, TReportDataset> &datasets, const QDateTime &now,
                                      const TReportPageStream &stream);
