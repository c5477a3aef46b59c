/*
 * Formats a customer's history and checks a delivery charge, and drives two dialogs' back-office
 * requests: finding, adding and showing the history of delivery addresses by phone, and loading
 * the driver list. Each request takes a ticket from the controller's guard and sends nothing when
 * the ticket is invalid; its reply runs through the guard, which finishes the ticket. Adding an
 * address hands its still-open ticket to the search that follows, so the add and the reloaded list
 * count as one request. Errors go to the ports' tell, and results reach the view through signals.
 */
#include "screens/OrderKindDialogsController.h"

#include "core/Money.h"

QString CustomerHistoryText(const TCustomerHistoryDto &history)
{
    // Dates show as day/month/year; an invalid date shows as an empty string.
    const auto date = [](const QDateTime &when) { return when.isValid() ? when.toString(u"dd/MM/yyyy") : QString(); };
    // The back office's number as it came when no amount holds it: a reply never stops the history from showing.
    QString average;
    try {
        average = FormatMoneyMask(TMoney::fromDouble(history.Avg_Order_Value), u"#,##0.00");
    } catch (const EMoneyRange &) {
        // Seventeen significant digits keep every double exactly as it came.
        average = QString::number(history.Avg_Order_Value, 'g', 17);
    }
    return QStringLiteral("Customer History\r\n----------------------\r\nOrders Count: %1\r\nAvg. Check: %2\r\n"
                          "First Order: %3\r\nLast Order:  %4")
        .arg(history.Orders_Qty)
        .arg(average, date(history.First_Order_Date), date(history.Last_Order_Date));
}

QString DeliveryChargeRefusal(TMoney charge, int currencyDecimals)
{
    // A negative charge gets its own refusal before the decimal places are looked at.
    if (charge.isNegative())
        return QStringLiteral("Delivery charges cannot be negative.");
    return MoneyDecimalsRefusal(charge, currencyDecimals);
}

TChooseDeliveryAddressController::TChooseDeliveryAddressController(const TTerminalScope &scope, TControllerPorts ports,
                                                                   QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_guard(this)
{}

bool TChooseDeliveryAddressController::PerformSearch(const QString &phone)
{
    // A blank or whitespace-only phone sends nothing; phoneNeeded asks the view for one.
    if (phone.trimmed().isEmpty()) {
        emit phoneNeeded();
        return false;
    }
    const TRequestTicket t = m_guard.start();
    if (!t.isValid())
        return false;
    search(phone, t);
    return true;
}

void TChooseDeliveryAddressController::search(const QString &phone, const TRequestTicket &t)
{
    TDeliveryAddressesService::SearchByPhoneAsync(
        phone, m_scope.Tenant.CustomerId, m_scope.Tenant.RestaurantId, m_guard.context(),
        m_guard.finishing(
            t, [this](std::unique_ptr<TDeliveryAddressesTable> table, const QString &error, const THttpResult &) {
                // On error the model keeps the addresses it had.
                if (!error.isEmpty()) {
                    m_ports.tell(error, TMessageKind::Error);
                    return;
                }
                // A null table empties the list, just as an empty reply does; NoMatch is told
                // after searched, so the view already shows the empty list.
                m_model.setAddresses(table ? *table : TDeliveryAddressesTable());
                emit searched();
                if (m_model.rowCount() == 0)
                    m_ports.tell(DeliveryMessages::NoMatch);
            }));
}

bool TChooseDeliveryAddressController::AddAddress(const TDeliveryAddress &address)
{
    const TRequestTicket t = m_guard.start();
    if (!t.isValid())
        return false;
    TDeliveryAddress sent = address;
    // Only the copy that is sent loses City and Street; the caller's address is untouched.
    sent.City.clear();
    sent.Street.clear();
    TDeliveryAddressesService::AddAddressAsync(
        sent, m_scope.Tenant.CustomerId, m_scope.Tenant.RestaurantId, m_guard.context(),
        m_guard.whileCurrent(t, [this, t, phone = sent.Phone_Number](qint64, const QString &error) {
            if (!error.isEmpty()) {
                m_guard.finish(t);
                m_ports.tell(DeliveryMessages::AddFailed + error, TMessageKind::Error);
                return;
            }
            // The number is kept and sent to the view before the search, so the list that comes
            // back matches the phone shown.
            m_phoneAfterAdd = phone;
            emit phoneChanged(phone);
            search(phone, t); // the same request goes on with the search
        }));
    return true;
}

bool TChooseDeliveryAddressController::ShowHistory(int row)
{
    // A row outside the model returns false without a request.
    if (row < 0 || row >= m_model.rowCount())
        return false;
    const TRequestTicket t = m_guard.start();
    if (!t.isValid())
        return false;
    TDeliveryAddressesService::GetCustomerHistoryAsync(
        m_model.address(row).Phone_Number, m_scope.Tenant.CustomerId, m_scope.Tenant.RestaurantId,
        m_scope.Tenant.OutletId, m_guard.context(),
        m_guard.finishing(t, [this](const TCustomerHistoryDto &history, const QString &error) {
            if (!error.isEmpty())
                m_ports.tell(DeliveryMessages::HistoryError + error, TMessageKind::Error);
            else
                m_ports.tell(CustomerHistoryText(history));
        }));
    return true;
}

// ---------------------------------------------------------------------------------------------------

TDriverListController::TDriverListController(const TTerminalScope &scope, TControllerPorts ports, QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_guard(this)
{}

void TDriverListController::LoadDrivers()
{
    const TRequestTicket t = m_guard.start();
    if (!t.isValid())
        return;
    m_loaded = false;
    // Until the reply the list holds one id-0 "Loading..." entry and m_loaded stays false.
    m_entries = {{0, QStringLiteral("Loading...")}};
    emit changed();
    TDeliveryAddressesService::GetDriversAsync(
        m_scope.Tenant, m_guard.context(),
        m_guard.finishing(t, [this](std::unique_ptr<QList<TDriverDto>> drivers, const QString &error) {
            // A missing list counts as a failure too; the text told is then empty when the error
            // text was.
            if (!error.isEmpty() || !drivers) {
                m_entries = {{0, DeliveryMessages::DriversError}};
                emit changed();
                m_ports.tell(error, TMessageKind::Error);
                return;
            }
            // The id-0 prompt stays first, with the drivers after it in the order they came.
            m_entries = {{0, QStringLiteral("Choose Driver")}};
            m_entries.append(*drivers);
            m_loaded = true;
            emit changed();
        }));
}
