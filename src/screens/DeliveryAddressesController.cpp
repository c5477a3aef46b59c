/*
 * Wraps the address model in a filter proxy that matches phone and customer name, loads addresses
 * asynchronously through one request guard, and sends additions and changes through a second
 * guard. Each successful write ends in a full reload. RefreshList abandons any load still in
 * flight before starting its own, so only the newest answer fills the model and raises
 * addressesChanged. Modify copies the row before the entry opens, then checks that the model still
 * holds that Address_ID before sending anything. Close shuts both guards, and the destructor calls
 * it.
 */
#include "screens/DeliveryAddressesController.h"

#include "core/LiteralFilterProxyModel.h"

#include <QHash>
#include <QIdentityProxyModel>

namespace {

// Replaces the horizontal display captions of the listed columns; every other column, orientation
// and role passes through to the source model.
class TAddressCaptions : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        using C = TDeliveryAddressesModel;
        // Built once on the first call; a column missing from this table falls through to the
        // source's own header.
        static const QHash<int, QString> captions{{C::colAddress_ID, QStringLiteral("ID")},
                                                  {C::colPhone_Number, QStringLiteral("Phone")},
                                                  {C::colCustomer_Name, QStringLiteral("Customer Name")},
                                                  {C::colCity, QStringLiteral("City")},
                                                  {C::colArea, QStringLiteral("Area")},
                                                  {C::colStreet, QStringLiteral("Street")},
                                                  {C::colBuilding, QStringLiteral("Building")},
                                                  {C::colFloor, QStringLiteral("Floor")},
                                                  {C::colFlat, QStringLiteral("Flat")},
                                                  {C::colRemarks, QStringLiteral("Remarks")}};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && captions.contains(section))
            return captions.value(section);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

QAbstractItemModel *DeliveryAddressCaptions(QAbstractItemModel *addresses, QObject *owner)
{
    // The proxy is parented to `owner`, which deletes it; the source model stays with whoever owns
    // it.
    auto *captions = new TAddressCaptions(owner);
    captions->setSourceModel(addresses);
    return captions;
}

TDeliveryAddressesController::TDeliveryAddressesController(TTerminalScope scope, TControllerPorts ports,
                                                           TEditAddress editAddress, QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_ports(std::move(ports)), m_editAddress(std::move(editAddress)),
      m_model(new TDeliveryAddressesModel(this)), m_visible(new TLiteralFilterProxyModel(this)),
      m_guard(new TAsyncRequestGuard(this)), m_writeGuard(new TAsyncRequestGuard(this))
{
    m_visible->setSourceModel(m_model);
    // Only these two columns are searched, so text typed into the filter never matches city, area
    // or remarks.
    m_visible->setKeyColumns({TDeliveryAddressesModel::colPhone_Number, TDeliveryAddressesModel::colCustomer_Name});
}

TDeliveryAddressesController::~TDeliveryAddressesController()
{
    Close();
}

void TDeliveryAddressesController::RefreshList(const QString &errorPrefix)
{
    // The list shows the last load asked for.
    if (m_guard->isBusy())
        m_guard->abandon();
    const TRequestTicket ticket = m_guard->start();
    // Without a valid ticket nothing is sent and the list keeps its rows.
    if (!ticket.isValid())
        return;
    TDeliveryAddressesService::FetchAllAsync(
        m_scope.Tenant.CustomerId, m_scope.Tenant.RestaurantId, m_guard->context(),
        m_guard->finishing(ticket, [this, errorPrefix](std::unique_ptr<TDeliveryAddressesTable> table,
                                                       const QString &error, const THttpResult &) {
            // A null table means the load failed: the model keeps its previous rows and m_loaded
            // is left as it was.
            if (!table) {
                m_ports.tell(errorPrefix + error, TMessageKind::Error);
                return;
            }
            m_model->setAddresses(std::move(*table));
            m_loaded = true;
            emit addressesChanged();
        }));
}

void TDeliveryAddressesController::setFilterText(const QString &text)
{
    m_visible->setText(text);
}

TDeliveryAddress TDeliveryAddressesController::visibleAddress(int visibleRow) const
{
    // A row outside the view, such as row 5 of a five-row view, gives a default-constructed
    // address.
    if (visibleRow < 0 || visibleRow >= m_visible->rowCount())
        return TDeliveryAddress();
    // The visible row is mapped back through the filter because filtering hides rows, so visible
    // row 0 can be source row 7.
    return m_model->address(m_visible->mapToSource(m_visible->index(visibleRow, 0)).row());
}

void TDeliveryAddressesController::AddNew(const QString &phone)
{
    if (!m_editAddress) {
        m_ports.tell(DeliveryAddressesTexts::NoEntryDialog, TMessageKind::Error);
        return;
    }
    TDeliveryAddress address;
    address.Phone_Number = phone.trimmed();
    if (!m_editAddress(address))
        return;
    // Forced to 0 after the entry so the request always creates a record, whatever ID the dialog
    // left.
    address.Address_ID = 0;
    const TRequestTicket ticket = m_writeGuard->start();
    if (!ticket.isValid())
        return;
    TDeliveryAddressesService::AddAddressAsync(
        address, m_scope.Tenant.CustomerId, m_scope.Tenant.RestaurantId, m_writeGuard->context(),
        m_writeGuard->finishing(ticket, [this](qint64, const QString &error) {
            if (!error.isEmpty()) {
                m_ports.tell(DeliveryAddressesTexts::AddError + error, TMessageKind::Error);
                return;
            }
            // The returned ID is ignored; the reload brings in the new row together with its
            // stored ID.
            RefreshList();
        }));
}

void TDeliveryAddressesController::Modify(int visibleRow)
{
    // A load in flight is about to replace the rows, so the index could end up pointing at a
    // different address.
    if (visibleRow < 0 || visibleRow >= m_visible->rowCount() || m_guard->isBusy())
        return;
    if (!m_editAddress) {
        m_ports.tell(DeliveryAddressesTexts::NoEntryDialog, TMessageKind::Error);
        return;
    }
    // This copy stays untouched by the entry, so its ID, city and street can be restored after
    // editing.
    const TDeliveryAddress stored = visibleAddress(visibleRow);
    TDeliveryAddress address = stored;
    if (!m_editAddress(address))
        return;
    // Checked after the dialog closes because a reload may have finished while the entry was open.
    if (m_model->rowOf(stored.Address_ID) < 0) {
        m_ports.tell(DeliveryAddressesTexts::AddressGone, TMessageKind::Error);
        return;
    }
    // The entry has no city and street: the stored ones go back unchanged instead of blanking them.
    address.Address_ID = stored.Address_ID;
    address.City = stored.City;
    address.Street = stored.Street;
    const TRequestTicket ticket = m_writeGuard->start();
    if (!ticket.isValid())
        return;
    // The ID comes from the stored copy, never from what the entry left in `address`.
    TDeliveryAddressesService::ModifyAddressAsync(stored.Address_ID, address, m_writeGuard->context(),
                                                  m_writeGuard->finishing(ticket, [this](qint64, const QString &error) {
                                                      if (!error.isEmpty()) {
                                                          m_ports.tell(DeliveryAddressesTexts::ModifyError + error,
                                                                       TMessageKind::Error);
                                                          return;
                                                      }
                                                      RefreshList();
                                                  }));
}

void TDeliveryAddressesController::Close()
{
    // Both guards are closed, so neither a late load nor a late write answer touches the model or
    // the ports.
    m_guard->close();
    m_writeGuard->close();
}
