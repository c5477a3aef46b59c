/*
 * Loads one of three back-office lists (unpaid bills, all bills or all payments) into a typed
 * recordset, and opens invoice pages in the browser. columnsOf gives each list's column table;
 * EmptyRows turns it into column names and SQL kinds, and AppendRowsFromJson converts each answer
 * object cell by cell according to each column's field type. FillTable takes a ticket from the
 * guard, resets m_rows and sends the request; its guarded callback appends the rows or reports the
 * error, and Close shuts the guard. PayBill and PrintBill read an id from a row and go through
 * open, which needs setInvoicePagesUrl to have been called with a non-empty address.
 */
#include "backoffice/SubscriptionInvoicesController.h"

#include "api/CorvaneApiHelpers.h"
#include "core/WebAddress.h"

#include <QDesktopServices>
#include <QUrlQuery>
#include <exception>
#include <stdexcept>

namespace {

// Decides both how a JSON member is converted in cell and which column kind kindOf gives the
// recordset.
enum class TField { Text, Date, Amount, Id };

// `name` is the recordset column and `key` the JSON member. They differ only for Currency_PL,
// which is read from Currency_Abbreviations_PL.
struct TColumn {
    const char *name;
    const char *key; // the member of the answer
    TField field;
};

// Both tables are built once, on the first call. The two bill lists share the invoice table; only
// AllPayments uses the payment table.
const QList<TColumn> &columnsOf(TInvoiceList list)
{
    static const QList<TColumn> invoices = {{"Reference_ID", "Reference_ID", TField::Text},
                                            {"Invoice_Date", "Invoice_Date", TField::Date},
                                            {"Due_Date", "Due_Date", TField::Date},
                                            {"Invoice_Total", "Invoice_Total", TField::Amount},
                                            {"Invoice_Discount", "Invoice_Discount", TField::Amount},
                                            {"Invoice_Net", "Invoice_Net", TField::Amount},
                                            {"Currency_PL", "Currency_Abbreviations_PL", TField::Text},
                                            {"Payment_Status", "Payment_Status", TField::Text},
                                            {"Paid_Amount", "Paid_Amount", TField::Amount},
                                            {"Balance", "Balance", TField::Amount},
                                            {"Due_Status", "Due_Status", TField::Text},
                                            {"Print_Link", "Print_Link", TField::Text}};
    static const QList<TColumn> payments = {{"Payment_ID", "Payment_ID", TField::Id},
                                            {"Invoice_Reference_ID", "Invoice_Reference_ID", TField::Text},
                                            {"Payment_Amount", "Payment_Amount", TField::Amount},
                                            {"Currency_PL", "Currency_Abbreviations_PL", TField::Text},
                                            {"Payment_Method_ID", "Payment_Method_ID", TField::Text},
                                            {"Payment_Date", "Payment_Date", TField::Date},
                                            {"Payment_Referance", "Payment_Referance", TField::Text}};
    return list == TInvoiceList::AllPayments ? payments : invoices;
}

// Text, and anything not listed, becomes a text column.
TSqlColumnKind kindOf(TField field)
{
    switch (field) {
    case TField::Date:
        return TSqlColumnKind::DateTime;
    case TField::Amount:
        return TSqlColumnKind::Decimal;
    case TField::Id:
        return TSqlColumnKind::Integer;
    case TField::Text:
        break;
    }
    return TSqlColumnKind::Text;
}

// Only ISO 8601 text sets a date; Unix time or another format leaves it empty. The wall-clock fields are kept.
QVariant isoDate(const QString &text)
{
    // Cheap checks run before parsing: the text must start with a digit, have at least ten
    // characters and have '-' at index 4. A ten-digit Unix time therefore fails at index 4 and is
    // left empty.
    const QString t = text.trimmed();
    if (t.isEmpty() || !t.at(0).isDigit() || t.size() < 10 || t.at(4) != u'-')
        return QVariant();
    // The form with milliseconds is tried first, then plain ISO 8601.
    QDateTime when = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(t, Qt::ISODate);
    if (!when.isValid())
        return QVariant();
    // Rebuilding from the date and the time alone drops any offset Qt parsed. So
    // "...T10:00:00+03:00" is shown as 10:00 rather than converted.
    return QDateTime(when.date(), when.time());
}

QVariant cell(const TJson &element, const TColumn &column)
{
    // A missing or null member gives an empty cell, whatever the field type.
    const TJson *value = JsonFind(element, column.key);
    if (!value || value->is_null())
        return QVariant();
    // This text serves Text, Date and Id columns directly, and appears in an amount's error
    // message.
    const QString text = CorvaneJsonSafe::MemberText(*value);
    switch (column.field) {
    case TField::Date:
        return isoDate(text);
    case TField::Amount: {
        // Read tolerantly ("1,150.00", 1.15e3); a blank stays empty, but a value that is no number at all is a
        // fault of the answer: showing it blank would pass it off as no amount.
        if (value->is_string() && text.trimmed().isEmpty())
            return QVariant();
        // An empty result from GetDecimalText, with its empty default, is what marks the member as
        // not a number.
        const QString amount = CorvaneJsonSafe::GetDecimalText(element, column.key, QString());
        if (amount.isEmpty()) {
            // Objects and arrays are dumped as JSON so the message shows what was received.
            const QString shown = value->is_structured() ? QString::fromStdString(value->dump()) : text;
            throw std::runtime_error(QStringLiteral("\"%1\" is not a valid amount for %2.")
                                         .arg(shown, QLatin1String(column.name))
                                         .toStdString());
        }
        // The amount stays as decimal text, so the value is not rounded through a double.
        return QVariant(amount);
    }
    case TField::Id: {
        // An id that does not parse is left empty, with no error, unlike amounts.
        const std::optional<qint64> id = CorvaneJsonSafe::ParseIntegerText(text);
        return id ? QVariant(*id) : QVariant();
    }
    case TField::Text:
        break;
    }
    return text;
}

} // namespace

