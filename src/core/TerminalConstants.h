// The terminal's named values: order kinds, financial and kitchen statuses, role ids and the chart-of-accounts ranges.
#pragma once

#include <QString>
#include <QtGlobal>
#include <initializer_list>

// The kinds of order (OrdersMaster.Order_Kind). The engine creates no other kind.
namespace TOrderKind {
constexpr int None = 0; // the orders screen without a kind
constexpr int DineIn = 1;
constexpr int Takeaway = 2;
constexpr int DirectDelivery = 3;
constexpr int DeliveryCompany = 6;

// A kind of the back office's own, never opened at the terminal, that the sales reports and charts leave out.
constexpr int OutsideSales = 5;

constexpr bool isKnown(int kind)
{
    return kind == DineIn || kind == Takeaway || kind == DirectDelivery || kind == DeliveryCompany;
}
} // namespace TOrderKind

// OrdersMaster.Financial_Status, spelt as the database holds it (comparisons are exact).
namespace TFinancialStatus {
inline const QString Open = QStringLiteral("Open");
inline const QString Check = QStringLiteral("Check");
inline const QString LockedForClosing = QStringLiteral("Locked for Closing");
inline const QString BeforeClose = QStringLiteral("BeforeClose");
inline const QString Closed = QStringLiteral("Closed");
} // namespace TFinancialStatus

// OrdersMaster.Kitchen_Status.
namespace TKitchenStatus {
inline const QString Pending = QStringLiteral("Pending");
inline const QString ForcedClosed = QStringLiteral("Forced Closed");
} // namespace TKitchenStatus

// OrdersMaster.Order_PayOption before a settlement, after a force close, and of an order given away.
namespace TPayOption {
inline const QString Pending = QStringLiteral("Pending");
inline const QString ForcedClosed = QStringLiteral("Forced Closed");
inline const QString Complimentary = QStringLiteral("Complimentary");
inline const QString Cash = QStringLiteral("Cash");
} // namespace TPayOption

// The named values above as they are written into a statement's text, so that a statement constant is built
// from them instead of spelling a kind or a status again: a text as an SQL literal (its quotes doubled), several
// as a list for IN (...), a kind as its number.
namespace SqlLiteral {
inline QString text(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}
inline QString list(std::initializer_list<QString> values)
{
    QString out;
    for (const QString &value : values)
        out += (out.isEmpty() ? QString() : QStringLiteral(", ")) + text(value);
    return out;
}
inline QString number(int value)
{
    return QString::number(value);
}
} // namespace SqlLiteral

// Every role identifier the terminal checks; the back office assigns them to users.
namespace TRoleIds {
inline const QString Waiter_OpenNewOrder = QStringLiteral("Waiter_OpenNewOrder");
inline const QString Waiter_SendToKitchen = QStringLiteral("Waiter_SendToKitchen");
inline const QString Waiter_AddItemToOrder = QStringLiteral("Waiter_AddItemToOrder");
inline const QString Waiter_OpenPrice = QStringLiteral("Waiter_OpenPrice");
inline const QString Cashier_PrintCustomerCheck = QStringLiteral("Cashier_PrintCustomerCheck");
inline const QString Cashier_CanCloseOrder = QStringLiteral("Cashier_CanCloseOrder");
inline const QString Cashier_FastReports = QStringLiteral("Cashier_FastReports");
inline const QString Cashier_IncreaseDecreaseCashBox = QStringLiteral("Cashier_IncreaseDecreaseCashBox");
inline const QString Cashier_CreditCustomersPayments = QStringLiteral("Cashier_CreditCustomersPayments");
inline const QString Cashier_ModifyCreditCustomersPayments = QStringLiteral("Cashier_ModifyCreditCustomersPayments");
inline const QString Supervisor_GiveDiscount = QStringLiteral("Supervisor_GiveDiscount");
inline const QString Supervisor_MoveItem = QStringLiteral("Supervisor_MoveItem");
inline const QString Supervisor_AddComplimentaryItem = QStringLiteral("Supervisor_AddComplimentaryItem");
inline const QString Supervisor_ReOpenOrder = QStringLiteral("Supervisor_ReOpenOrder");
inline const QString Supervisor_VoidAfterKitchen = QStringLiteral("Supervisor_VoidAfterKitchen");
inline const QString Supervisor_SwitchTable = QStringLiteral("Supervisor_SwitchTable");
inline const QString Supervisor_SwitchWaiters = QStringLiteral("Supervisor_SwitchWaiters");
inline const QString Supervisor_CloseWorkingDate = QStringLiteral("Supervisor_CloseWorkingDate");
inline const QString Supervisor_ChangeWorkingDay = QStringLiteral("Supervisor_ChangeWorkingDay");
inline const QString Supervisor_ManageCreditCustomers = QStringLiteral("Supervisor_ManageCreditCustomers");
inline const QString Reporting_GenerateReports = QStringLiteral("Reporting_GenerateReports");
inline const QString Reporting_GenerateCharts = QStringLiteral("Reporting_GenerateCharts");
} // namespace TRoleIds

// An inclusive range of eight-digit account ids of the chart of accounts (CustomersCOA.Account_ID).
struct TAccountRange {
    qint64 First = 0;
    qint64 Last = 0;
    constexpr bool contains(qint64 account) const { return account >= First && account <= Last; }
};

// The fixed ranges of the chart of accounts: every account picker asks for one of them.
namespace TAccountRanges {
constexpr TAccountRange PettyCash{10101001, 10101999};
constexpr TAccountRange CashBoxes{10102001, 10102999};
constexpr TAccountRange BankAccounts{10201001, 10201999};
constexpr TAccountRange CardTenders{10301001, 10301999};
constexpr TAccountRange Complimentary{10303001, 10303999};
constexpr TAccountRange OnlinePayment{10306001, 10306999};
// One receivable account per credit customer: CreditCustomersParent plus the customer's id (1 to 9999).
constexpr qint64 CreditCustomersParent = 10390000;
constexpr TAccountRange CreditCustomers{10390001, 10399999};
constexpr TAccountRange Partners{20300001, 20300999};
constexpr TAccountRange Expenses{50303001, 50303999};
constexpr TAccountRange CustomerDifferences{50304001, 50304999};
constexpr TAccountRange CashOverShort{50305004, 50305004};
} // namespace TAccountRanges
