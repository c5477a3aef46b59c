#include "DayOrders.h"

#include "core/TerminalConstants.h"
#include "orders/OrderClosingRecords.h"
#include "orders/OrderOperationRecords.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"

#include <QSqlError>
#include <QSqlQuery>
#include <functional>

namespace DayOrders {

namespace {

const TOrderClosurePayment Cash{QStringLiteral("Cash"), QStringLiteral("Cash Box - Counter 1"), 10102001, TMoney()};
const TOrderClosurePayment Card{QStringLiteral("Card"), QStringLiteral("Card Terminal - Main Counter"), 10301001,
                                TMoney()};

struct TTable {
    qint64 id = 0;
    QString section;
    QString name;
};

// The outlet's menu, tables and companies, read as the orders screen reads them.
class TOutletRows
{
public:
    TOutletRows(const QSqlDatabase &db, const TTenant &tenant) : m_db(db), m_tenant(tenant) {}

    QString error;

    QList<TOrderItemInput> items(int count)
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral(
            "SELECT i.Item_ID, MIN(c.Category_ID), i.Item_Name_PL, i.Item_Name_SL, i.Category_Kind, i.Revenue_Account, "
            "i.Cost_Account, i.Taxed_Price, i.Cost, i.Cost_Policy, i.Recipe_ID, i.RawItem_ID, "
            "i.Selective_TAX_Percentage FROM MenusItems i JOIN "
            "MenusItemsInCategories c ON c.Customer_ID = i.Customer_ID AND c.Restaurant_ID = i.Restaurant_ID AND "
            "c.Item_ID = i.Item_ID WHERE i.Customer_ID = :c AND i.Restaurant_ID = :r AND i.isActive = 1 AND "
            "i.Allow_Open_Price = 0 GROUP BY i.Customer_ID, i.Restaurant_ID, i.Item_ID ORDER BY i.Item_ID LIMIT :n"));
        q.bindValue(QStringLiteral(":c"), m_tenant.CustomerId);
        q.bindValue(QStringLiteral(":r"), m_tenant.RestaurantId);
        q.bindValue(QStringLiteral(":n"), count);
        QList<TOrderItemInput> rows;
        if (!run(q))
            return rows;
        while (q.next()) {
            TOrderItemInput item;
            item.ItemID = q.value(0).toLongLong();
            item.CategoryID = q.value(1).toLongLong();
            item.NamePL = q.value(2).toString();
            item.NameSL = q.value(3).toString();
            item.CategoryKind = q.value(4).toString();
            item.RevenueAccount = q.value(5).toLongLong();
            item.ExpensesAccount = q.value(6).toLongLong();
            item.DisplayedPrice = item.SelectedPrice = item.BasePrice = TMoney::fromVariant(q.value(7));
            item.UnitCost = TMoney::fromVariant(q.value(8));
            item.CostPolicy = q.value(9).toString();
            item.CostPolicyIsNull = q.value(9).isNull();
            item.RecipeID = q.value(10).toLongLong();
            item.RecipeIDIsNull = q.value(10).isNull();
            item.RawItemID = q.value(11).toLongLong();
            item.RawItemIDIsNull = q.value(11).isNull();
            item.SelectiveTaxPercentage = TPercentage::fromVariant(q.value(12));
            item.Quantity = 1;
            rows << item;
        }
        if (rows.size() < count)
            error = QStringLiteral("the outlet's menu has fewer than %1 items without an open price").arg(count);
        return rows;
    }

