#pragma once

#include "reporting/PreparedReport.h"
#include "reporting/ReportDataset.h"
#include "reporting/ReportTemplate.h"

#include <QDateTime>
#include <QHash>

// Lays a loaded template out over its datasets: bands in order, a data band once per row with its groups and
// JSON sub-bands, objects that grow with their text or give up their space when hidden, A4 pages broken with
// their header and footer repeated, a roll page as long as its content. `datasets` is keyed by the alias in
// lower case. Problems (an alias that is not bound, a field a dataset does not have) are listed in the result's
// errors; the pages are laid out as far as possible all the same.
TPreparedReport PrepareReport(const TReportTemplate &reportTemplate, const QHash<QString, TReportDataset> &datasets,
                              const QDateTime &now);
