// The outlet settings controllers: the default store with its inventory account, and the orders printing method,
// both in the outlet's settings row, without widgets.
#pragma once

#include "api/FetchOutletStores.h"
#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace OutletSettingsTexts {
inline const QString SomethingWentWrong = QStringLiteral("Something went wrong!");
inline const QString RestartTerminals = QStringLiteral("All POS terminals must be restarted");
} // namespace OutletSettingsTexts

// The outlet's default store and its inventory account ("Outlet Store Settings Form"). The stores come from
// the back office; saving writes both values into the outlet's settings row in one transaction. Saving with
// no store chosen is refused, so the stored values are never overwritten with 0.
class TOutletStoreSettingsController : public QObject
{
    Q_OBJECT
public:
    // Fills the stores of the outlet; false with `error` (the back office's words).
    using TFetchStores = std::function<bool(TOutletStoresDataSet *stores, const QString &Outlet_ID,
                                            const QString &DefaultErrorText, QString &error)>;

    TOutletStoreSettingsController(TTerminalScope scope, TControllerPorts ports, TFetchStores fetchStores = {},
                                   QObject *parent = nullptr);

    // Reads the stored values and the stores; false when the stores could not be fetched (told already).
    bool Load();
    const TOutletStoresDataSet &Stores() const { return m_stores; }
    // The row of the stored default store, -1 when it is not among the stores.
    int StoredStoreRow() const { return m_storedRow; }
    qint64 StoredInventoryAccount() const { return m_storedInventoryAccount; }
    qint64 StoredDefaultStoreId() const { return m_storedDefaultStoreId; }

    // Chooses the store of row `row` (-1: none).
    void ChooseStore(int row);
    qint64 ChosenStoreId() const { return m_chosenStoreId; }
    qint64 ChosenInventoryAccount() const { return m_chosenAccountId; }

    // Writes the chosen store and account; true when saved (the form closes).
    bool Save();

Q_SIGNALS:
    void chosenChanged();

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TFetchStores m_fetchStores;
    TOutletStoresDataSet m_stores;
    int m_storedRow = -1;
    qint64 m_storedInventoryAccount = 0;
    qint64 m_storedDefaultStoreId = 0;
    qint64 m_chosenStoreId = 0;
    qint64 m_chosenAccountId = 0;
};

// The outlet's orders printing method ("Kitchen Orders Settings Form"): one of four texts that the kitchen
// send reads exactly, so the canonical text is always written and nothing is written without a choice.
class TKitchenOrdersSettingsController : public QObject
{
    Q_OBJECT
public:
    // The methods in list order, each as stored in Printing_Options.
    static QStringList PrintingMethods();

    TKitchenOrdersSettingsController(TTerminalScope scope, TControllerPorts ports, QObject *parent = nullptr);

    // Reads the stored method; the index of the method whose text it equals, letter case ignored (-1: none).
    int Load();
    QString StoredPrintingOptions() const { return m_stored; }
    bool StoredPrintDoubleCheck() const { return m_printDoubleCheck; }
    // Writes the method of `index`; true when saved (the form closes).
    bool Save(int index);

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    QString m_stored;
    bool m_printDoubleCheck = false;
};
