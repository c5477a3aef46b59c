#include "screens/DiscountController.h"

int WholePercent(TPercentage percent)
{
    const int64_t scale = TPercentage::Scale;
    int64_t q = percent.raw() / scale;
    int64_t r = percent.raw() % scale;
    if (r < 0) {
        q -= 1;
        r += scale;
    }
    if (2 * r > scale || (2 * r == scale && q % 2 != 0))
        q += 1;
    return int(q);
}

namespace {

// "Choose Discount Type" (no discount) and "Amount Discount": there whatever the back office answers.
QList<TDiscountEntry> fixedEntries()
{
    return {{DiscountMessages::ChooseType, -1}, {DiscountMessages::AmountDiscount, 0}};
}

} // namespace

TDiscountController::TDiscountController(const TTerminalScope &scope, TControllerPorts ports, TDiscountsFetcher fetcher,
                                         QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_fetcher(std::move(fetcher))
{
    if (!m_fetcher)
        m_fetcher = FetchDiscountsInto;
}

void TDiscountController::Start(TMoney Sub_Total, TMoney Discount, TMoney Total)
{
    m_subTotal = Sub_Total;
    m_discount = Discount;
    m_total = Total;
    m_result = {};
    m_calcVisible = false;
    m_current = m_entries.isEmpty() ? -1 : 0;
    emit changed();
    LoadDiscounts();
}

bool TDiscountController::LoadDiscounts()
{
    TDiscountsDataSet fetched;
    THttpResult result;
    QString error;
    if (!m_fetcher(&fetched, m_scope.Tenant.Restaurant_ID, DiscountMessages::LoadError, result, error)) {
        // The last list stays; without one the fixed entries are there, so that no discount and a typed amount
        // can still be given while the back office is away.
        if (m_entries.isEmpty()) {
            m_entries = fixedEntries();
            m_current = 0;
            emit changed();
        }
        m_ports.tell(error, TMessageKind::Error);
        return false;
    }
    m_discounts = fetched;
    m_entries = fixedEntries();
    for (const TDiscountRow &row : std::as_const(m_discounts))
        if (row.isActive)
            m_entries.append(
                {QStringLiteral("%1 (%2%)").arg(row.Name).arg(WholePercent(row.Percentage)), row.Discount_ID});
    m_current = 0;
    emit changed();
    return true;
}

void TDiscountController::Select(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_current = index;
    const qint64 id = m_entries.at(index).Discount_ID;
    if (index == 0) {
        m_calcVisible = false;
        m_discount = TMoney();
        m_total = m_subTotal - m_discount;
    } else if (index == 1) {
        m_calcVisible = true; // the values stay until the calculator closes
    } else if (id > 0) {
        m_calcVisible = false;
        for (const TDiscountRow &row : std::as_const(m_discounts)) {
            if (row.Discount_ID != id)
                continue;
            m_discount = RoundPercentageDiscount(m_subTotal, row.Percentage, row.Rounding, m_scope.Currency_Decimals);
            m_total = m_subTotal - m_discount;
            break;
        }
    }
    emit changed();
}

void TDiscountController::SetAmountDiscount(TMoney discount)
{
    m_discount = discount;
    m_total = m_subTotal - m_discount;
    emit changed();
}

bool TDiscountController::Confirm(const QString &remarks)
{
    const QString trimmed = remarks.trimmed();
    if (trimmed.isEmpty()) {
        m_ports.tell(DiscountMessages::RemarksEmpty, TMessageKind::Error);
        return false;
    }
    // The calculator has a "+/-" key: a negative discount would raise the bill and still be booked as a discount.
    if (m_discount.isNegative()) {
        m_ports.tell(DiscountMessages::Negative, TMessageKind::Error);
        return false;
    }
    if (m_total.isNegative()) {
        m_ports.tell(DiscountMessages::AboveTotal, TMessageKind::Error);
        return false;
    }
    // A typed amount finer than the currency: refused like every amount typed, never rounded quietly.
    if (const QString refusal = MoneyDecimalsRefusal(m_discount, m_scope.Currency_Decimals); !refusal.isEmpty()) {
        m_ports.tell(refusal, TMessageKind::Error);
        return false;
    }
    m_result.Discount = m_discount;
    m_result.Total = m_total;
    m_result.DiscountText = m_current >= 0 && m_current < m_entries.size() ? m_entries.at(m_current).Text : QString();
    m_result.Discount_ID = m_current >= 0 && m_current < m_entries.size() ? m_entries.at(m_current).Discount_ID : -1;
    m_result.Remarks = trimmed;
    return true;
}
