/*
 * Two controllers, each driving one back-office request through its own TAsyncRequestGuard.
 * TReasonsController fetches a category's reason texts into m_reasons, and TAddReasonController
 * posts one trimmed reason. Both take a ticket before sending, and Cancel closes the guard.
 */
#include "login/ReasonsController.h"

#include "api/CorvaneApiHelpers.h"
#include "api/FetchReasons.h"

// loadError is kept as the message for a failed load that brings no error text of its own.
TReasonsController::TReasonsController(const TTerminalScope &scope, const QString &Reason_Category,
                                       const QString &loadError, TControllerPorts ports, QObject *parent)
    : QObject(parent), m_scope(scope), m_category(Reason_Category), m_loadError(loadError), m_ports(std::move(ports)),
      m_guard(new TAsyncRequestGuard(this))
{}

void TReasonsController::Load()
{
    // There is no isBusy check here: whether a second Load while one runs goes ahead is left to
    // the guard's start.
    const TRequestTicket t = m_guard->start();
    if (!t.isValid())
        return;
    TFetchReasons::FetchAsync(m_scope.Tenant.Restaurant_ID, m_category, m_loadError, m_guard->context(),
                              m_guard->finishing(t, [this](std::optional<TReasonsDataSet> reasons, const QString &error,
                                                           const THttpResult &) {
                                  // Cleared on every answer, success or failure, so a failed load
                                  // leaves an empty list rather than the previous one.
                                  m_reasons.clear();
                                  if (!error.isEmpty() || !reasons) {
                                      m_ports.tell(error.isEmpty() ? m_loadError : error, TMessageKind::Error);
                                  } else {
                                      for (const TReasonRow &r : *reasons)
                                          m_reasons << r.Reason_Text;
                                  }
                                  // Emitted on both branches, so a dialog always gets the current
                                  // list, possibly empty.
                                  Q_EMIT reasonsLoaded(m_reasons);
                              }));
}

void TReasonsController::Cancel()
{
    m_guard->close();
}

TAddReasonController::TAddReasonController(const TTerminalScope &scope, const QString &Reason_Category,
                                           TControllerPorts ports, QObject *parent)
    : QObject(parent), m_scope(scope), m_category(Reason_Category), m_ports(std::move(ports)),
      m_guard(new TAsyncRequestGuard(this))
{}

void TAddReasonController::AddReason(const QString &Reason_Text)
{
    if (isBusy() || m_guard->isClosed())
        return;
    // Trimmed before the check and before sending: "  " is refused as empty, and " Broken glass "
    // is stored without the spaces.
    const QString text = Reason_Text.trimmed();
    if (text.isEmpty()) {
        m_ports.tell(EmptyText);
        return;
    }
    const TRequestTicket t = m_guard->start();
    if (!t.isValid())
        return;
    TCorvaneApi::PostMultipartOkAsync(QStringLiteral("RestaurantSettings/AddReason"),
                                      {{QStringLiteral("Customer_ID"), m_scope.Tenant.Customer_ID},
                                       {QStringLiteral("Restaurant_ID"), m_scope.Tenant.Restaurant_ID},
                                       {QStringLiteral("Reason_Category"), m_category},
                                       {QStringLiteral("Reason_Text"), text}},
                                      SaveError, m_guard->context(),
                                      m_guard->finishing(t, [this, text](const QString &error, const THttpResult &) {
                                          if (!error.isEmpty()) {
                                              m_ports.tell(error, TMessageKind::Error);
                                              return;
                                          }
                                          // Signals the trimmed text that was sent, not the text
                                          // passed in.
                                          Q_EMIT reasonAdded(text);
                                      }));
}

void TAddReasonController::Cancel()
{
    m_guard->close();
}
