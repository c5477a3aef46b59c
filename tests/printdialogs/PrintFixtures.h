// What the output sink's tests share: documents of one roll page and of many A4 pages, and a report laid out while
// its preview is shown.
#pragma once

#include "reporting/ReportFixtures.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"

#include <QDateTime>

namespace PrintFixtures {

using namespace ReportFixtures;

// A4 pages of 25 rows with the number of pages in the footer.
inline QByteArray pagedTemplate(const QString &rowField = QStringLiteral("ds.Item"))
{
    return a4Template(QStringLiteral(R"(
        <data dataset="ds" height="10">
          <memo name="Row" width="190" height="10">[%1]</memo>
          <footer height="10"><memo name="Total" width="190" height="10">[COUNT(ds)] items</memo></footer>
        </data>
        <pageFooter height="12"><memo name="PageNo" width="190" height="12">Page [Page] of [TotalPages]</memo></pageFooter>)")
                          .arg(rowField));
}

inline TReportDataset manyItems(int count)
{
    QList<QVariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({QStringLiteral("Item %1").arg(i)});
    return table({"Item"}, rows);
}

// `items` rows on A4 pages.
inline TPreparedReport sheetReport(int items)
{
    TReportRenderer report;
    if (!report.loadFromData(pagedTemplate(), QStringLiteral("paged.fr3")))
        qFatal("%s", qPrintable(report.errorString()));
    report.bind(QStringLiteral("ds"), manyItems(items));
    if (!report.prepare())
        qFatal("%s", qPrintable(report.errors().join(u'\n')));
    TPreparedReport prepared = report.prepared();
    prepared.title = QStringLiteral("Items");
    return prepared;
}

// Laid out while it is shown: the layout's outcome is kept for the test to look at.
struct TLazyLayout {
    TReportRenderer report;
    TStreamedReport made;
    int laidOut = 0; // pages handed to the preview
    TReportLayout layOut()
    {
        return [this](const TReportPageStream &stream) {
            TReportPageStream counted = stream;
            counted.page = [this, &stream](TPreparedPage &&page, int number) {
                ++laidOut;
                return stream.page(std::move(page), number);
            };
            made = report.prepareStreamed(counted);
            return made;
        };
    }
};

} // namespace PrintFixtures
