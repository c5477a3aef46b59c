// The reasons of a category: loading them for the reason dialogs, and adding a new one to the back office's list.
#pragma once

#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"

#include <QObject>
#include <QStringList>

// Loads the reasons of one category ("Void Reasons", "Re-Open Reasons") kept by the back office. Every
// Load replaces the list; a failed load empties it and tells the error (`loadError` when the answer gives
// no better text), so a dialog refuses to confirm until a reason is added and the list loaded again.
class TReasonsController : public QObject
{
    Q_OBJECT
public:
    static inline const QString AuthorityLoadError = QStringLiteral("We Could Not Load Reasons");
    static inline const QString ManagerLoadError = QStringLiteral("Cannot load reasons");

    TReasonsController(const TTerminalScope &scope, const QString &Reason_Category, const QString &loadError,
                       TControllerPorts ports, QObject *parent = nullptr);

    QString Reason_Category() const { return m_category; }
    // The reason texts as last loaded, in the back office's order.
    const QStringList &Reasons() const { return m_reasons; }
    TAsyncRequestGuard *guard() const { return m_guard; }
    bool isBusy() const { return m_guard->isBusy(); }

    // Asks for the reasons; reasonsLoaded follows, with the list (empty after a failure, which is told).
    void Load();
    // The dialog closed: nothing late acts.
    void Cancel();

Q_SIGNALS:
    void reasonsLoaded(const QStringList &reasons);

private:
    TTerminalScope m_scope;
    QString m_category;
    QString m_loadError;
    TControllerPorts m_ports;
    TAsyncRequestGuard *m_guard = nullptr;
    QStringList m_reasons;
};

// Adds a reason to a category's list in the back office (multipart POST "RestaurantSettings/AddReason").
class TAddReasonController : public QObject
{
    Q_OBJECT
public:
    static inline const QString EmptyText = QStringLiteral("Reason is Empty!");
    static inline const QString SaveError = QStringLiteral("We could not save the reason");

    TAddReasonController(const TTerminalScope &scope, const QString &Reason_Category, TControllerPorts ports,
                         QObject *parent = nullptr);

    TAsyncRequestGuard *guard() const { return m_guard; }
    bool isBusy() const { return m_guard->isBusy(); }

    // Sends the trimmed text: "Reason is Empty!" and nothing sent when it is blank; reasonAdded follows a
    // stored reason, and a refusal is told.
    void AddReason(const QString &Reason_Text);
    void Cancel();

Q_SIGNALS:
    void reasonAdded(const QString &Reason_Text);

private:
    TTerminalScope m_scope;
    QString m_category;
    TControllerPorts m_ports;
    TAsyncRequestGuard *m_guard = nullptr;
};
