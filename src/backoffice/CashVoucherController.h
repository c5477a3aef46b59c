// The cash voucher controller: cash put into or taken out of the station's cash box, without widgets.
#pragma once

#include "api/SimpleAccountingService.h"
#include "backoffice/BackOfficeScope.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/TerminalConstants.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <optional>

enum class TCashVoucherKind { Increase, Decrease };

// What differs between the increase and the decrease voucher.
struct TCashVoucherTexts {
    QString Caption;
    QString SourceLabel;
    QStringList SourceEntries; // index 0 stands for no choice
    QString AccountLabel;
    QString TransactionKind;
    QString Saved;
    QString ChooseSource;
    QString ChooseAccount;

    static const TCashVoucherTexts &of(TCashVoucherKind kind);
};

namespace CashVoucherTexts {
inline const QString ChooseAccountEntry = QStringLiteral("Choose Account");
inline const QString LoadingEntry = QStringLiteral("Loading...");
inline const QString EnterAmount = QStringLiteral("Please Enter An Amount");
inline const QString EnterReference = QStringLiteral("Please Enter Reference Text");
inline const QString EnterRemarks = QStringLiteral("Please Enter Remarks");
inline const QString NoCashBox =
    QStringLiteral("This station has no cash box. Choose its cash box in the station settings first.");
inline const QString DateAfterWorkingDate = QStringLiteral("The transaction date cannot be after the working date.");
} // namespace CashVoucherTexts

// What the user filled in.
struct TCashVoucherInput {
    int SourceIndex = 0;
    int AccountIndex = -1; // into Accounts(); -1: none chosen
    QDate TransactionDate;
    TMoney Amount;
    QString Reference;
    QString Remarks;
};

// Choosing a source (or reason) loads the accounts of its range from the back office; only the answer for the
// source chosen last counts, so a slow answer for an earlier choice never fills the list. Saving checks the
// input in the dialog's order, refuses a station without a cash box before anything is sent, and sends one
// line against the cash box with the exact amount; the save guard keeps Confirm disabled while it runs.
class TCashVoucherController : public QObject
{
    Q_OBJECT
public:
    TCashVoucherController(TBackOfficeScope scope, TCashVoucherKind kind, TControllerPorts ports,
                           QObject *parent = nullptr);

    TCashVoucherKind kind() const { return m_kind; }
    const TCashVoucherTexts &texts() const { return TCashVoucherTexts::of(m_kind); }
    // The range of a source entry; none for index 0 and indexes the dialog does not offer.
    static std::optional<TAccountRange> RangeOf(TCashVoucherKind kind, int sourceIndex);

    // The working date: the transaction date's default and latest day.
    QDate WorkingDate() const { return m_workingDate; }
    int CurrencyDecimals() const { return m_scope.Terminal.Currency_Decimals; }
    QString CurrencySymbol() const { return m_scope.Currency_Symbol; }

    // The accounts of the chosen range as last loaded (empty while loading and after a failure).
    const TAccountSelectionList &Accounts() const { return m_accounts; }
    bool isLoadingAccounts() const { return m_accountsGuard->isBusy(); }
    TAsyncRequestGuard *accountsGuard() const { return m_accountsGuard; }
    TAsyncRequestGuard *saveGuard() const { return m_saveGuard; }

    // Index 0 clears the accounts without asking; another index loads the accounts of its range, and an answer
    // still due for an earlier choice is dropped.
    void ChooseSource(int sourceIndex);
    // Checks and sends; `saved` follows a stored voucher, a refusal or failure is told.
    void Save(const TCashVoucherInput &input);
    // The dialog closed: nothing late acts.
    void Close();

Q_SIGNALS:
    void accountsLoading();
    void accountsChanged();
    void saved();

private:
    qint64 cashBox() const;

    TBackOfficeScope m_scope;
    TCashVoucherKind m_kind;
    TControllerPorts m_ports;
    QDate m_workingDate;
    TAsyncRequestGuard *m_accountsGuard = nullptr;
    TAsyncRequestGuard *m_saveGuard = nullptr;
    TAccountSelectionList m_accounts;
};