// m_rows starts as this list's empty table, so Rows() has the right columns before any load. The
// guard is a child of this object.
TSubscriptionInvoicesController::TSubscriptionInvoicesController(TInvoiceList list, QString Customer_ID,
                                                                 TControllerPorts ports, TOpenUrl openUrl,
                                                                 QObject *parent)
    : QObject(parent), m_list(list), m_customerId(std::move(Customer_ID)), m_ports(std::move(ports)),
      m_openUrl(std::move(openUrl)), m_guard(new TAsyncRequestGuard(this)), m_rows(EmptyRows(list))
{
    // Without an injected opener, the desktop's default handler opens the address.
    if (!m_openUrl)
        m_openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

QString TSubscriptionInvoicesController::Route() const
{
    switch (m_list) {
    case TInvoiceList::UnPaidBills:
        return QStringLiteral("Invoicing/GetUnPaidInvoices");
    case TInvoiceList::AllBills:
        return QStringLiteral("Invoicing/GetAllInvoices");
    case TInvoiceList::AllPayments:
        break;
    }
    return QStringLiteral("Invoicing/GetAllPayments");
}

QString TSubscriptionInvoicesController::DefaultError() const
{
    return m_list == TInvoiceList::AllPayments ? SubscriptionInvoicesTexts::PaymentsError
                                               : SubscriptionInvoicesTexts::BillsError;
}

QString TSubscriptionInvoicesController::ExportTitle() const
{
    return m_list == TInvoiceList::AllPayments ? QStringLiteral("All My Payments") : QStringLiteral("All My Bills");
}

// The names and kinds follow columnsOf(list) in order, the same order cell fills each row.
TCapturedRecordset TSubscriptionInvoicesController::EmptyRows(TInvoiceList list)
{
    QStringList names;
    QList<TSqlColumnKind> kinds;
    for (const TColumn &c : columnsOf(list)) {
        names << QLatin1String(c.name);
        kinds << kindOf(c.field);
    }
    return TCapturedRecordset(names, kinds);
}

void TSubscriptionInvoicesController::AppendRowsFromJson(TInvoiceList list, const TJson &array,
                                                         TCapturedRecordset &rows)
{
    // An answer that is not an array adds nothing and raises no error.
    if (!array.is_array())
        return;
    for (const TJson &element : array) {
        // Non-object elements are skipped, which is why loadFinished's count may exceed the rows
        // added.
        if (!element.is_object())
            continue;
        QVariantList values;
        for (const TColumn &c : columnsOf(list))
            values << cell(element, c);
        // A row is appended only after all of its cells are read. If cell throws, that element
        // adds nothing while earlier rows stay.
        rows.appendRow(std::move(values));
    }
}

TCapturedRecordset TSubscriptionInvoicesController::RowsFromJson(TInvoiceList list, const TJson &array)
{
    TCapturedRecordset rows = EmptyRows(list);
    AppendRowsFromJson(list, array, rows);
    return rows;
}

void TSubscriptionInvoicesController::FillTable()
{
    // If no ticket is granted, nothing happens: the rows are not cleared and no signal is sent.
    const TRequestTicket ticket = m_guard->start();
    if (!ticket.isValid())
        return;
    // Clearing before the request means a failed load leaves an empty table, not the previous
    // rows.
    m_rows = EmptyRows(m_list);
    emit loadStarted();
    TCorvaneApi::GetJsonArrayAsync(
        Route(), {{QStringLiteral("Customer_ID"), m_customerId.trimmed()}}, DefaultError(), m_guard->context(),
        m_guard->finishing(ticket, [this](const std::optional<TJson> &array, const QString &error,
                                          const THttpResult &) {
            if (!error.isEmpty() || !array) {
                emit loadFinished(0);
                // The message is DefaultError, a newline, and then the error text, or DefaultError
                // again when the error text is empty.
                m_ports.tell(DefaultError() + u'\n' + (error.isEmpty() ? DefaultError() : error), TMessageKind::Error);
                return;
            }
            try {
                AppendRowsFromJson(m_list, *array, m_rows);
            } catch (const std::exception &e) {
                // After a throw, loadFinished still reports the array's full size, although only
                // the rows before the bad amount were kept.
                emit loadFinished(int(array->size()));
                m_ports.tell(QStringLiteral("Something Went Wrong!\nPlease Retry or Call System Administrator\n\n"
                                            "Error Message:\n") +
                                 QString::fromUtf8(e.what()),
                             TMessageKind::Error);
                return;
            }
            emit loadFinished(array->is_array() ? int(array->size()) : 0);
        }));
}

QUrl TSubscriptionInvoicesController::InvoicePageUrl(const QString &base, const QString &page, const QString &id)
{
    // The id is percent-encoded. For example, page "PayInvoice.aspx" with id "A&B=1" gives the
    // query "ID=A%26B%3D1".
    QString folder = base.trimmed();
    if (id.isEmpty() || folder.isEmpty())
        return QUrl();
    // The pages sit in the folder the address names, whether or not it was written with its last "/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QUrl url(folder + page);
    // Every character but the unreserved ones is escaped, so an id can neither end the value nor add a parameter.
    url.setQuery(QStringLiteral("ID=") + QString::fromLatin1(QUrl::toPercentEncoding(id)), QUrl::StrictMode);
    return url;
}

void TSubscriptionInvoicesController::open(const QString &page, int row, const QString &column)
{
    // A row outside the table is ignored silently.
    if (row < 0 || row >= m_rows.rowCount())
        return;
    if (m_invoicePagesUrl.isEmpty()) {
        m_ports.tell(SubscriptionInvoicesTexts::NoPagesText, TMessageKind::Error);
        return;
    }
    // The id is the row's value in `column`. An empty value makes InvoicePageUrl return an invalid
    // address, so nothing opens and nothing is said.
    const QUrl address = InvoicePageUrl(m_invoicePagesUrl, page, m_rows.value(row, column).toString());
    if (!address.isValid())
        return;
    // Only a web page goes to the browser, whatever the pages' base is set to.
    QString refusal;
    // The check receives the fully encoded text and fills `refusal` when it rejects the address.
    // That refusal is what the user is told.
    const QUrl url = WebAddress::Checked(address.toString(QUrl::FullyEncoded), &refusal);
    if (!url.isValid()) {
        m_ports.tell(refusal, TMessageKind::Error);
        return;
    }
    // The opener's return value is not used.
    m_openUrl(url);
}

void TSubscriptionInvoicesController::PayBill(int row)
{
    // The payment page takes the row's Reference_ID as its id.
    open(SubscriptionInvoicesTexts::PayPage, row, QStringLiteral("Reference_ID"));
}

void TSubscriptionInvoicesController::PrintBill(int row)
{
    // The print page takes the row's Print_Link value as its id.
    open(SubscriptionInvoicesTexts::PrintPage, row, QStringLiteral("Print_Link"));
}

void TSubscriptionInvoicesController::Close()
{
    // Shuts the guard that FillTable's callbacks pass through; by the class's contract, an answer
    // arriving afterwards changes nothing.
    m_guard->close();
}
