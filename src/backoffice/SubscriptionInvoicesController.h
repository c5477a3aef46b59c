// The subscription invoices controller: the restaurant's invoices and payments read live from the back office.
#pragma once

#include "api/CorvaneJsonSafe.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/SettingKeys.h"
#include "core/SqlStatement.h"

#include <QObject>
#include <QUrl>
#include <functional>

enum class TInvoiceList { UnPaidBills, AllBills, AllPayments };

namespace SubscriptionInvoicesTexts {
inline const QString BillsError = QStringLiteral("We Could Not Check Your Bills");
inline const QString PaymentsError = QStringLiteral("We Could Not Check Your Payments");
inline const QString BillsBanner =
    QStringLiteral("Please pay your bills by their due dates, so that your service goes on without interruption.");
inline const QString PaymentsBanner =
    QStringLiteral("Thanks for your payments, we are very proud to be your success partner");
// The back office's invoice pages, below the station's "Invoice_Pages_Url"; only the invoice's id, encoded, comes
// from its answers.
inline const QString PayPage = QStringLiteral("PayInvoice.aspx");
inline const QString PrintPage = QStringLiteral("PrintInvoice.aspx");
inline const QString NoPagesText =
    SettingKeys::notSetText(TSetting::Invoice_Pages_Url, QStringLiteral("the back office's invoice pages"),
                            QStringLiteral("the invoice cannot be opened"));
} // namespace SubscriptionInvoicesTexts

// One list of the three screens. Load asks the back office (one load at a time; a closed screen acts on no late
// answer) and keeps the rows as a table whose amounts are exact decimals and whose dates are set only from
// ISO 8601 text; an amount that is not a number stops the reading with "Something Went Wrong!" (the rows read
// before it stay). The invoice pages open in the browser through `openUrl`, only as web addresses built on the
// station's invoice pages address with the id as an encoded query value; without that address the command says
// so.
class TSubscriptionInvoicesController : public QObject
{
    Q_OBJECT
public:
    using TOpenUrl = std::function<bool(const QUrl &url)>;

    TSubscriptionInvoicesController(TInvoiceList list, QString Customer_ID, TControllerPorts ports,
                                    TOpenUrl openUrl = {}, QObject *parent = nullptr);

    TInvoiceList list() const { return m_list; }
    // The base address of the invoice pages ("https://billing.example/Invoicing/"); empty: not set.
    void setInvoicePagesUrl(const QString &url) { m_invoicePagesUrl = url.trimmed(); }
    QString invoicePagesUrl() const { return m_invoicePagesUrl; }
    QString Route() const;
    QString DefaultError() const;
    // "All My Bills" or "All My Payments".
    QString ExportTitle() const;
    TAsyncRequestGuard *guard() const { return m_guard; }
    const TCapturedRecordset &Rows() const { return m_rows; }
    bool HasRows() const { return m_rows.rowCount() > 0; }

    // Empties the rows and asks again.
    void FillTable();
    // The payment page (Reference_ID) or the print page (Print_Link) of the invoice in `row`; nothing for no row.
    void PayBill(int row);
    void PrintBill(int row);
    void Close();

    // The rows of an answer's array appended to `rows`, as FillTable keeps them. Throws std::runtime_error at an
    // amount that is not a number; the rows before it stay appended.
    static void AppendRowsFromJson(TInvoiceList list, const TJson &array, TCapturedRecordset &rows);
    static TCapturedRecordset RowsFromJson(TInvoiceList list, const TJson &array);
    static TCapturedRecordset EmptyRows(TInvoiceList list);
    // `page` below `base` with `id` as the value of "ID"; invalid for an empty id or base.
    static QUrl InvoicePageUrl(const QString &base, const QString &page, const QString &id);

Q_SIGNALS:
    void loadStarted();
    // The answer was read: `elements` array elements (the objects among them are the rows).
    void loadFinished(int elements);

private:
    void open(const QString &page, int row, const QString &column);

    TInvoiceList m_list;
    QString m_customerId;
    TControllerPorts m_ports;
    TOpenUrl m_openUrl;
    TAsyncRequestGuard *m_guard = nullptr;
    TCapturedRecordset m_rows;
    QString m_invoicePagesUrl;
};
