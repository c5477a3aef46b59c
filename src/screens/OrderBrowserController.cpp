/*
 * Implements the shared order browser and its four screens. The base class holds one order list,
 * the index of the current order, and that order's lines. Each screen supplies only readOrders,
 * and force close also supplies readLines. Refresh reads the list, keeps the previously current
 * Master_ID current if it is still listed, loads its lines, and emits ordersReset and then
 * currentOrderChanged. The commands act on currentMasterId, report failures through tell instead
 * of throwing, and, for reopen and force close, call Refresh afterwards.
 */
#include "screens/OrderBrowserController.h"

#include "core/TerminalConstants.h"
#include "login/ApprovalReasons.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"

#include <QPointer>

namespace {

using P = TDatabaseParameter;

const QString LineBreak = QStringLiteral("\n");

// Settled and not force-closed.
const QString SettledWhere =
    QStringLiteral(" And Financial_Status in (%1) And Order_PayOption != %2")
        .arg(SqlLiteral::text(TFinancialStatus::Closed), SqlLiteral::text(TPayOption::ForcedClosed));

} // namespace

// ---------------------------------------------------------------------------------------------------
// The list

TOrderBrowserController::TOrderBrowserController(const TTerminalScope &scope, TControllerPorts ports, QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports))
{}

// Refresh's error text goes to tell, and the return value says whether there was none.
bool TOrderBrowserController::ApplyFilters()
{
    const QString error = Refresh();
    if (!error.isEmpty())
        tell(error);
    return error.isEmpty();
}

QString TOrderBrowserController::Refresh()
{
    // The current Master_ID is taken before the list is replaced, so the same order can be found
    // again by its id even if its row has moved.
    const qint64 previous = currentMasterId();
    QString error;
    // A failed read leaves an empty list rather than the old one, so no rows from before the error
    // stay on screen.
    try {
        m_orders = readOrders();
    } catch (const EDatabaseError &e) {
        m_orders = TCapturedRecordset();
        error = e.message();
    }
    // The current row defaults to row 0, or -1 when the list is empty, and the loop moves it to
    // the earlier order's row if that order is still listed. For example, if order 42 is now at
    // row 3, m_current becomes 3; if 42 is gone, it stays 0.
    m_current = m_orders.rowCount() > 0 ? 0 : -1;
    for (int row = 0; previous != 0 && row < m_orders.rowCount(); ++row) {
        if (m_orders.value(row, QStringLiteral("Master_ID")).toLongLong() == previous)
            m_current = row;
    }
    // ordersReset goes out before the lines are read, so views rebuild the list first. A lines
    // error is kept only when the list read did not fail, so the first error is the one returned.
    Q_EMIT ordersReset();
    try {
        loadLines();
    } catch (const EDatabaseError &e) {
        if (error.isEmpty())
            error = e.message();
    }
    Q_EMIT currentOrderChanged();
    return error;
}

qint64 TOrderBrowserController::currentMasterId() const
{
    return hasCurrentOrder() ? m_orders.value(m_current, QStringLiteral("Master_ID")).toLongLong() : 0;
}

QVariant TOrderBrowserController::currentOrderValue(const QString &column) const
{
    return hasCurrentOrder() ? m_orders.value(m_current, column) : QVariant();
}

void TOrderBrowserController::SetCurrentOrderRow(int row)
{
    // Rows out of range, and the row that is already current, are ignored: nothing is reloaded and
    // no signal is sent.
    if (row < 0 || row >= m_orders.rowCount() || row == m_current)
        return;
    m_current = row;
    // A lines error is told, but currentOrderChanged still fires; loadLines has already left
    // m_lines empty.
    try {
        loadLines();
    } catch (const EDatabaseError &e) {
        tell(e.message());
    }
    Q_EMIT currentOrderChanged();
}

void TOrderBrowserController::MoveByWheel(int delta)
{
    if (!hasCurrentOrder())
        return;
    // A negative delta asks for the next row and any other value for the previous one, and
    // SetCurrentOrderRow drops the move at either end. For example, at row 0 a delta of 120 asks
    // for row -1, and nothing happens.
    SetCurrentOrderRow(delta < 0 ? m_current + 1 : m_current - 1);
}

