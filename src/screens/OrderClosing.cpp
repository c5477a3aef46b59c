// "Close": settling the current order, from the closing lock to the post-close outputs.
#include "core/NotificationText.h"
#include "core/TerminalConstants.h"
#include "data/DataUtilsUnit.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "screens/OrderCommands.h"
#include "screens/OrdersManagementController.h"

#include <QScopeGuard>
#include <stdexcept>

namespace {

// Holds an order's closing lock for the length of one settlement: released with the order's previous status
// whenever the guard goes out of scope without a stored settlement (a cancelled dialog, a refused close, an
// exception), never after one.
class TClosingLockGuard
{
public:
    // Keeps the status the order had before AcquireClosingLock so the release can restore it;
    // holds the engine by reference, so the engine has to outlive the guard.
    TClosingLockGuard(TSharedOrderFunctionsHelper &engine, qint64 MasterID, QString PreviousStatus)
        : m_engine(engine), m_masterId(MasterID), m_previousStatus(std::move(PreviousStatus))
    {}
    // Copies are deleted because each copy's destructor would release the same lock again.
    TClosingLockGuard(const TClosingLockGuard &) = delete;
    TClosingLockGuard &operator=(const TClosingLockGuard &) = delete;
    // Runs on every exit from runClose once the lock is taken, including early returns and stack
    // unwinding, and releases only when settlementStored was never called.
    ~TClosingLockGuard()
    {
        if (!m_stored)
            m_engine.ReleaseClosingLock(m_masterId, m_previousStatus); // its answer changes nothing here
    }
    // Called by SubmitOrderClosure only after CloseOrder reports success; from then on the
    // destructor releases nothing.
    void settlementStored() { m_stored = true; }
    bool isStored() const { return m_stored; }

private:
    TSharedOrderFunctionsHelper &m_engine;
    qint64 m_masterId;
    QString m_previousStatus;
    bool m_stored = false;
};

// Trims surrounding whitespace and ignores case, so " fully paid " matches "Fully Paid"; the
// literal is read as Latin-1.
bool sameText(const QString &a, const char *b)
{
    return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// What one settlement gathers on its way.
struct TOrderCommands::TClosure {
    qint64 MasterID = 0;
    int OrderKind = 0;
    TMoney ValueWithTips;
    // Set by runClose from the order kind and payment status; it decides which of Single and Split
    // is filled and how SubmitOrderClosure builds the engine input.
    TOrderClosureKind Kind = TOrderClosureKind::ockSingle;
    std::optional<TSinglePaymentChoice> Single;
    std::optional<TSplitPaymentChoice> Split;
    TClosingLockGuard *Lock = nullptr;
    // The close went out and the database never confirmed it: the settlement may or may not be stored.
    bool OutcomeUnknown = false;
    // From the engine once the settlement is stored.
    int OrderSequence = 0;
    TMoney Discount;
    QString DiscountRemarks;
};

// Reads the selected id before refreshing the master list and stops unless that same order is
// still current afterwards, so a settlement never targets an order that left the list or lost the
// selection. It then validates, locks, lets the dialogs choose how to pay, submits and finishes,
// and returns true exactly when the settlement was stored.
bool TOrderCommands::runClose()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    m_screen.RefreshOrdersMaster();
    if (masterId <= 0 || !m_screen.hasCurrentOrder() || m_screen.SelectedOrder_ID() != masterId) {
        tell(QStringLiteral("There Are No Orders To Close!"));
        return false;
    }
    TSharedOrderFunctionsHelper &engine = *m_engine;
    // An exception thrown here, before any lock, reaches Execute and is told with the row's
    // "Settlement failed." prefix.
    TOrderFunctionResult result =
        engineCall([&](TSharedOrderFunctionsHelper &e) { return e.ValidateOrderCanClose(masterId); }, masterId);
    if (!result.isOk()) {
        tell(result.Desc);
        return false;
    }
    QString previousStatus;
    // AcquireClosingLock writes the order's status before the lock into previousStatus, which the
    // guard hands back on release.
    result = engineCall([&](TSharedOrderFunctionsHelper &e) { return e.AcquireClosingLock(masterId, previousStatus); },
                        masterId);
    if (!result.isOk()) {
        tell(result.Desc);
        // A refused lock leaves nothing to release; the list is read again from its first order so
        // the cashier sees the orders as they now stand.
        m_screen.RefreshFromFirstOrder();
        return false;
    }
    // From here on every return, including each cancelled dialog below, releases the lock through
    // this guard's destructor.
    TClosingLockGuard lock(engine, masterId, previousStatus);

    TClosure closure;
    closure.MasterID = masterId;
    closure.OrderKind = m_screen.SelectedOrder_Kind();
    closure.ValueWithTips = TMoney::fromVariant(orderValue(QStringLiteral("Value_With_Tips")));
    closure.Lock = &lock;
    const TMoney tips = TMoney::fromVariant(orderValue(QStringLiteral("Order_Tips")));
    const QString payments = orderValue(QStringLiteral("Payments_Status")).toString();

    // Delivery-company orders always settle as ockCompany, whatever their payment status; the
    // status texts are compared only for the other kinds.
    if (closure.OrderKind == TOrderKind::DeliveryCompany) {
        closure.Kind = TOrderClosureKind::ockCompany;
    } else if (sameText(payments, "Fully Paid") || sameText(payments, "Over Paid")) {
        if (!m_ports.ask(QStringLiteral("This order is already fully paid. Close order and free table?")))
            return false;
        closure.Kind = TOrderClosureKind::ockPrePaid;
    } else if (sameText(payments, "Partially Paid")) {
        // A partly paid order passes its own id so the split dialog lists the earlier payments;
        // the unpaid split path below passes 0, which lists none.
        closure.Split =
            m_dialogs.splitPayment ? m_dialogs.splitPayment({masterId, closure.ValueWithTips, tips}) : std::nullopt;
        if (!closure.Split)
            return false;
        closure.Kind = TOrderClosureKind::ockSplit;
    } else {
        const std::optional<TPaymentTypeChoice> type = m_dialogs.paymentType ? m_dialogs.paymentType() : std::nullopt;
        if (!type)
            return false;
        if (*type == TPaymentTypeChoice::Single) {
            closure.Single =
                m_dialogs.closeSingle ? m_dialogs.closeSingle({closure.ValueWithTips, tips}) : std::nullopt;
            if (!closure.Single)
                return false;
            closure.Kind = TOrderClosureKind::ockSingle;
        } else {
            closure.Split =
                m_dialogs.splitPayment ? m_dialogs.splitPayment({0, closure.ValueWithTips, tips}) : std::nullopt;
            if (!closure.Split)
                return false;
            closure.Kind = TOrderClosureKind::ockSplit;
        }
    }

    bool waitShown = false;
    // std::exchange resets the flag as it reads it, so HideSandGlass runs at most once whether the
    // wait is hidden before finishing or in the catch.
    auto hideWait = [&] {
        if (std::exchange(waitShown, false))
            m_screen.HideSandGlass();
    };
    try {
        m_screen.ShowSandGlass(Wait());
        waitShown = true;
        // Throws when the engine refuses, after marking OutcomeUnknown if the engine could not
        // tell whether the close was stored.
        SubmitOrderClosure(closure);
        hideWait(); // the post-close dialog must not sit under the wait
        FinishOrderClosure(closure);
        // The settlement's change notice has refreshed the list, the first order selected.
        refreshed(QStringLiteral("The order was settled, but updating the view failed. Do not settle the order "
                                 "again."));
        if (m_settings.writeWelcome)
            m_settings.writeWelcome();
    } catch (const std::exception &e) {
        hideWait();
        // With the outcome unknown the guard is not marked stored and releases the lock as the
        // function returns; the cashier is asked to refresh before any second try.
        if (closure.OutcomeUnknown) {
            tell(SettlementUnknownText() + QString::fromUtf8(e.what()));
            return false;
        }
        // isStored separates a failure after CloseOrder succeeded, which must not be repeated,
        // from one before anything was stored.
        tell((lock.isStored() ? QStringLiteral("The order was settled, but updating the view or finishing output "
                                               "failed. Do not settle the order again.\n")
                              : QStringLiteral("Settlement failed.\n")) +
             QString::fromUtf8(e.what()));
    }
    return lock.isStored();
}

const QString &TOrderCommands::SettlementUnknownText()
{
    static const QString text = QStringLiteral("The database did not confirm the settlement: it may or may not be "
                                               "stored. Refresh the orders once the database answers, and settle the "
                                               "order again only if it is still listed.\n");
    return text;
}

const QString &TOrderCommands::Wait()
{
    static const QString text = QStringLiteral("Loading, Please Wait");
    return text;
}

// Turns the closure into the engine's input: a single payment becomes one row covering the whole
// total, a split sends only the rows added in the dialog, and company and pre-paid closures send
// no payments. Example: 45.00 paid with 50.00 cash and 5.00 change gives ExpectedTotal 45.00, one
// row of 45.00, cash 50.00 and change 5.00.
void TOrderCommands::SubmitOrderClosure(TClosure &closure)
{
    TOrderClosureInput input;
    input.Kind = closure.Kind;
    switch (closure.Kind) {
    case TOrderClosureKind::ockSingle:
        input.ExpectedTotal = closure.Single->Total;
        input.CustomerCash = closure.Single->CustomerCash;
        input.CustomerChange = closure.Single->CustomerChange;
        input.Payments.append(
            {closure.Single->PayOption, closure.Single->AccountName, closure.Single->AccountID, input.ExpectedTotal});
        break;
    case TOrderClosureKind::ockSplit:
        input.ExpectedTotal = closure.Split->Total;
        input.Payments = closure.Split->NewPayments;
        break;
    case TOrderClosureKind::ockCompany:
    case TOrderClosureKind::ockPrePaid:
        input.ExpectedTotal = closure.ValueWithTips;
        break;
    }
    TOrderClosureInfo info;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) { return engine.CloseOrder(closure.MasterID, input, info); }, 0);
    if (!result.isOk()) {
        // Recorded before throwing, so runClose's catch can tell an uncertain outcome from a plain
        // refusal.
        closure.OutcomeUnknown = result.isOutcomeUncertain();
        throw std::runtime_error(result.Desc.toStdString());
    }
    // Marked as soon as CloseOrder reports success; the figures copied below feed the discount
    // notice in FinishOrderClosure.
    closure.Lock->settlementStored();
    closure.OrderSequence = info.OrderSequence;
    closure.Discount = info.Discount;
    closure.DiscountRemarks = info.DiscountRemarks;
}

