// The cash management controller: the station's cash-box statement, its prints and the door to the cash vouchers.
#pragma once

#include "api/FetchSOA.h"
#include "backoffice/BackOfficeScope.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"

#include <QDate>
#include <QObject>

class TReportRenderer;

namespace CashManagementTexts {
inline const QString LoadError = QStringLiteral("Could not load Cash Statement");
inline const QString NoPrivilege = QStringLiteral("No Privilege!");
inline const QString NothingToExport = QStringLiteral("Nothing To Export");
inline const QString ExportName = QStringLiteral("Cash Box Statement of Account");
inline const QString NoCashBox =
    QStringLiteral("This station has no cash box. Choose its cash box in the station settings first.");
} // namespace CashManagementTexts

// Loads the statement of the station's cash box between two dates in the background (Refresh waits while a
// load runs; a closed screen acts on no late answer), prints it on A4 or the roll through the report renderer,
// and lets a user with Cashier_IncreaseDecreaseCashBox open the vouchers. A station without a cash box asks for
// nothing: it is told so.
class TCashManagementController : public QObject
{
    Q_OBJECT
public:
    TCashManagementController(TBackOfficeScope scope, TControllerPorts ports, QObject *parent = nullptr);

    QDate WorkingDate() const { return m_workingDate; }
    QString CashBox() const { return m_scope.Terminal.ThisStationCashBox.trimmed(); }
    TAsyncRequestGuard *refreshGuard() const { return m_guard; }
    // The statement as last loaded, in Detail_ID order.
    const TSoaDataSet &Statement() const { return m_statement; }
    bool HasRows() const { return m_statement.rowCount() > 0; }

    void RefreshSOA(const QDate &from, const QDate &to);
    // Whether a voucher dialog may open: the role, then the cash box; a refusal is told.
    bool MayOpenVoucher();

    // The statement's report ready to print: the template of the paper, the rows and the heading. False with
    // `error` when the template cannot be read or prepared.
    bool PrepareReport(TReportRenderer &report, bool a4, const QDate &from, const QDate &to, QString *error) const;
    // The preview with printing allowed, the A4 one on the print dialog's printer, the roll one starting at the
    // station's printer. Nothing without rows.
    void PrintA4(const QDate &from, const QDate &to);
    void PrintNarrow(const QDate &from, const QDate &to);
    // The screen closed: nothing late acts.
    void Close();

Q_SIGNALS:
    void statementChanged();

private:
    void print(bool a4, const QDate &from, const QDate &to);

    TBackOfficeScope m_scope;
    TControllerPorts m_ports;
    QDate m_workingDate;
    TAsyncRequestGuard *m_guard = nullptr;
    TSoaDataSet m_statement;
};