TCapturedRecordset TOrderBrowserController::readLines(qint64 MasterID)
{
    return OrderSearch::DisplayLines(m_scope.Connection, m_scope.Tenant, MasterID);
}

void TOrderBrowserController::loadLines()
{
    // m_lines is cleared first, so a failed read or a missing current order leaves no lines from
    // an earlier order.
    m_lines = TCapturedRecordset();
    if (hasCurrentOrder())
        m_lines = readLines(currentMasterId());
}

QList<TOrderSearchCondition> TOrderBrowserController::filterConditions() const
{
    // The kind condition is always included; the phrase condition is added only when
    // OrderSearch::Condition returns a non-empty one.
    QList<TOrderSearchCondition> conditions = {OrderSearch::KindCondition(OrderSearch::KindOfEntry(KindEntry))};
    const TOrderSearchCondition search = OrderSearch::Condition(OrderSearch::FieldOfEntry(SearchEntry), SearchPhrase);
    if (!search.isEmpty())
        conditions << search;
    return conditions;
}

// ---------------------------------------------------------------------------------------------------
// Reprint

TRePrintReceipetController::TRePrintReceipetController(const TTerminalScope &scope, TControllerPorts ports,
                                                       TPrintReceipt printReceipt,
                                                       TPrintAccountantCopy printAccountantCopy,
                                                       TNotificationClock clock, QObject *parent)
    : TOrderBrowserController(scope, std::move(ports), parent), m_printReceipt(std::move(printReceipt)),
      m_printAccountantCopy(std::move(printAccountantCopy)), m_clock(std::move(clock))
{
    // WorkingDate is set once here and bound by readOrders, so changing it before ApplyFilters
    // lists another date.
    WorkingDate = scope.WorkingDate().date();
    // A missing printer is replaced by a function that always fails with a message, so the
    // commands never call an empty std::function.
    if (!m_printReceipt) {
        m_printReceipt = [](qint64, TReceiptPaperSize, TReceiptPurpose, const TPaperNotice &) {
            return TReceiptResult::Error(QStringLiteral("The receipt printing module is not available."));
        };
    }
    if (!m_printAccountantCopy)
        m_printAccountantCopy = [](qint64, bool, const TPaperNotice &) {
            return TReceiptResult::Error(QStringLiteral("The accountant-copy module is not available."));
        };
}

TCapturedRecordset TRePrintReceipetController::readOrders()
{
    // Lists the settled, not force-closed orders of WorkingDate that also match the filters, with
    // the highest Order_Seq first.
    return OrderSearch::Orders(m_scope.Connection, m_scope.Tenant,
                               SettledWhere + QStringLiteral(" And Working_Date = :Working_Date"),
                               {P::Date(QStringLiteral("Working_Date"), WorkingDate)}, filterConditions(),
                               QStringLiteral("Order By Order_Seq DESC"));
}

QString TRePrintReceipetController::RePrintingText() const
{
    // Uses the current order's Order_Seq and the logged-in waiter's name, stamped through the
    // injected clock. With no current order, the sequence becomes empty text.
    return TNotificationText(m_scope.Report_Header, m_clock)
        .line(QStringLiteral("Receipt for Order No. ") + currentOrderValue(QStringLiteral("Order_Seq")).toString() +
              QStringLiteral(" was re-printed by ") + m_scope.LoggedIn_Waiter_Name + u'.')
        .text();
}

bool TRePrintReceipetController::reprint(TReceiptPaperSize paper)
{
    if (!hasCurrentOrder())
        return false;
    // The order and its notice are taken before printing, which may show a dialog of its own.
    const qint64 masterId = currentMasterId();
    const QString notice = RePrintingText();
    // The receipt is printed with rpReprint and an empty notice. On failure the description is
    // told and no notification is sent.
    const TReceiptResult result = m_printReceipt(masterId, paper, rpReprint, {});
    if (!result.isOk()) {
        tell(result.Desc);
        return false;
    }
    // The notice built before printing is sent only after the print reports success.
    m_ports.sendNotification(notice, QStringLiteral("RePrinting"));
    return true;
}

