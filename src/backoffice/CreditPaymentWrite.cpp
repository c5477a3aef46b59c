/*
 * Checks a credit payment, turns it into request fields and sends it as an add or an update. Send
 * runs the dialog's check first, then refuses while the guard is busy or the row is gone. It then
 * starts a ticket and sends the fields built by FieldsOf. The guard routes the answer back: a
 * failure is told as an error, a success is told and then the caller's `done` runs.
 */
#include "backoffice/CreditPaymentWrite.h"

namespace CreditPaymentWrites {

TCreditPaymentFields FieldsOf(const TTerminalScope &scope, const TCreditPaymentWrite &write)
{
    TCreditPaymentFields fields;
    fields.CustomerID = scope.Tenant.CustomerId;
    fields.RestaurantID = scope.Tenant.RestaurantId;
    // Only a change carries the journal voucher; a new payment leaves JVsMasterID as the fields'
    // default.
    if (write.Kind == TCreditPaymentWriteKind::Change)
        fields.JVsMasterID = write.JVsMasterID;
    fields.CreditCustomerID = write.CreditCustomerID;
    fields.CustomerAccountID = write.CustomerAccountID;
    fields.PaymentAccountID = write.Values.AccountID;
    fields.OutletID = write.OutletID;
    fields.PaymentMethod = write.Values.PaymentMethod;
    fields.PaymentKind = write.Values.PaymentKind;
    fields.Amount = write.Values.Amount;
    fields.PaymentDate = write.Values.PaymentDate;
    fields.Remarks = write.Values.Remarks;
    // The creator recorded is the user logged in on this terminal, not anyone named in the write.
    fields.CreatedBy = scope.LoggedIn_Waiter_Name;
    return fields;
}

void Send(const TTerminalScope &scope, const TControllerPorts &ports, TAsyncRequestGuard &guard,
          const TCreditPaymentWrite &write, const std::function<bool()> &stillListed, std::function<void()> done)
{
    if (const QString refusal = CreditCustomerRules::ValidatePayment(write.Values, scope.Currency_Decimals);
        !refusal.isEmpty()) {
        ports.tell(refusal);
        return;
    }
    // The `||` short-circuits, so while a write runs `stillListed` is not called and says nothing.
    // Its message appears only when the guard is free.
    if (guard.isBusy() || !stillListed())
        return;
    const TRequestTicket ticket = guard.start();
    if (!ticket.isValid())
        return;
    // The texts, ports and `done` are captured by value, so the handler does not depend on `write`
    // outliving the request. `done` runs only after a success has been told.
    auto told = guard.finishing(ticket, [ports, failed = write.FailedPrefix, doneText = write.DoneText,
                                         done = std::move(done)](const QString &error) {
        if (!error.isEmpty()) {
            ports.tell(failed + error, TMessageKind::Error);
            return;
        }
        ports.tell(doneText);
        done();
    });
    const TCreditPaymentFields fields = FieldsOf(scope, write);
    if (write.Kind == TCreditPaymentWriteKind::Change)
        TCreditCustomerService::UpdatePaymentAsync(fields, guard.context(), std::move(told));
    else
        TCreditCustomerService::AddPaymentAsync(fields, guard.context(), std::move(told));
}

} // namespace CreditPaymentWrites
