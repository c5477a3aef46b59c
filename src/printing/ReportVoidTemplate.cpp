/*
 * Passes the void routine's requests to the loaded report by object name. Report memos count as
 * memo views, missing objects as missing, and every other kind as other.
 */
#include "printing/ReportVoidTemplate.h"

TVoidReportTemplate::TObjectKind TReportVoidTemplate::objectKind(const QString &name) const
{
    switch (m_report.objectKind(name)) {
    case TReportObjectKind::Missing:
        return TObjectKind::Missing;
    case TReportObjectKind::Memo:
        return TObjectKind::MemoView;
    default:
        return TObjectKind::Other;
    }
}

void TReportVoidTemplate::setMemoText(const QString &name, const QString &text)
{
    m_report.setText(name, text);
}

void TReportVoidTemplate::setObjectVisible(const QString &name, bool visible)
{
    m_report.setVisible(name, visible);
}
