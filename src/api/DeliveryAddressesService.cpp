/*
 * Talks to the back office's DeliveryAddresses endpoints and turns their JSON answers into address
 * tables, driver lists, a customer summary and a printable address text, then shows address lists
 * through a Qt table model. Each asynchronous request builds name-value fields from the tenant ids
 * and the address texts, hands them to the shared HTTP client or the TCorvaneApi helpers, and
 * calls the completion with a result and an error text that is empty on success. The readers are
 * static and separate from the transport, so they can be run on any parsed answer. The model holds
 * one copy of a table, replaced whole by setAddresses, and maps its columns through the TColumn
 * enumeration.
 */
#include "api/DeliveryAddressesService.h"

#include "api/CorvaneApiHelpers.h"
#include "api/JsonLookup.h"

#include <exception>

using namespace CorvaneJsonSafe;

namespace {

// Endpoint paths relative to the shared HTTP client; each request below uses one of them.
const QString SearchPath = QStringLiteral("DeliveryAddresses/GetDeliveryAddressesOfPhoneNumber");
const QString AllPath = QStringLiteral("DeliveryAddresses/GetAllDeliveryAddresses");
const QString AddPath = QStringLiteral("DeliveryAddresses/AddDeliveryAddress");
const QString ModifyPath = QStringLiteral("DeliveryAddresses/ModifyDeliveryAddress");
const QString SummaryPath = QStringLiteral("DeliveryAddresses/GetDeliveryCustomerSummary");
const QString DriversPath = QStringLiteral("DeliveryAddresses/GetActiveDrivers");
const QString DetailsPath = QStringLiteral("DeliveryAddresses/GetAddressDetailsString");

// Ids travel as decimal text, so 42 becomes "42"; zero and negative ids are sent unchanged.
QString id(qint64 value)
{
    return QString::number(value);
}

// The nine texts of an address as form fields, in the order the back office lists them.
TNameValuePairs addressFields(const TDeliveryAddress &a)
{
    // Address_ID is left out: adding reads the new id from the answer, and ModifyAddressAsync
    // sends the id as its own field ahead of these.
    return {{QStringLiteral("Phone_Number"), a.Phone_Number},
            {QStringLiteral("Customer_Name"), a.Customer_Name},
            {QStringLiteral("City"), a.City},
            {QStringLiteral("Area"), a.Area},
            {QStringLiteral("Street"), a.Street},
            {QStringLiteral("Building"), a.Building},
            {QStringLiteral("Floor"), a.Floor},
            {QStringLiteral("Flat"), a.Flat},
            {QStringLiteral("Remarks"), a.Remarks}};
}

// An address list read on the pool thread; a reader that fails ends as an error text, never as an exception
// through the main thread's event loop.
void fetchAddresses(const QString &path, const TNameValuePairs &query, const QString &defaultError, QObject *context,
                    TDeliveryAddressesService::TAddressesProc OnDone)
{
    // The outer lambda does the parsing, and the lambda it returns is what finally calls OnDone,
    // so everything parsed has to be carried into it by capture.
    TApiHttp::Shared()->GetAsyncInterpreted(
        path, query, context, [defaultError, OnDone](const THttpResult &result) -> std::function<void()> {
            std::optional<TJson> array;
            // Failure is reported only through the returned text, which is given defaultError for
            // its wording; `array` is read only when that text is empty.
            QString error = TCorvaneApi::InterpretJsonArray(result, defaultError, array);
            // The table sits behind a shared_ptr because the returned completion must be copyable
            // to fit in a std::function while a unique_ptr cannot be copied; the inner pointer
            // stays null on every failure, so OnDone gets null as TAddressesProc promises.
            auto table = std::make_shared<std::unique_ptr<TDeliveryAddressesTable>>();
            if (error.isEmpty()) {
                try {
                    *table = std::make_unique<TDeliveryAddressesTable>(
                        TDeliveryAddressesService::AddressesFromJson(array ? *array : TJson::array()));
                } catch (const std::exception &e) {
                    // Keeps the rule that a failed read hands OnDone a null table, never a table
                    // together with an error.
                    table->reset();
                    error = QString::fromUtf8(e.what());
                    // An exception with an empty message must still leave a non-empty error, or
                    // the caller would take the null table for success.
                    if (error.isEmpty())
                        error = defaultError;
                }
            }
            // The raw THttpResult goes along so OnDone can look past the error text; moving out of
            // the shared holder means a second run of this completion would pass null.
            return [OnDone, table, error, result] {
                if (OnDone)
                    OnDone(std::move(*table), error, result);
            };
        });
}

} // namespace

