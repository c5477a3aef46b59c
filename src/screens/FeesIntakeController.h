// The extra-fees dialog's controller: the fees an order may take, the fees applied and their amounts, without
// widgets.
#pragma once

#include "core/ControllerPorts.h"
#include "core/Money.h"
#include "core/TerminalScope.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace FeesMessages {
inline const QString InvalidAmount = QStringLiteral("Enter a valid amount greater than 0.");
inline const QString InvalidQuantity = QStringLiteral("Enter a valid quantity (1 or more).");
inline const QString QuantityRange = QStringLiteral("Quantity must be between 1 and 999.");
inline const QString UniqueApplied = QStringLiteral("\"%1\" is unique per order and is already applied.");
inline const QString NegativeSetting =
    QStringLiteral("The fee \"%1\" has a negative amount or percentage in the fee settings, so it cannot be added.");
inline const QString DamagedWarning =
    QStringLiteral("The extra fees saved on this order could not be read, so they are not shown. "
                   "Confirming will replace them with the fees listed here.");
inline const QString ReplaceDamaged =
    QStringLiteral("The extra fees saved on this order could not be read. Replace them with the fees listed here?");
} // namespace FeesMessages

// One fee definition of the restaurant (RestaurantFees).
struct TAvailableFeeDef {
    qint64 FeeID = 0;
    QString FeeNamePL;
    QString FeeNameSL;
    QString CalculationMethod;
    TMoney Amount;
    TPercentage Percentage;
    bool PriceIncludesVAT = false;
    QString TaxCategory;
    QString TaxRateSource;
    TPercentage TaxPercentage;
    QString TaxExemptionReasonCode;
    QString TaxExemptionReason;
    qint64 AccountID = 0;
    bool UniquePerOrder = false;

    bool isPercentage() const { return CalculationMethod.compare(u"Percentage", Qt::CaseInsensitive) == 0; }
    bool isExternal() const { return CalculationMethod.compare(u"External Amount", Qt::CaseInsensitive) == 0; }
};

// One fee on the order with the amounts of the last recalculation.
struct TAppliedFeeEntry {
    TAvailableFeeDef Def; // Def.TaxPercentage holds the resolved VAT percentage after a recalculation
    int Qty = 1;
    TMoney ExternalAmount;
    TMoney AmountExcludingVAT;
    TMoney VATAmount;
    TMoney AmountIncludingVAT;
};

// The active fees of the restaurant that apply to the order kind and the station's outlet, in display order;
// raises EDatabaseError.
QList<TAvailableFeeDef> LoadAvailableFees(const TTerminalScope &scope, int OrderKind);
using TAvailableFeesReader = std::function<QList<TAvailableFeeDef>(int OrderKind)>;

// The fees of a stored Extra_Fees_Json document. `damaged` tells a text that is not blank but cannot be read
// (not JSON, not an object, no "fees" array) or holds a fee no order may carry (a negative amount or percentage, a
// quantity outside 1 to 999); such a document gives no fees rather than fees quietly made 0 or 1.
QList<TAppliedFeeEntry> ReadExtraFeesJson(const QString &ExtraFeesJson, bool *damaged = nullptr);
// The document the engine stores: version 1, one member per entry; empty without entries.
QString BuildExtraFeesJson(const QList<TAppliedFeeEntry> &entries);
// The fee's text in the fee list: "%s (%.2f%%)", "%s (External)" or "%s (#,##0.00#)".
QString FeeComboText(const TAvailableFeeDef &fee);
// The grid's "Method / Rate" text.
QString FeeMethodText(const TAppliedFeeEntry &entry);

class TFeesIntakeController : public QObject
{
    Q_OBJECT
public:
    TFeesIntakeController(const TTerminalScope &scope, TControllerPorts ports, TAvailableFeesReader reader = {},
                          QObject *parent = nullptr);

    // The order the fees are for; clears the results.
    void InitializeOrderContext(int OrderKind, TMoney ItemsGross, TMoney Discount, const QString &ExtraFeesJson);
    // As the dialog is shown: the fees offered, the stored ones (a damaged document is told), the amounts.
    void Start();

    // max(0, items gross - discount).
    TMoney ItemsNet() const;
    const QList<TAvailableFeeDef> &Available() const { return m_available; }
    int Chosen() const { return m_chosen; }
    void Choose(int index);

    // The quantity or amount input as the chosen fee wants it.
    QString InputLabel() const;
    QString InputText() const { return m_inputText; }
    bool InputEnabled() const;
    bool AddEnabled() const { return m_chosen >= 0; }
    // Adds the chosen fee with the typed quantity or amount; a refusal is told.
    bool Add(const QString &typed);

    const QList<TAppliedFeeEntry> &Applied() const { return m_applied; }
    int Selected() const { return m_selected; }
    void Select(int entry);
    bool CanRemove() const { return m_selected >= 0; }
    bool CanIncreaseQty() const;
    bool CanDecreaseQty() const;
    void IncreaseQty();
    void DecreaseQty();
    void Remove();
    TMoney TotalExtraFees() const;

    // True when the dialog may close with the results set; a damaged stored document needs a yes first.
    bool Confirm();
    QString ResultExtraFeesJson() const { return m_resultJson; }
    TMoney ResultValueExtraFees() const { return m_resultValue; }
    bool StoredDocumentDamaged() const { return m_damaged; }

Q_SIGNALS:
    void changed();

private:
    void Recalculate();

    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TAvailableFeesReader m_reader;
    int m_orderKind = 0;
    TMoney m_itemsGross;
    TMoney m_discount;
    QString m_storedJson;
    bool m_damaged = false;
    QList<TAvailableFeeDef> m_available;
    int m_chosen = -1;
    QString m_inputText = QStringLiteral("1");
    QList<TAppliedFeeEntry> m_applied;
    int m_selected = -1;
    QString m_resultJson;
    TMoney m_resultValue;
};