    QList<TTable> freeTables(int count)
    {
        QSqlQuery q(m_db);
        q.prepare(
            QStringLiteral("SELECT t.DT_ID, s.Section_Name, t.DT_Name FROM DinnerTables t JOIN DinnerSections s ON "
                           "s.Customer_ID = t.Customer_ID AND s.Restaurant_ID = t.Restaurant_ID AND s.Outlet_ID = "
                           "t.Outlet_ID AND s.Section_ID = t.Section_ID WHERE t.Customer_ID = :c AND "
                           "t.Restaurant_ID = :r AND t.Outlet_ID = :o AND t.isActive = 1 AND s.isActive = 1 AND "
                           "t.isOccupied = 0 ORDER BY t.DT_ID LIMIT :n"));
        bindOutlet(q);
        q.bindValue(QStringLiteral(":n"), count);
        QList<TTable> rows;
        if (!run(q))
            return rows;
        while (q.next())
            rows << TTable{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
        if (rows.size() < count)
            error = QStringLiteral("the outlet has fewer than %1 free tables").arg(count);
        return rows;
    }

    std::optional<std::pair<qint64, QString>> company()
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT Company_ID, Company_Name FROM DeliveryCompanies WHERE Customer_ID = :c AND "
                                 "Restaurant_ID = :r AND isActive = 1 ORDER BY Company_ID LIMIT 1"));
        q.bindValue(QStringLiteral(":c"), m_tenant.CustomerId);
        q.bindValue(QStringLiteral(":r"), m_tenant.RestaurantId);
        if (!run(q))
            return std::nullopt;
        if (!q.next()) {
            error = QStringLiteral("the restaurant has no active delivery company");
            return std::nullopt;
        }
        return std::make_pair(q.value(0).toLongLong(), q.value(1).toString());
    }

    // How many orders the working date holds already; -1 when it cannot be read.
    int ordersOfTheDay()
    {
        QSqlQuery q(m_db);
        q.prepare(
            QStringLiteral("SELECT COUNT(*) FROM OrdersMaster m JOIN POSGeneralSettings s ON s.Customer_ID = "
                           "m.Customer_ID AND s.Restaurant_ID = m.Restaurant_ID AND s.Outlet_ID = m.Outlet_ID AND "
                           "s.Working_Date = m.Working_Date WHERE m.Customer_ID = :c AND m.Restaurant_ID = :r AND "
                           "m.Outlet_ID = :o"));
        bindOutlet(q);
        if (!run(q) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    qint64 lastLineOf(qint64 masterId)
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT MAX(Detail_ID) FROM OrdersDetails WHERE Customer_ID = :c AND Restaurant_ID = "
                                 ":r AND Outlet_ID = :o AND Master_ID = :m"));
        bindOutlet(q);
        q.bindValue(QStringLiteral(":m"), masterId);
        return run(q) && q.next() ? q.value(0).toLongLong() : 0;
    }

    TMoney dueOf(qint64 masterId)
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT Value_Net + COALESCE(Order_Tips, 0) FROM OrdersMaster WHERE Customer_ID = :c "
                                 "AND Restaurant_ID = :r AND Outlet_ID = :o AND Master_ID = :m"));
        bindOutlet(q);
        q.bindValue(QStringLiteral(":m"), masterId);
        return run(q) && q.next() ? TMoney::fromVariant(q.value(0)) : TMoney();
    }

private:
    void bindOutlet(QSqlQuery &q) const
    {
        q.bindValue(QStringLiteral(":c"), m_tenant.CustomerId);
        q.bindValue(QStringLiteral(":r"), m_tenant.RestaurantId);
        q.bindValue(QStringLiteral(":o"), m_tenant.OutletId);
    }

    bool run(QSqlQuery &q)
    {
        if (q.exec())
            return true;
        error = q.lastError().text();
        return false;
    }

    QSqlDatabase m_db;
    TTenant m_tenant;
};

// One order as a waiter takes it and a cashier settles it.
struct TSale {
    TOrderOpenInput open;
    QString waiter = QStringLiteral("Sami Nasser");
    QList<TOrderItemInput> items;
    bool send = true;
    bool voidOne = false; // one more line, voided after the kitchen
    bool voidAll = false;
    TMoney discount;
    std::optional<TOrderClosurePayment> payment; // settled with it; none: left open
    bool reopen = false;                         // settled, reopened and settled again by card
    bool forceClose = false;
};

} // namespace

