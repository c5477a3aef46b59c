// What the output sink's tests share: documents of one roll page and of many A4 pages, and a report laid out while
// its preview is shown.
#pragma once

#include "reporting/ReportFixtures.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"

#include <QDateTime>

namespace PrintFixtures {

using namespace ReportFixtures;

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
