// A credit customer's payment sent to the back office: a new one from the customer list, or a listed one changed
// from the payments list. Both check the dialog's values the same way, send the same fields and tell the outcome
// the same way; only the request, the outlet, the journal voucher and the texts of the outcome differ.
#pragma once

#include "backoffice/CreditCustomersController.h"

#include <functional>

enum class TCreditPaymentWriteKind {
    Receive, // a new payment: "CreditCustomers/AddCreditCustomerPayment"
    Change, // the payment of `JVsMasterID` dropped and made again: "CreditCustomers/DropAndCreateCreditCustomerPayment"
};

struct TCreditPaymentWrite {
    TCreditPaymentWriteKind Kind = TCreditPaymentWriteKind::Receive;
    qint64 JVsMasterID = 0; // a change only
    qint64 CreditCustomerID = 0;
    qint64 CustomerAccountID = 0;
    qint64 OutletID = 0; // this outlet for a new payment, the receiving outlet of a changed one
    TCustomerPaymentValues Values;
    // The outcome as told: the failure's prefix before the back office's words, and the success.
    QString FailedPrefix;
    QString DoneText;
};

namespace CreditPaymentWrites {
// The request's fields: the tenant keys and the logged-in user beside the payment.
TCreditPaymentFields FieldsOf(const TTerminalScope &scope, const TCreditPaymentWrite &write);
// Sends `write` through `guard`, one write at a time. A payment that fails the dialog's check is told and not sent;
// nothing is sent either while a write runs or when `stillListed` (which tells why) finds its row gone. A failure is
// told as an error after `FailedPrefix`; a success as `DoneText`, then `done` runs (the caller's reload).
void Send(const TTerminalScope &scope, const TControllerPorts &ports, TAsyncRequestGuard &guard,
          const TCreditPaymentWrite &write, const std::function<bool()> &stillListed, std::function<void()> done);
} // namespace CreditPaymentWrites
