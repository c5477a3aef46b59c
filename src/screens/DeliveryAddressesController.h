// The address-book controller: the restaurant's delivery addresses as the back office keeps them, filtered, added to
// and changed.
#pragma once

#include "api/DeliveryAddressesService.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"

#include <QObject>
#include <functional>

class QAbstractItemModel;
class TLiteralFilterProxyModel;

namespace DeliveryAddressesTexts {
inline const QString LoadError = QStringLiteral("Error loading data: ");
inline const QString ListLoadError = QStringLiteral("Error loading addresses: ");
inline const QString AddError = QStringLiteral("Failed to add: ");
inline const QString ModifyError = QStringLiteral("Failed to modify: ");
inline const QString NothingToExport = QStringLiteral("Nothing To Export");
inline const QString ExportName = QStringLiteral("Delivery Addresses");
inline const QString CountCaption = QStringLiteral("Phone Numbers Count: ");
inline const QString NoEntryDialog = QStringLiteral("The address entry is not available on this terminal.");
// The address a change was started for is not in the list as it was loaded again meanwhile.
inline const QString AddressGone = QStringLiteral(
    "This address is no longer in the list (it was changed or removed meanwhile). Nothing was sent. Choose it again.");
} // namespace DeliveryAddressesTexts

// `addresses` (a TDeliveryAddressesModel or a view of one) under the captions the screens show ("Phone",
// "Customer Name", "Area", ...), never the column names; owned by `owner`.
QAbstractItemModel *DeliveryAddressCaptions(QAbstractItemModel *addresses, QObject *owner);

// Loads every address of the station's restaurant (the newest load wins; a closed screen acts on no late answer),
// keeps the rows whose phone or name contains the filter text as plain text in any letter case, and sends new and
// changed addresses. The address entry is a port: it gets the address to edit and returns true when the user
// confirmed it. A change sends every stored field the entry does not show (city and street) as it was, so that the
// back office keeps them.
class TDeliveryAddressesController : public QObject
{
    Q_OBJECT
public:
    using TEditAddress = std::function<bool(TDeliveryAddress &address)>;

    TDeliveryAddressesController(TTerminalScope scope, TControllerPorts ports, TEditAddress editAddress = {},
                                 QObject *parent = nullptr);
    ~TDeliveryAddressesController() override;

    TDeliveryAddressesModel *addresses() const { return m_model; }
    TLiteralFilterProxyModel *visibleAddresses() const { return m_visible; }
    TAsyncRequestGuard *guard() const { return m_guard; }
    TAsyncRequestGuard *writeGuard() const { return m_writeGuard; }
    bool hasLoaded() const { return m_loaded; }

    // `errorPrefix` starts the message of a failed load.
    void RefreshList(const QString &errorPrefix = DeliveryAddressesTexts::LoadError);
    void setFilterText(const QString &text);
    // The address of a visible row; an empty one outside the list.
    TDeliveryAddress visibleAddress(int visibleRow) const;

    // Opens the entry with `phone` and sends the new address when confirmed.
    void AddNew(const QString &phone);
    // Opens the entry with the address of the visible row and sends the change of that address when confirmed;
    // nothing without a row or while the list loads (its rows are about to be replaced), and a refusal when a reload
    // during the entry no longer lists the address.
    void Modify(int visibleRow);
    void Close();

Q_SIGNALS:
    void addressesChanged();

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TEditAddress m_editAddress;
    TDeliveryAddressesModel *m_model = nullptr;
    TLiteralFilterProxyModel *m_visible = nullptr;
    TAsyncRequestGuard *m_guard = nullptr;
    // Writes do not wait for a load: each ends in a full reload.
    TAsyncRequestGuard *m_writeGuard = nullptr;
    bool m_loaded = false;
};
