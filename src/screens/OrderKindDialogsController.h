// The delivery dialogs' controllers: the address search by phone, a new address, the guest's history and the
// driver list, each request bound to its dialog's lifetime.
#pragma once

#include "api/DeliveryAddressesService.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"

#include <QList>
#include <QObject>
#include <QString>

namespace DeliveryMessages {
inline const QString NoMatch = QStringLiteral("Did Not Find Any Matching Number");
// A search with no phone typed: the addresses are found by the guest's phone.
inline const QString TypePhone = QStringLiteral("Type the guest's phone number, then press Search.");
inline const QString AddFailed = QStringLiteral("Failed to add address: ");
inline const QString HistoryError = QStringLiteral("Error: ");
inline const QString SelectAddress = QStringLiteral("Please select an address first.");
inline const QString PhoneBlank = QStringLiteral("Phone Number Must Not Be Blank !");
inline const QString CompaniesError = QStringLiteral("We Could Not Load Delivery Companies");
inline const QString ChooseCompany = QStringLiteral("Please Choose Mobile App Company!");
inline const QString ReferenceMissing = QStringLiteral("Please Provide Order Reference Number!");
inline const QString ChooseDriver = QStringLiteral("Please Choose a Driver!");
inline const QString DriversError = QStringLiteral("Error Loading Drivers");
} // namespace DeliveryMessages

// The history message of a delivery guest, lines ending in CR LF.
QString CustomerHistoryText(const TCustomerHistoryDto &history);

// The address choice: search by phone, add an address, the guest's history. One request runs at a time; a
// completion that arrives after the dialog closed (close()) is dropped.
// The delivery charge typed in the address choice: neither negative nor finer than the currency. The refusal, or
// empty.
QString DeliveryChargeRefusal(TMoney charge, int currencyDecimals);

class TChooseDeliveryAddressController : public QObject
{
    Q_OBJECT
public:
    TChooseDeliveryAddressController(const TTerminalScope &scope, TControllerPorts ports, QObject *parent = nullptr);

    TAsyncRequestGuard *guard() { return &m_guard; }
    TDeliveryAddressesModel *model() { return &m_model; }

    // PerformSearch: nothing while a request runs; for a blank phone nothing is sent and phoneNeeded() says so.
    bool PerformSearch(const QString &phone);
    // Sends the entered address, then searches its phone again.
    bool AddAddress(const TDeliveryAddress &address);
    // The history of the current row's phone; nothing without a row.
    bool ShowHistory(int row);
    // The phone the last successful add put into the phone edit.
    QString PhoneAfterAdd() const { return m_phoneAfterAdd; }
    // The dialog is closing: nothing late acts on it.
    void close() { m_guard.close(); }

Q_SIGNALS:
    // A search finished with these rows (also after an add).
    void searched();
    void phoneChanged(const QString &phone);
    // A search was asked for without a phone (DeliveryMessages::TypePhone tells what to type).
    void phoneNeeded();

private:
    void search(const QString &phone, const TRequestTicket &ticket);

    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TAsyncRequestGuard m_guard;
    TDeliveryAddressesModel m_model;
    QString m_phoneAfterAdd;
};

// The driver list: "Loading..." until the back office answers, then "Choose Driver" and the active drivers.
class TDriverListController : public QObject
{
    Q_OBJECT
public:
    TDriverListController(const TTerminalScope &scope, TControllerPorts ports, QObject *parent = nullptr);

    void LoadDrivers();
    // Entry texts and ids; the first entry is never a driver.
    const QList<TDriverDto> &Entries() const { return m_entries; }
    bool Loaded() const { return m_loaded; }
    TAsyncRequestGuard *guard() { return &m_guard; }
    void close() { m_guard.close(); }

Q_SIGNALS:
    void changed();

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TAsyncRequestGuard m_guard;
    QList<TDriverDto> m_entries;
    bool m_loaded = false;
};