bool TakeDayOrders(const QSqlDatabase &connection, const TTenant &tenant, TDayOrders *taken, QString *why)
{
    *taken = {};
    // Amounts read exactly, as the terminal's own connection reads them.
    QSqlDatabase db = connection;
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    TOutletRows rows(db, tenant);
    auto failed = [&](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const int existing = rows.ordersOfTheDay();
    if (existing < 0)
        return failed(rows.error);
    if (existing > 0)
        return true;
    const QList<TOrderItemInput> menu = rows.items(4);
    const QList<TTable> tables = rows.freeTables(3);
    const auto company = rows.company();
    if (!rows.error.isEmpty())
        return failed(rows.error);

    TOrderEngineContext context;
    context.Customer_ID = tenant.Customer_ID;
    context.Restaurant_ID = tenant.Restaurant_ID;
    context.Outlet_ID = tenant.Outlet_ID;
    context.MyRoles = {TRoleIds::Waiter_OpenNewOrder,        TRoleIds::Waiter_SendToKitchen,
                       TRoleIds::Waiter_AddItemToOrder,      TRoleIds::Cashier_CanCloseOrder,
                       TRoleIds::Supervisor_GiveDiscount,    TRoleIds::Supervisor_ReOpenOrder,
                       TRoleIds::Supervisor_VoidAfterKitchen};
    context.Currency_Decimals = 2;
    context.Sales_VAT_Percentage = TPercentage::fromUnits(15);
    context.PrintingOptions = PrintingOption::ReceiptPrinter;
    TSharedOrderFunctionsHelper engine;
    engine.setConnection(db);
    engine.setContextProvider([&context] { return context; });

    QString failure;
    auto ok = [&](const TOrderFunctionResult &result, const QString &step) {
        if (!result.isOk() && failure.isEmpty())
            failure = step + QStringLiteral(": ") + result.Desc;
        return result.isOk();
    };
    auto settle = [&](qint64 id, TOrderClosurePayment payment, int kind) {
        TOrderClosureInput input;
        input.ExpectedTotal = rows.dueOf(id);
        if (kind == TOrderKind::DeliveryCompany) {
            input.Kind = TOrderClosureKind::ockCompany;
        } else {
            input.Kind = TOrderClosureKind::ockSingle;
            payment.Amount = input.ExpectedTotal;
            input.CustomerCash = input.ExpectedTotal;
            input.Payments = {payment};
        }
        TOrderClosureInfo info;
        context.LoggedIn_Waiter_Name = QStringLiteral("Omar Khalil");
        return ok(engine.CloseOrder(id, input, info), QStringLiteral("closing order %1").arg(id));
    };
    auto sell = [&](const TSale &sale) -> qint64 {
        context.LoggedIn_Waiter_Name = sale.waiter;
        TOrderOpenInfo opened;
        if (!ok(engine.OpenNewOrder(sale.open, opened), QStringLiteral("opening an order")))
            return 0;
        const qint64 id = opened.MasterID;
        QList<TOrderItemInput> items = sale.items;
        if (sale.voidOne)
            items << menu.last();
        for (const TOrderItemInput &item : std::as_const(items)) {
            TOrderItemAddInfo added;
            if (!ok(engine.AddItem(id, item, added), QStringLiteral("adding %1").arg(item.NamePL)))
                return 0;
        }
        if (sale.send) {
            TOrderKitchenSendInfo sent;
            if (!ok(engine.SendToKitchen(id, sent), QStringLiteral("sending order %1").arg(id)))
                return 0;
        }
        TOrderVoidInfo voided;
        if (sale.voidOne && !ok(engine.VoidItem(id, rows.lastLineOf(id), QStringLiteral("Layla Haddad"),
                                                QStringLiteral("Wrong item ordered"), voided),
                                QStringLiteral("voiding a line of order %1").arg(id)))
            return 0;
        if (sale.voidAll && !ok(engine.VoidAllItems(id, QStringLiteral("Layla Haddad"),
                                                    QStringLiteral("Customer changed mind"), voided),
                                QStringLiteral("voiding order %1").arg(id)))
            return 0;
        if (!sale.discount.isZero() && !ok(engine.ApplyDiscount(id, sale.discount, QStringLiteral("Regular guest")),
                                           QStringLiteral("discounting order %1").arg(id)))
            return 0;
        if (sale.forceClose)
            return ok(engine.ForceCloseOrder(id), QStringLiteral("force-closing order %1").arg(id)) ? id : 0;
        if (!sale.payment)
            return id;
        if (!settle(id, *sale.payment, sale.open.OrderKind))
            return 0;
        if (sale.reopen) {
            TOrderReopenInfo reopened;
            context.LoggedIn_Waiter_Name = QStringLiteral("Layla Haddad");
            if (!ok(engine.ReopenSettledOrder(id, QStringLiteral("Layla Haddad"), QStringLiteral("Wrong payment"),
                                              reopened),
                    QStringLiteral("reopening order %1").arg(id)) ||
                !settle(id, Card, sale.open.OrderKind))
                return 0;
        }
        return id;
    };
    auto dineIn = [&](const TTable &table, int persons) {
        TSale sale;
        sale.open.OrderKind = TOrderKind::DineIn;
        sale.open.PersonsCount = persons;
        sale.open.TableID = table.id;
        sale.open.TableSectionName = table.section;
        sale.open.TableName = table.name;
        return sale;
    };
    auto kind = [&](int orderKind) {
        TSale sale;
        sale.open.OrderKind = orderKind;
        return sale;
    };

    QList<std::function<bool()>> orders;
    // Settled: a dine-in in cash, a takeaway by card with a discount, a delivery reopened and paid again, a company's.
    orders << [&] {
        TSale sale = dineIn(tables.at(0), 2);
        sale.items = {menu.at(0), menu.at(1)};
        sale.payment = Cash;
        return sell(sale) > 0 && ++taken->settled;
    };
    orders << [&] {
        TSale sale = kind(TOrderKind::Takeaway);
        sale.waiter = QStringLiteral("Rana Aziz");
        sale.items = {menu.at(2), menu.at(2)};
        sale.discount = TMoney::fromUnits(2);
        sale.payment = Card;
        return sell(sale) > 0 && ++taken->settled;
    };
    orders << [&] {
        TSale sale = kind(TOrderKind::DirectDelivery);
        sale.open.AddressID = 1;
        sale.open.CustomerName = QStringLiteral("Ahmed Ali");
        sale.open.CustomerMobile = QStringLiteral("0501234567");
        sale.open.DeliveryCharges = TMoney::fromUnits(10);
        sale.items = {menu.at(1), menu.at(3)};
        sale.payment = Cash;
        sale.reopen = true;
        return sell(sale) > 0 && ++taken->settled;
    };
    orders << [&] {
        TSale sale = kind(TOrderKind::DeliveryCompany);
        sale.open.CompanyID = company->first;
        sale.open.CompanyName = company->second;
        sale.open.CompanyOrderReference = QStringLiteral("QB-1042");
        sale.open.CustomerName = QStringLiteral("Huda Salem");
        sale.open.CustomerMobile = QStringLiteral("0559876543");
        sale.items = {menu.at(0), menu.at(3)};
        sale.payment = Cash;
        return sell(sale) > 0 && ++taken->settled;
    };
    // Open: a dine-in with a line voided after the kitchen, and a takeaway not sent yet.
    orders << [&] {
        TSale sale = dineIn(tables.at(1), 4);
        sale.items = {menu.at(0), menu.at(2), menu.at(3)};
        sale.voidOne = true;
        return sell(sale) > 0 && ++taken->open;
    };
    orders << [&] {
        TSale sale = kind(TOrderKind::Takeaway);
        sale.items = {menu.at(1)};
        sale.send = false;
        return sell(sale) > 0 && ++taken->open;
    };
    // Every line voided; and one closed without a payment.
    orders << [&] {
        TSale sale = dineIn(tables.at(2), 2);
        sale.items = {menu.at(0), menu.at(1)};
        sale.voidAll = true;
        return sell(sale) > 0 && ++taken->voided;
    };
    orders << [&] {
        TSale sale = kind(TOrderKind::Takeaway);
        sale.items = {menu.at(3)};
        // Its lines voided first, as the force close asks.
        sale.voidAll = true;
        sale.forceClose = true;
        return sell(sale) > 0 && ++taken->forceClosed;
    };
    for (const auto &take : std::as_const(orders)) {
        if (!take())
            return failed(failure.isEmpty() ? rows.error : failure);
    }
    return true;
}

} // namespace DayOrders
