// The cash management controller: the station's cash-box statement, its prints and the door to the cash vouchers.
#pragma once

#include "backoffice/AccountStatementController.h"

namespace CashManagementTexts {
inline const QString LoadError = QStringLiteral("Could not load Cash Statement");
inline const QString NoPrivilege = QStringLiteral("No Privilege!");
inline const QString NothingToExport = QStringLiteral("Nothing To Export");
inline const QString ExportName = QStringLiteral("Cash Box Statement of Account");
inline const QString NoCashBox =
    QStringLiteral("This station has no cash box. Choose its cash box in the station settings first.");
} // namespace CashManagementTexts

// The statement of the station's cash box ("CashBox: " and the account on both papers; prints without rows do
// nothing), and the vouchers for a user with Cashier_IncreaseDecreaseCashBox. A station without a cash box asks for
// nothing: it is told so.
class TCashManagementController : public TAccountStatementController
{
    Q_OBJECT
public:
    TCashManagementController(TBackOfficeScope scope, TControllerPorts ports, QObject *parent = nullptr);

    QString CashBox() const { return m_scope.Terminal.ThisStationCashBox.trimmed(); }
    TStatementAccount Account() const override;
    // Whether a voucher dialog may open: the role, then the cash box; a refusal is told.
    bool MayOpenVoucher();
};