bool TRePrintReceipetController::PrintAccountantCopy()
{
    // The order shown, not the last one tapped: a wheel turn or a new search may have moved away from it.
    const TReceiptResult result = m_printAccountantCopy(
        currentMasterId(), false, {QStringLiteral("Accountant-copy printing failed."), QString()});
    // A failure shows a fixed heading, then the printer's own description on a new line.
    if (!result.isOk()) {
        tell(QStringLiteral("Accountant-copy printing failed.") + LineBreak + result.Desc);
        return false;
    }
    // "OK" with a text of its own printed nothing (the copies are switched off); say so rather than stay silent.
    if (result.Desc != TReceiptResult::Ok().Desc) {
        tell(result.Desc, TMessageKind::Information);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Reopen

TReOpenOrderController::TReOpenOrderController(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                               TControllerPorts ports, QObject *parent)
    : TOrderBrowserController(scope, std::move(ports), parent), m_engine(engine)
{}

TCapturedRecordset TReOpenOrderController::readOrders()
{
    // Lists the working date's Closed and Check orders that were not force-closed and have
    // Order_Origin 1 or 2, together with the filters, with the highest Order_Seq first.
    return OrderSearch::Orders(m_scope.Connection, m_scope.Tenant,
                               QStringLiteral(" And Financial_Status in (%1) And Order_PayOption != %2 And "
                                              "Order_Origin in (1, 2) And Working_Date = :Working_Date")
                                   .arg(SqlLiteral::list({TFinancialStatus::Closed, TFinancialStatus::Check}),
                                        SqlLiteral::text(TPayOption::ForcedClosed)),
                               {P::Date(QStringLiteral("Working_Date"), m_scope.WorkingDate().date())},
                               filterConditions(), QStringLiteral("Order By Order_Seq DESC"));
}

void TReOpenOrderController::setReopenEnabled(bool enabled)
{
    // reopenEnabledChanged is emitted only when the value actually changes.
    if (m_reopenEnabled == enabled)
        return;
    m_reopenEnabled = enabled;
    Q_EMIT reopenEnabledChanged(enabled);
}

bool TReOpenOrderController::ReOpen()
{
    if (!hasCurrentOrder()) {
        tell(QStringLiteral("There are no orders to reopen!"));
        return false;
    }
    // The order shown when Re-Open was pressed: the list may be read again while the approval is asked for.
    const qint64 masterId = currentMasterId();
    // Approval is asked with the reopen reasons and the supervisor reopen role. A refusal returns
    // false without a message.
    const TApprovalAnswer approval = m_ports.approval(Approvals::ReOpenReasons, TRoleIds::Supervisor_ReOpenOrder);
    if (!approval.Approved)
        return false;
    const QString authorizedBy = approval.AuthorizedBy;
    // An empty reason is recorded as "Undefined".
    const QString reason = approval.Reason.isEmpty() ? QStringLiteral("Undefined") : approval.Reason;

    // Reopen stays disabled during the engine call, and each path after the call turns it back on,
    // including failure.
    setReopenEnabled(false);
    TOrderReopenInfo info;
    TOrderFunctionResult result;
    // Without an engine the result is a failure, so it takes the same message path as an engine
    // error.
    if (m_engine)
        result = m_engine->ReopenSettledOrder(masterId, authorizedBy, reason, info);
    else
        result = TOrderFunctionResult::Failure(QStringLiteral("Reopening failed.") + LineBreak +
                                               QStringLiteral("The order engine is not available."));
    if (!result.isOk()) {
        tell(result.Desc);
        setReopenEnabled(true);
        return false;
    }

    // The notice uses the order sequence and event time returned by the engine in info, not the
    // values from the list.
    const QString text = TNotificationText(m_scope.Report_Header)
                             .line(QStringLiteral("Order No. ") + QString::number(info.OrderSequence) +
                                   QStringLiteral(" was re-opened by ") + authorizedBy + u'.')
                             .after(QStringLiteral("Reason: ") + reason)
                             .textAt(info.EventTime);
    // The callback may run after this controller is destroyed; the QPointer turns it into a no-op
    // then.
    const QPointer<TReOpenOrderController> self(this);
    m_ports.sendNotification(text, QStringLiteral("ReOpening"), [self](const QString &code, const QString &desc) {
        if (self && code != QLatin1String("OK"))
            self->tell(QStringLiteral("The order was reopened, but notification preparation/dispatch failed. Do not "
                                      "reopen it again.") +
                       LineBreak + desc);
    });

    // A refresh error after a successful reopen is told together with a warning not to reopen the
    // order again. ReOpen still returns true, because the order was reopened.
    if (const QString error = Refresh(); !error.isEmpty())
        tell(QStringLiteral("The order was reopened, but refreshing the view failed. Do not reopen it again.") +
             LineBreak + error);
    setReopenEnabled(true);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Force close

TForceCloseOrderController::TForceCloseOrderController(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                                       TControllerPorts ports, QObject *parent)
    : TOrderBrowserController(scope, std::move(ports), parent), m_engine(engine)
{}

TCapturedRecordset TForceCloseOrderController::readOrders()
{
    // Lists every order whose status is not Closed; no date, kind or phrase condition is added.
    // The highest Order_Seq comes first.
    return OrderSearch::Orders(m_scope.Connection, m_scope.Tenant,
                               QStringLiteral(" And Financial_Status <> ") + SqlLiteral::text(TFinancialStatus::Closed),
                               {}, {}, QStringLiteral("Order By Order_Seq DESC"));
}

QString TForceCloseOrderController::ItemName(const QString &namePL, const QString &remarks,
                                             const QString &addOnsNamesPL)
{
    // For example, "Soup", "hot" and "#A##B#" give "Soup\nNotes: hot\nAdd-Ons:\nA\nB". Remarks
    // that are only whitespace are left out.
    QString text = namePL;
    if (!remarks.trimmed().isEmpty())
        text += QStringLiteral("\nNotes: ") + remarks;
    if (!addOnsNamesPL.trimmed().isEmpty()) {
        text += QStringLiteral("\nAdd-Ons:\n");
        for (const QString &name : addOnsNamesPL.split(u'#', Qt::SkipEmptyParts))
            text += name + u'\n';
        // This drops the newline after the last add-on. When every part between the '#' marks is
        // empty, it drops the one after "Add-Ons:".
        if (text.endsWith(u'\n'))
            text.chop(1);
    }
    return text;
}

TCapturedRecordset TForceCloseOrderController::readLines(qint64 MasterID)
{
    // Reads one row per detail line, without grouping, ordered by seat, sent flag, name and
    // Detail_ID.
    TSqlStatement statement(
        m_scope.Connection,
        TenantFilter::Sql(QStringLiteral("SELECT Detail_ID, Item_Name_PL, Remarks, AddOns_Names_PL, Item_Qty AS QTY, "
                                         "Item_TaxedPrice AS Taxed_Price FROM OrdersDetails WHERE {TENANT} AND "
                                         "Master_ID = :Master_ID ORDER BY Seat_No, isSent, Item_Name_PL, Detail_ID")),
        TenantFilter::Parameters(m_scope.Tenant, {P::LargeInt(QStringLiteral("Master_ID"), MasterID)}));
    statement.exec();
    const TCapturedRecordset raw = statement.capture();
    // The rows are rebuilt into three columns, so the composed Item_Name takes the place of the
    // raw name, remarks and add-on columns.
    TCapturedRecordset lines({QStringLiteral("Item_Name"), QStringLiteral("QTY"), QStringLiteral("Taxed_Price")},
                             {TSqlColumnKind::Text, TSqlColumnKind::Integer, TSqlColumnKind::Decimal});
    for (int row = 0; row < raw.rowCount(); ++row) {
        lines.appendRow({ItemName(raw.value(row, QStringLiteral("Item_Name_PL")).toString(),
                                  raw.value(row, QStringLiteral("Remarks")).toString(),
                                  raw.value(row, QStringLiteral("AddOns_Names_PL")).toString()),
                         raw.value(row, QStringLiteral("QTY")), raw.value(row, QStringLiteral("Taxed_Price"))});
    }
    return lines;
}

bool TForceCloseOrderController::ForceClose()
{
    if (!hasCurrentOrder()) {
        tell(QStringLiteral("Ther are no orders to close!"));
        return false;
    }
    // An order whose Order_ItemsQty in the list as last read is above 0 is refused before the
    // engine is asked.
    if (currentOrderValue(QStringLiteral("Order_ItemsQty")).toInt() > 0) {
        tell(QStringLiteral("Please void all items before closing!"));
        return false;
    }
    // The engine re-reads the order under a lock: lines added, a payment taken or a closing lock taken on another
    // terminal since the list was read refuse the close.
    const TOrderFunctionResult result =
        m_engine ? m_engine->ForceCloseOrder(currentMasterId())
                 : TOrderFunctionResult::Failure(QStringLiteral("The order engine is not available."));
    // An invalid result shows the engine's own text, and any other failure is wrapped in the
    // generic retry message. The list is refreshed either way.
    if (result.isInvalid())
        tell(result.Desc);
    else if (!result.isOk())
        tell(QStringLiteral("Sometiong Went Wrong!\n\rPlease Retry or Call System Administrator\n\r\n\rError "
                            "Message:\n\r") +
             result.Desc);
    if (const QString error = Refresh(); !error.isEmpty())
        tell(error);
    return result.isOk();
}

// ---------------------------------------------------------------------------------------------------
// Customer history

TCustomerHistoryController::TCustomerHistoryController(const TTerminalScope &scope, TControllerPorts ports,
                                                       QObject *parent)
    : TOrderBrowserController(scope, std::move(ports), parent)
{}

bool TCustomerHistoryController::ApplyFilters()
{
    // With a blank phrase nothing is read, and the old list and summary stay.
    if (SearchPhrase.trimmed().isEmpty()) {
        tell(QStringLiteral("Please Enter Customer Mobile Number!"));
        return false;
    }
    // The summary is cleared before reading, so a failed list or summary leaves none. The summary
    // is read only when the list read succeeded.
    QString error = Refresh();
    m_summary = TCapturedRecordset();
    if (error.isEmpty()) {
        try {
            const TOrderSearchCondition mobile = OrderSearch::MobileCondition(SearchPhrase);
            // The aggregates use the same SettledWhere and mobile condition as readOrders.
            // COALESCE makes Orders_Total 0 when no order matches.
            TSqlStatement statement(
                m_scope.Connection,
                TenantFilter::Sql(
                    QStringLiteral("SELECT CAST(COUNT(*) AS INTEGER) AS Orders_Qty, "
                                   "CAST(COALESCE(SUM(Value_Net), 0) AS NUMERIC(18,3)) AS Orders_Total, "
                                   "MIN(Working_Date) AS Oldest_Order, MAX(Working_Date) AS Last_Order, "
                                   "MIN(Value_Net) AS Least_Order_Value, MAX(Value_Net) AS Max_Order_Value, "
                                   "CAST(AVG(Value_Net) AS NUMERIC(18,3)) AS Avg_Order_Value "
                                   "FROM OrdersMasterView WHERE {TENANT}") +
                    SettledWhere + mobile.Sql),
                TenantFilter::Parameters(m_scope.Tenant, mobile.Parameters));
            statement.exec();
            m_summary = statement.capture();
        } catch (const EDatabaseError &e) {
            error = e.message();
        }
    }
    // currentOrderChanged fires a second time, after the one from Refresh, so views pick up the
    // new summary, even after a failure.
    Q_EMIT currentOrderChanged();
    if (!error.isEmpty())
        tell(error);
    return error.isEmpty();
}

TCapturedRecordset TCustomerHistoryController::readOrders()
{
    // Only the mobile condition is applied, without the kind or field filters, and the highest
    // Master_ID comes first.
    return OrderSearch::Orders(m_scope.Connection, m_scope.Tenant, SettledWhere, {},
                               {OrderSearch::MobileCondition(SearchPhrase)}, QStringLiteral("Order By Master_ID DESC"));
}