// An empty table already on the heap, for callers that need one in the unique_ptr form
// TAddressesProc hands over.
std::unique_ptr<TDeliveryAddressesTable> NewDeliveryAddressesTable()
{
    return std::make_unique<TDeliveryAddressesTable>();
}

// ---------------------------------------------------------------------------------------------------
// Readers

TDeliveryAddressesTable TDeliveryAddressesService::AddressesFromJson(const TJson &Array)
{
    // The mapper never returns nullopt, so no element is dropped because of its content; each
    // field is read by the back office's column name.
    return JsonLookup::Rows<TDeliveryAddress>(Array, [](const TJson &element) {
        TDeliveryAddress a;
        a.Address_ID = GetInt64(element, "Address_ID");
        a.Phone_Number = GetStr(element, "Phone_Number");
        a.Customer_Name = GetStr(element, "Customer_Name");
        a.City = GetStr(element, "City");
        a.Area = GetStr(element, "Area");
        a.Street = GetStr(element, "Street");
        a.Building = GetStr(element, "Building");
        a.Floor = GetStr(element, "Floor");
        a.Flat = GetStr(element, "Flat");
        a.Remarks = GetStr(element, "Remarks");
        return std::optional<TDeliveryAddress>(a);
    });
}

QList<TDriverDto> TDeliveryAddressesService::DriversFromJson(const TJson &Array)
{
    return JsonLookup::Rows<TDriverDto>(Array, [](const TJson &element) {
        // Only the id and the display name are read; any other fields of a driver row are ignored.
        return std::optional<TDriverDto>(TDriverDto{GetInt64(element, "Driver_ID"), GetStr(element, "Displayed_Name")});
    });
}

TCustomerHistoryDto TDeliveryAddressesService::HistoryFromJson(const TJson &Array)
{
    // Starts with zero counts and null dates, so an empty array or a first element that is not an
    // object returns exactly this default.
    TCustomerHistoryDto history;
    // Only the first element counts; one that is not an object counts as nothing received.
    if (const TJson *first = FirstObjectOfArray(&Array)) {
        history.Orders_Qty = GetInt(first, "Orders_Qty");
        history.Orders_Total = GetFloat(first, "Orders_Total");
        history.First_Order_Date = GetDateTime(first, "First_Order_Date");
        history.Last_Order_Date = GetDateTime(first, "Last_Order_Date");
        history.Avg_Order_Value = GetFloat(first, "Avg_Order_Value");
    }
    return history;
}

QString TDeliveryAddressesService::ReadAddressDetails(const THttpResult &Result)
{
    // A failed request gives the same empty text as a missing address, so callers cannot tell the
    // two apart.
    if (!Result.Ok())
        return QString();
    const std::optional<TJson> body = ParseJson(Result.Body);
    // Printing must go on whatever the answer: anything but an object is no address.
    if (!body || !body->is_object())
        return QString();
    return GetStr(*body, "Address_Details");
}

// ---------------------------------------------------------------------------------------------------
// Requests

