#pragma once

#include "reporting/ReportRenderer.h"

#include <QString>

// Sample rows for a template, read from a JSON file, so that a template can be looked at without a printer:
//
//   { "now": "2025-03-14T20:41:00",                      the time [Now] shows
//     "currencyDecimals": 3,                              the restaurant's currency ("currency" masks)
//     "datasets": { "repDS_OrdersMaster": [ {..row..} ],  one array of row objects per alias (null: bound,
//                   "repDS_PaymentsQ": null },            not opened); an object or array in a row is its JSON text
//     "text": { "Mem_RestName_en": "..." },               set on named objects, shown as given
//     "pictures": { "img_Logo": "logo.svg" },             files beside the sample file
//     "visible": { "lbl_Change": false } }
//
// Applies the sample to a loaded template; false with the reason in `error`.
bool ApplyReportSample(TReportRenderer &report, const QString &samplePath, QString &error);
