// The delivery-address service: delivery customers' addresses, their order summary and the active drivers.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"
#include "core/Tenant.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// One delivery address as the back office keeps it.
struct TDeliveryAddress {
    qint64 Address_ID = 0;
    QString Phone_Number;
    QString Customer_Name;
    QString City;
    QString Area;
    QString Street;
    QString Building;
    QString Floor;
    QString Flat;
    QString Remarks;
};

// The address table: one row per address, in the order the back office listed them.
using TDeliveryAddressesTable = QList<TDeliveryAddress>;
std::unique_ptr<TDeliveryAddressesTable> NewDeliveryAddressesTable();

// The columns of the address table with the widths the back office stores; the address forms limit their
// entries to them.
namespace TDeliveryAddressColumns {
inline constexpr int Phone_Number = 20;
inline constexpr int Customer_Name = 100;
inline constexpr int City = 50;
inline constexpr int Area = 50;
inline constexpr int Street = 100;
inline constexpr int Building = 50;
inline constexpr int Floor = 50;
inline constexpr int Flat = 50;
inline constexpr int Remarks = 255;
} // namespace TDeliveryAddressColumns

struct TDriverDto {
    qint64 Driver_ID = 0;
    QString Displayed_Name;
};

// A delivery customer's orders as the back office sums them; all zero when nothing came.
struct TCustomerHistoryDto {
    int Orders_Qty = 0;
    double Orders_Total = 0; // shown only, never booked
    QDateTime First_Order_Date;
    QDateTime Last_Order_Date;
    double Avg_Order_Value = 0;
};

// The back office's delivery customers. Stateless: every operation is one request to the cloud client. The
// asynchronous ones return at once; their completion runs on the main thread with an error text that is empty on
// success and otherwise worded for the user, and is dropped when `context` is given and gone by then. A completion
// may be empty: the request still runs. Guest data (phones, names, addresses) is never logged.
class TDeliveryAddressesService
{
public:
    // The table belongs to the completion; it is null when the request failed.
    using TAddressesProc = std::function<void(std::unique_ptr<TDeliveryAddressesTable> Table, const QString &Error,
                                              const THttpResult &Result)>;
    // The new address id (0 on failure, and always 0 for a change).
    using TAddressIdProc = std::function<void(qint64 Address_ID, const QString &Error)>;
    using THistoryProc = std::function<void(const TCustomerHistoryDto &History, const QString &Error)>;
    // The list belongs to the completion; it is null (not empty) when the request failed.
    using TDriversProc = std::function<void(std::unique_ptr<QList<TDriverDto>> Drivers, const QString &Error)>;

    // GET DeliveryAddresses/GetDeliveryAddressesOfPhoneNumber (Customer_ID, Restaurant_ID, Phone_Number).
    static void SearchByPhoneAsync(const QString &Phone_Number, qint64 Customer_ID, qint64 Restaurant_ID,
                                   QObject *context, TAddressesProc OnDone);
    // GET DeliveryAddresses/GetAllDeliveryAddresses (Customer_ID, Restaurant_ID).
    static void FetchAllAsync(qint64 Customer_ID, qint64 Restaurant_ID, QObject *context, TAddressesProc OnDone);
    // POST DeliveryAddresses/AddDeliveryAddress: the tenant and the nine texts of `Address` (its id is not sent).
    static void AddAddressAsync(const TDeliveryAddress &Address, qint64 Customer_ID, qint64 Restaurant_ID,
                                QObject *context, TAddressIdProc OnDone);
    // POST DeliveryAddresses/ModifyDeliveryAddress: the address id and the nine texts; the back office knows the
    // station from its identity headers.
    static void ModifyAddressAsync(qint64 Address_ID, const TDeliveryAddress &Address, QObject *context,
                                   TAddressIdProc OnDone);
    // GET DeliveryAddresses/GetDeliveryCustomerSummary (Customer_ID, Restaurant_ID, Outlet_ID, Phone_Number).
    static void GetCustomerHistoryAsync(const QString &Phone_Number, qint64 Customer_ID, qint64 Restaurant_ID,
                                        qint64 Outlet_ID, QObject *context, THistoryProc OnDone);
    // GET DeliveryAddresses/GetActiveDrivers with the station's customer and restaurant ids as stored.
    static void GetDriversAsync(const TTenant &Station, QObject *context, TDriversProc OnDone);
    // The printable text of one address (GET DeliveryAddresses/GetAddressDetailsString), blocking the caller for
    // the whole request without running its event loop. Empty for an id not above 0, a failed request or an
    // answer that is not an object holding "Address_Details": a receipt then prints without the address.
    static QString GetAddressDetailsString(const TTenant &Station, qint64 Address_ID);

    // How the answers are read, apart from the transport.
    static TDeliveryAddressesTable AddressesFromJson(const TJson &Array);
    static QList<TDriverDto> DriversFromJson(const TJson &Array);
    static TCustomerHistoryDto HistoryFromJson(const TJson &Array);
    static QString ReadAddressDetails(const THttpResult &Result);

    static inline const QString SearchError = QStringLiteral("Could not load addresses");
    static inline const QString FetchAllError = QStringLiteral("Could not load delivery addresses");
    static inline const QString AddError = QStringLiteral("Failed to create address");
    static inline const QString ModifyError = QStringLiteral("Failed to modify address");
    static inline const QString HistoryError = QStringLiteral("Could not fetch history");
    static inline const QString DriversError = QStringLiteral("Could not load drivers");
};

// The address table for the address lists: one row per address, one column per field of the table (the column
// names as header texts, which a screen replaces by its captions).
class TDeliveryAddressesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TColumn {
        colAddress_ID,
        colPhone_Number,
        colCustomer_Name,
        colCity,
        colArea,
        colStreet,
        colBuilding,
        colFloor,
        colFlat,
        colRemarks,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void setAddresses(TDeliveryAddressesTable addresses);
    const TDeliveryAddressesTable &addresses() const { return m_rows; }
    // The address of a row; an empty one outside the table.
    TDeliveryAddress address(int row) const;
    // The row of an address id, -1 when it is not listed.
    int rowOf(qint64 Address_ID) const;

    static QString columnName(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TDeliveryAddressesTable m_rows;
};