void TDeliveryAddressesService::SearchByPhoneAsync(const QString &Phone_Number, qint64 Customer_ID,
                                                   qint64 Restaurant_ID, QObject *context, TAddressesProc OnDone)
{
    // SearchError is the default wording, used both by the response interpretation and by the
    // reader when it throws without a message.
    fetchAddresses(SearchPath,
                   {{QStringLiteral("Customer_ID"), id(Customer_ID)},
                    {QStringLiteral("Restaurant_ID"), id(Restaurant_ID)},
                    {QStringLiteral("Phone_Number"), Phone_Number}},
                   SearchError, context, std::move(OnDone));
}

void TDeliveryAddressesService::FetchAllAsync(qint64 Customer_ID, qint64 Restaurant_ID, QObject *context,
                                              TAddressesProc OnDone)
{
    // Same path as the search, without the phone number, so every address of the tenant is listed.
    fetchAddresses(
        AllPath,
        {{QStringLiteral("Customer_ID"), id(Customer_ID)}, {QStringLiteral("Restaurant_ID"), id(Restaurant_ID)}},
        FetchAllError, context, std::move(OnDone));
}

void TDeliveryAddressesService::AddAddressAsync(const TDeliveryAddress &Address, qint64 Customer_ID,
                                                qint64 Restaurant_ID, QObject *context, TAddressIdProc OnDone)
{
    // Tenant ids come first, then the nine address texts in addressFields' order: eleven form
    // fields in all.
    TNameValuePairs fields = {{QStringLiteral("Customer_ID"), id(Customer_ID)},
                              {QStringLiteral("Restaurant_ID"), id(Restaurant_ID)}};
    fields << addressFields(Address);
    // The answer is expected as one JSON object, whose Address_ID becomes the new id.
    TCorvaneApi::PostMultipartJsonObjectAsync(
        AddPath, fields, AddError, context,
        [OnDone](const std::optional<TJson> &answer, const QString &error, const THttpResult &) {
            if (!OnDone)
                return;
            // A missing answer without an error text still counts as a failure and gets AddError,
            // so this branch never reports id 0 with an empty error.
            if (!error.isEmpty() || !answer)
                OnDone(0, error.isEmpty() ? AddError : error);
            else
                OnDone(GetInt64(*answer, "Address_ID"), QString());
        });
}

void TDeliveryAddressesService::ModifyAddressAsync(qint64 Address_ID, const TDeliveryAddress &Address, QObject *context,
                                                   TAddressIdProc OnDone)
{
    TNameValuePairs fields = {{QStringLiteral("Address_ID"), id(Address_ID)}};
    fields << addressFields(Address);
    // The error is passed on as the helper returns it; ModifyError was already handed to the
    // helper as its wording.
    TCorvaneApi::PostMultipartOkAsync(ModifyPath, fields, ModifyError, context,
                                      [OnDone](const QString &error, const THttpResult &) {
                                          if (OnDone)
                                              OnDone(0, error);
                                      });
}

void TDeliveryAddressesService::GetCustomerHistoryAsync(const QString &Phone_Number, qint64 Customer_ID,
                                                        qint64 Restaurant_ID, qint64 Outlet_ID, QObject *context,
                                                        THistoryProc OnDone)
{
    // Four query fields; Outlet_ID is sent only by this request.
    TCorvaneApi::GetJsonArrayAsync(
        SummaryPath,
        {{QStringLiteral("Customer_ID"), id(Customer_ID)},
         {QStringLiteral("Restaurant_ID"), id(Restaurant_ID)},
         {QStringLiteral("Outlet_ID"), id(Outlet_ID)},
         {QStringLiteral("Phone_Number"), Phone_Number}},
        HistoryError, context, [OnDone](const std::optional<TJson> &array, const QString &error, const THttpResult &) {
            if (!OnDone)
                return;
            // On failure the default summary (zero counts, null dates) goes to OnDone alongside
            // the error text.
            if (!error.isEmpty() || !array)
                OnDone(TCustomerHistoryDto(), error);
            else
                OnDone(HistoryFromJson(*array), QString());
        });
}