// Sends the discount notice only when accountant copies are on and the stored settlement carries a
// discount above zero, then runs the post-close outputs. A failing notice is told and caught here,
// so it never stops the outputs.
void TOrderCommands::FinishOrderClosure(TClosure &closure)
{
    if (m_settings.PrintAccountantCopy && closure.Discount > TMoney()) {
        try {
            const QString remarks = PrepareForJson(closure.DiscountRemarks);
            const QString header = m_scope.Report_Header;
            const QString user = m_scope.LoggedIn_Waiter_Name;
            const QDateTime moment = now();
            const QString order =
                QString::number(closure.MasterID) + QStringLiteral(", Seq. ") + QString::number(closure.OrderSequence);
            QString text;
            // Split settlements get a single-line text; every other kind uses the header, line and
            // remarks layout of TNotificationText.
            if (closure.Kind == TOrderClosureKind::ockSplit) {
                // The one-line form the back office has always received after a split settlement.
                text = header + QStringLiteral(" - Order No. ") + order + QStringLiteral(" was discounted by ") + user +
                       QStringLiteral(" nn ") + TNotificationText::DateText(moment) + QLatin1Char(' ') +
                       TNotificationText::TimeText(moment) + QStringLiteral(" with the following remarks: ") + remarks;
            } else {
                text = TNotificationText(header)
                           .line(QStringLiteral("Order No. ") + order + QStringLiteral(" was discounted by ") + user +
                                 QStringLiteral("."))
                           .after(QStringLiteral("Remarks: ") + remarks)
                           .textAt(moment);
            }
            notify(text, QStringLiteral("AppliedDiscount"));
        } catch (const std::exception &e) {
            tell(QStringLiteral("The order was settled, but its discount notification failed.\n") +
                 QString::fromUtf8(e.what()));
        }
    }
    if (m_dialogs.postCloseOutputs) {
        const QString warning = m_dialogs.postCloseOutputs(closure.OrderKind, closure.MasterID);
        if (!warning.isEmpty())
            tell(warning);
    }
}
