/*
 * Adapts the account-statement base to the station's cash box: the base receives this screen's
 * texts, Account() reads the station's cash-box setting, and MayOpenVoucher gates the voucher
 * dialogs.
 */
#include "backoffice/CashManagementController.h"

#include "core/TerminalConstants.h"

TCashManagementController::TCashManagementController(TBackOfficeScope scope, TControllerPorts ports, QObject *parent)
    : TAccountStatementController(
          std::move(scope), std::move(ports),
          {CashManagementTexts::LoadError, CashManagementTexts::NoCashBox, QString(), CashManagementTexts::ExportName},
          parent)
{}

TStatementAccount TCashManagementController::Account() const
{
    bool numeric = false;
    const qint64 box = CashBox().toLongLong(&numeric);
    const QString heading = QStringLiteral("CashBox: ") + CashBox();
    // A blank, non-numeric or non-positive setting such as "-3" gives account 0, which
    // MayOpenVoucher refuses; the heading still shows the trimmed text.
    return {numeric && box > 0 ? box : 0, heading, heading};
}

bool TCashManagementController::MayOpenVoucher()
{
    if (!m_scope.Terminal.hasRole(TRoleIds::Cashier_IncreaseDecreaseCashBox)) {
        m_ports.tell(CashManagementTexts::NoPrivilege);
        return false;
    }
    if (Account().AccountID <= 0) {
        m_ports.tell(CashManagementTexts::NoCashBox, TMessageKind::Error);
        return false;
    }
    return true;
}