void TDeliveryAddressesService::GetDriversAsync(const TTenant &Station, QObject *context, TDriversProc OnDone)
{
    // The station's ids go into the query as TTenant holds them, without the id() conversion the
    // other requests use.
    TCorvaneApi::GetJsonArrayAsync(
        DriversPath,
        {{QStringLiteral("Customer_ID"), Station.Customer_ID},
         {QStringLiteral("Restaurant_ID"), Station.Restaurant_ID}},
        DriversError, context, [OnDone](const std::optional<TJson> &array, const QString &error, const THttpResult &) {
            if (!OnDone)
                return;
            // Failure passes a null list, never an empty one, and an empty error is replaced by
            // DriversError so the null always comes with a message.
            if (!error.isEmpty() || !array)
                OnDone(nullptr, error.isEmpty() ? DriversError : error);
            else
                OnDone(std::make_unique<QList<TDriverDto>>(DriversFromJson(*array)), QString());
        });
}

QString TDeliveryAddressesService::GetAddressDetailsString(const TTenant &Station, qint64 Address_ID)
{
    // An id of 0 or below returns at once, so an unset address costs no blocking request.
    if (Address_ID <= 0)
        return QString();
    return ReadAddressDetails(
        TApiHttp::Shared()->GetSync(DetailsPath, {{QStringLiteral("Customer_ID"), Station.Customer_ID},
                                                  {QStringLiteral("Restaurant_ID"), Station.Restaurant_ID},
                                                  {QStringLiteral("Address_ID"), id(Address_ID)}}));
}

// ---------------------------------------------------------------------------------------------------
// The table model

void TDeliveryAddressesModel::setAddresses(TDeliveryAddressesTable addresses)
{
    // The begin/end pair brackets the swap so attached views drop their indexes and reread every
    // row; rows may change only between the two calls.
    beginResetModel();
    m_rows = std::move(addresses);
    endResetModel();
}

TDeliveryAddress TDeliveryAddressesModel::address(int row) const
{
    // Rows outside the table, negative ones included, give a default address with Address_ID 0
    // instead of failing as QList::at would.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : TDeliveryAddress();
}

int TDeliveryAddressesModel::rowOf(qint64 Address_ID) const
{
    // Linear search that returns the first match; later rows with the same id are never reported,
    // and rowOf(0) finds the first row whose id was read as 0.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).Address_ID == Address_ID)
            return row;
    }
    return -1;
}

QString TDeliveryAddressesModel::columnName(int column)
{
    // Names follow TColumn's order, ten of them for ColumnCount; a new column has to be added
    // here, to the enumeration and to data() alike.
    static const char *const names[] = {"Address_ID", "Phone_Number", "Customer_Name", "City", "Area",
                                        "Street",     "Building",     "Floor",         "Flat", "Remarks"};
    // Latin-1 is enough because the names are plain ASCII; a column outside the table gives an
    // empty text.
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(names[column]) : QString();
}

int TDeliveryAddressesModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children, so any valid parent has no rows, as
    // QAbstractTableModel views expect.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TDeliveryAddressesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TDeliveryAddressesModel::data(const QModelIndex &index, int role) const
{
    // Only the display and edit roles carry values; the row bound guards against an index left
    // over from before a reset, and isValid already excludes negative rows.
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const TDeliveryAddress &a = m_rows.at(index.row());
    switch (index.column()) {
    case colAddress_ID:
        // The id stays numeric inside the QVariant instead of being turned into text.
        return a.Address_ID;
    case colPhone_Number:
        return a.Phone_Number;
    case colCustomer_Name:
        return a.Customer_Name;
    case colCity:
        return a.City;
    case colArea:
        return a.Area;
    case colStreet:
        return a.Street;
    case colBuilding:
        return a.Building;
    case colFloor:
        return a.Floor;
    case colFlat:
        return a.Flat;
    case colRemarks:
        return a.Remarks;
    default:
        return QVariant();
    }
}

QVariant TDeliveryAddressesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers use the column names; vertical headers and other roles go to
    // the base class, which numbers sections from one.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
