// The void chit template as the order engine's void routine fills it: a loaded report seen through its named objects.
#pragma once

#include "orders/VoidHelper.h"
#include "reporting/ReportRenderer.h"

// FillVoidReport writes the void chit's memos and headings through this view of a loaded report. Texts are shown
// exactly as given (a reason typed as "[x]" prints those characters).
class TReportVoidTemplate : public TVoidReportTemplate
{
public:
    explicit TReportVoidTemplate(TReportRenderer &report) : m_report(report) {}

    TObjectKind objectKind(const QString &name) const override;
    void setMemoText(const QString &name, const QString &text) override;
    void setObjectVisible(const QString &name, bool visible) override;

private:
    TReportRenderer &m_report;
};
