// The discount dialog's controller: the discount list, the amount or percentage discount, the refusals.
#pragma once

#include "api/FetchDiscounts.h"
#include "core/ControllerPorts.h"
#include "core/Money.h"
#include "core/TerminalScope.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace DiscountMessages {
inline const QString LoadError = QStringLiteral("We Could Not Load Discounts");
inline const QString RemarksEmpty = QStringLiteral("Remarks is Empty!");
inline const QString AboveTotal = QStringLiteral("You can not give discount more than the total value of the order!");
inline const QString Negative = QStringLiteral("You can not give a negative discount!");
inline const QString ChooseType = QStringLiteral("Choose Discount Type");
inline const QString AmountDiscount = QStringLiteral("Amount Discount");
} // namespace DiscountMessages

// One entry of the discount list: "Choose Discount Type" (-1), "Amount Discount" (0), then the discounts.
struct TDiscountEntry {
    QString Text;
    qint64 Discount_ID = -1;
};

// What the discount dialog hands back after "Confirm".
struct TDiscountResult {
    TMoney Discount; // exact, three decimals kept
    TMoney Total;
    QString DiscountText; // the chosen entry's text
    qint64 Discount_ID = -1;
    QString Remarks; // trimmed
    // As the order keeps them: the entry's text, " - " and the remarks.
    QString DiscountRemarks() const { return DiscountText + QStringLiteral(" - ") + Remarks; }
};

// Fetches the restaurant's discounts (the back office by default).
using TDiscountsFetcher = std::function<bool(TDiscountsDataSet *Target, const QString &Restaurant_ID,
                                             const QString &DefaultErrorText, THttpResult &Result, QString &Error)>;

// A percentage as a whole number, ties to even ("%d%%" of the list).
int WholePercent(TPercentage percent);

class TDiscountController : public QObject
{
    Q_OBJECT
public:
    TDiscountController(const TTerminalScope &scope, TControllerPorts ports, TDiscountsFetcher fetcher = {},
                        QObject *parent = nullptr);

    // As the dialog is shown: the amounts, the first entry, then the list fetched again.
    void Start(TMoney Sub_Total, TMoney Discount, TMoney Total);
    // Fetches the list; a failure is told and leaves the list as it was.
    bool LoadDiscounts();

    const QList<TDiscountEntry> &Entries() const { return m_entries; }
    int Current() const { return m_current; }
    // The entry chosen: none, an amount, or a listed percentage computed at once.
    void Select(int index);
    // Only an amount discount lets the amount be typed.
    bool CalcButtonVisible() const { return m_calcVisible; }
    // The amount as the calculator left it.
    void SetAmountDiscount(TMoney discount);

    TMoney Sub_Total() const { return m_subTotal; }
    TMoney Discount() const { return m_discount; }
    TMoney Total() const { return m_total; }

    // True when the dialog may close; a refusal is told through the ports.
    bool Confirm(const QString &remarks);
    const TDiscountResult &Result() const { return m_result; }

Q_SIGNALS:
    void changed();

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TDiscountsFetcher m_fetcher;
    TDiscountsDataSet m_discounts;
    QList<TDiscountEntry> m_entries;
    int m_current = -1;
    bool m_calcVisible = false;
    TMoney m_subTotal;
    TMoney m_discount;
    TMoney m_total;
    TDiscountResult m_result;
};
