// The records of the closing operations: what a settlement takes and what it gives back.
#pragma once

#include "core/Money.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What a reopen hands back on "OK".
struct TOrderReopenInfo {
    qint64 MasterID = 0;
    qint64 ReopenLogID = 0; // the new ReOpenedOrders row (ROO_ID)
    int OrderSequence = 0;
    int OrderKind = 0;
    QDateTime WorkingDate;
    QDateTime EventTime; // the database server's clock
};

// What a customer check hands back on "OK".
struct TOrderCheckInfo {
    QString PreviousStatus;   // Financial_Status as the check found it (trimmed)
    bool StatusSaved = false; // this check turned the order from "Open" into "Check"
};

// Where "Switch Tables" moves an open dine-in order: a free table of the outlet, the names its two caption lines
// then show, and the waiter who serves it there.
struct TOrderTableSwitch {
    qint64 TableID = 0;
    QString SectionName;
    QString TableName;
    QString WaiterName;
};

// How an order is settled.
enum class TOrderClosureKind {
    ockSingle,  // one payment covers the order
    ockSplit,   // several payments
    ockCompany, // a delivery-company order, against the company's receivables account
    ockPrePaid  // payments recorded before already cover the order; no new payment
};

// One new payment of a settlement.
struct TOrderClosurePayment {
    QString PayOption; // payment method name
    QString AccountName;
    qint64 AccountID = 0;
    TMoney Amount;
};

// What the cashier settles, filled from the payment dialogs.
struct TOrderClosureInput {
    TOrderClosureKind Kind = TOrderClosureKind::ockSingle;
    TMoney ExpectedTotal;  // the amount the cashier was shown: Value_Net plus tips
    TMoney CustomerCash;   // single settlement only
    TMoney CustomerChange; // single settlement only
    // single: one; split: the rows added in the split dialog; company and prepaid: ignored
    QList<TOrderClosurePayment> Payments;
};

// What a close hands back on "OK".
struct TOrderClosureInfo {
    qint64 MasterID = 0;
    int OrderSequence = 0;
    TMoney Discount;
    QString DiscountRemarks;
    QDateTime EventTime; // the terminal's clock when the close was prepared
};
