// Sending an order's new lines to the kitchen, and voiding lines.

#include "orders/KitchenChitRecord.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "orders/VoidHelper.h"

namespace {

using P = TDatabaseParameter;

// Each description is passed as the last argument of ExecuteOrderOperation, one for each kind of
// operation in this file.
const QString DescSending = QStringLiteral("Sending order to kitchen");
const QString DescVoidRequirements = QStringLiteral("Checking void requirements");
const QString DescVoiding = QStringLiteral("Voiding order items");

QString tenantSql(const char *sql)
{
    // Every statement built through here carries a {TENANT} marker, which
    // TSharedOrderFunctionsHelper::TenantSql is given to handle.
    return TSharedOrderFunctionsHelper::TenantSql(QString::fromUtf8(sql));
}

// The unprinted lines for this terminal's kitchen chit, one row per dish as the kitchen reads it.
// NULLS FIRST and the letter-case-blind names keep the order the chit has always had.
const char *const KitchenItemsSql =
    "SELECT t.Displayed_Name_PL, t.Displayed_Name_SL, t.Remarks, t.Category_ID, t.QTY, "
    "mc.Category_Name_PL, mc.Category_Name_SL "
    "FROM (SELECT Displayed_Name_PL, Displayed_Name_SL, Remarks, MAX(Category_ID) AS Category_ID, "
    "COALESCE(SUM(Item_QTY), 0) AS QTY FROM OrdersDetailsStationsView "
    "WHERE {TENANT} AND Master_ID=:Master_ID AND isPrinted=0 "
    "GROUP BY Displayed_Name_PL, Displayed_Name_SL, Remarks) t "
    "LEFT JOIN MenusCategories mc ON mc.Customer_ID=:Customer_ID AND mc.Restaurant_ID=:Restaurant_ID "
    "AND mc.Category_ID=t.Category_ID "
    "ORDER BY mc.Display_Order NULLS FIRST, lower(mc.Category_Name_PL) NULLS FIRST, lower(t.Displayed_Name_PL), "
    "lower(t.Displayed_Name_SL), lower(t.Remarks) NULLS FIRST";

// The chit of a send or a void, kept with it until the station's printer has taken it (KitchenChitRecord).
const char *const InsertChitSql =
    "INSERT INTO KitchenChits (Customer_ID, Restaurant_ID, Outlet_ID, Chit_ID, Master_ID, Chit_Kind, Station_Name, "
    "Printer_Name, First_Attempt, Chit_Data) VALUES (:Customer_ID, :Restaurant_ID, :Outlet_ID, :Chit_ID, :Master_ID, "
    ":Chit_Kind, :Station_Name, :Printer_Name, :First_Attempt, :Chit_Data)";

// Whether LockOrderItems will take the ids; it refuses them otherwise, after the order's own checks.
bool validItemIdentity(qint64 MasterID, qint64 DetailID, bool allItems)
{
    // With allItems the DetailID is ignored, which is why the void-all entry points pass 0. For
    // example, MasterID 5, DetailID 0 and allItems false gives false, so the callers queue no item
    // query and fall back to LockOrderItems after TakeEditableOrder.
    return MasterID > 0 && (allItems || DetailID > 0);
}

// A line printed here was sent as well; either way the kitchen has seen it.
bool reachedKitchen(const TCapturedRecordset &lines, int row)
{
    // Both flags are read as integers and any nonzero value counts, so a line with isSent 0 and
    // isPrinted 1 is treated as having reached the kitchen.
    return lines.value(row, QStringLiteral("isSent")).toLongLong() != 0 ||
           lines.value(row, QStringLiteral("isPrinted")).toLongLong() != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// SendToKitchen

TOrderFunctionResult TSharedOrderFunctionsHelper::RunSendToKitchen(const QSqlDatabase &connection,
                                                                   TTransactionOwner owner, qint64 MasterID,
                                                                   TOrderKitchenSendInfo &Info)
{
    // The caller's Info is cleared at once, so a failed send leaves it empty. The figures are
    // built in the local info and moved out only when the operation succeeds.
    Info = TOrderKitchenSendInfo();
    TOrderKitchenSendInfo info;
    const TOrderFunctionResult result = ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            const QString mode = m_operationContext.PrintingOptions;
            const bool printReceipt = mode == PrintingOption::ReceiptPrinter;
            // ReceiptPrinter captures the chit and marks lines printed. KitchenPrinters and
            // MixMode draw a queue id and add a ReadyToPrint row. KitchenTablets does neither, but
            // its lines are still marked sent.
            const bool queue = mode == PrintingOption::KitchenPrinters || mode == PrintingOption::MixMode;

            // Everything the send reads goes in one batch behind the order's lock: its lines, the clock, the
            // chit's header and dishes as they are before the send, the kitchen queue's id.
            const TEditableOrderQuery orderRow = QueueEditableOrder(MasterID);
            // FOR UPDATE locks every line of the order, sent or not, so the counts taken below
            // still hold when the UPDATEs run in the same transaction.
            TSqlStatement &lines =
                PrepareStatement(tenantSql("SELECT Detail_ID, isSent FROM OrdersDetails WHERE {TENANT} "
                                           "AND Master_ID=:Master_ID ORDER BY Detail_ID FOR UPDATE"),
                                 WithOrderParameters(MasterID))
                    .queue();
            TSqlStatement &clock = PrepareStatement(QStringLiteral("SELECT LOCALTIMESTAMP(3) AS Event_Time")).queue();
            // These stay null unless printReceipt, and they are dereferenced only under that same
            // test.
            TSqlStatement *header = nullptr;
            TSqlStatement *dishes = nullptr;
            if (printReceipt) {
                header = &PrepareStatement(
                              tenantSql("SELECT * FROM OrdersMasterView WHERE {TENANT} AND Master_ID=:Master_ID"),
                              WithOrderParameters(MasterID))
                              .queue();
                dishes = &PrepareStatement(tenantSql(KitchenItemsSql), WithOrderParameters(MasterID)).queue();
            }
            // The RTP_ID counter is queued only for the queueing modes, so the other modes consume
            // no queue number.
            TSqlStatement *queueDraw = queue ? &QueueOutletCounter(QStringLiteral("RTP_ID")) : nullptr;

            // The order row is taken only after every statement above is queued, so its checks
            // fail before the printing option or the lines are looked at.
            TakeEditableOrder(orderRow, TOrderKind::None, true, false);
            // An option nobody recognises would mark the lines sent while no kitchen ever hears of them.
            if (!printReceipt && !queue && mode != PrintingOption::KitchenTablets)
                throw EOrderValidation(QStringLiteral("The outlet's printing option \"%1\" is not recognised. Nothing "
                                                      "was sent to the kitchen; choose a printing option in the "
                                                      "outlet settings.")
                                           .arg(mode));

            // allCount becomes the expected row count of the isPrinted update, and unsentCount
            // that of the isSent update. With 5 lines, 2 of them already sent, allCount is 5 and
            // unsentCount is 3.
            int allCount = 0;
            int unsentCount = 0;
            while (lines.next()) {
                ++allCount;
                if (!lines.flag(QStringLiteral("isSent")))
                    ++unsentCount;
            }
            // An order with no lines, or with every line already sent, stops here, and nothing is
            // written.
            if (unsentCount == 0)
                throw EOrderValidation(QStringLiteral("Nothing To Send To Kitchen!"));

            // The clock query returns one row. Its timestamp becomes Sent_DateTime and, for
            // receipt printing, the chit's first attempt time.
            clock.next();
            info.EventTime = clock.dateTime(QStringLiteral("Event_Time"));
            if (printReceipt) {
                // An empty header means OrdersMasterView returned no row for this order.
                if (header->isEmpty())
                    throw EOrderError(QStringLiteral("The kitchen order header could not be captured."));
                info.MasterSnapshot = header->capture();
                // KitchenItemsSql keeps only lines with isPrinted=0, so the dishes snapshot must
                // come from the batch read, before the update further down marks every line
                // printed.
                info.ItemsSnapshot = dishes->capture();
            }
            if (queue) {
                // One queue id is drawn per send, and it goes into both the ReadyToPrint row and
                // info.QueueID.
                info.QueueID = TakeOutletCounter(*queueDraw, QStringLiteral("RTP_ID"));
                ExecuteSingleRow(
                    QStringLiteral(
                        "INSERT INTO ReadyToPrint (Customer_ID, Restaurant_ID, Outlet_ID, RTP_ID, Master_ID) "
                        "VALUES (:Customer_ID, :Restaurant_ID, :Outlet_ID, :RTP_ID, :Master_ID)"),
                    WithOrderParameters(MasterID, {P::LargeInt(QStringLiteral("RTP_ID"), info.QueueID)}),
                    QStringLiteral("The kitchen queue record could not be inserted."));
            }
            info.SentBy = m_operationContext.LoggedIn_Waiter_Name;
            // The isSent=0 filter must touch exactly the unsentCount rows counted under the lock.
            // Any other count makes ExecuteExpectedRows fail the operation.
            ExecuteExpectedRows(
                tenantSql("UPDATE OrdersDetails SET isSent=1, Sent_DateTime=:Event_Time, Sent_By=:Sent_By "
                          "WHERE {TENANT} AND Master_ID=:Master_ID AND isSent=0"),
                WithOrderParameters(
                    MasterID, {P::DateTime(QStringLiteral("Event_Time"), info.EventTime),
                               P::WideString(QStringLiteral("Sent_By"), info.SentBy, OrdersDetailsWidth::Sent_By)}),
                unsentCount);
            if (printReceipt) {
                // Every line is marked printed, including lines sent earlier, so the expected
                // count here is allCount rather than unsentCount.
                ExecuteExpectedRows(
                    tenantSql("UPDATE OrdersDetails SET isPrinted=1 WHERE {TENANT} AND Master_ID=:Master_ID"),
                    WithOrderParameters(MasterID), allCount);
            }

            info.MasterID = MasterID;
            info.SentCount = unsentCount;
            info.PrintingMode = mode;
            info.PrintReceipt = printReceipt;
            // The chit this terminal prints is written with the send, so that no stop of the terminal between
            // the commit and the printer can lose it.
            if (printReceipt) {
                info.ChitTime = info.EventTime;
                // The chit id is kept in info, so the caller can match the printed chit to its
                // KitchenChits row.
                info.ChitID = RecordChit(MasterID, KitchenChitRecord::KitchenKind, info.ChitTime,
                                         KitchenChitRecord::SendData(info));
            }
            result = TOrderFunctionResult::Success();
        },
        DescSending);
    // Only a successful result replaces the cleared Info, so a caller never sees a partial send.
    if (result.isOk())
        Info = std::move(info);
    return result;
}

TOrderFunctionResult TSharedOrderFunctionsHelper::SendToKitchen(qint64 MasterID, TOrderKitchenSendInfo &Info)
{
    // A default connection with toHelper leaves the transaction to the helper. The result then
    // goes through Announce together with the order id.
    return Announce(RunSendToKitchen(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, Info), {MasterID});
}

QString TSharedOrderFunctionsHelper::RecordChit(qint64 MasterID, const QString &kind, const QDateTime &firstAttempt,
                                                const QString &data)
{
    // Each chit gets a fresh id from KitchenChitRecord, and the same id is both stored and
    // returned.
    const QString id = KitchenChitRecord::NewChitID();
    // The station and printer names are cut with left() to their column widths before binding.
    // Chit_Data is bound as a memo and is not cut.
    ExecuteSingleRow(
        QString::fromUtf8(InsertChitSql),
        WithOrderParameters(
            MasterID, {P::WideString(QStringLiteral("Chit_ID"), id, KitchenChitRecord::ChitIDWidth),
                       P::WideString(QStringLiteral("Chit_Kind"), kind, KitchenChitRecord::ChitKindWidth),
                       P::WideString(QStringLiteral("Station_Name"),
                                     m_operationContext.Station_Name.left(KitchenChitRecord::StationNameWidth),
                                     KitchenChitRecord::StationNameWidth),
                       P::WideString(QStringLiteral("Printer_Name"),
                                     m_operationContext.ThisStationPrinter.left(KitchenChitRecord::PrinterNameWidth),
                                     KitchenChitRecord::PrinterNameWidth),
                       P::DateTime(QStringLiteral("First_Attempt"), firstAttempt),
                       P::WideMemo(QStringLiteral("Chit_Data"), data)}),
        QStringLiteral("The kitchen chit could not be recorded."));
    return id;
}

TOrderFunctionResult TSharedOrderFunctionsHelper::SendToKitchenInTransaction(const QSqlDatabase &Connection,
                                                                             qint64 MasterID,
                                                                             TOrderKitchenSendInfo &Info)
{
    // This variant runs on the caller's connection with toCaller and skips Announce, leaving the
    // transaction and any notice to the caller.
    return RunSendToKitchen(Connection, TTransactionOwner::toCaller, MasterID, Info);
}

// ---------------------------------------------------------------------------------------------------
// Voids

TOrderFunctionResult TSharedOrderFunctionsHelper::RunGetVoidRequirements(const QSqlDatabase &connection,
                                                                         TTransactionOwner owner, qint64 MasterID,
                                                                         qint64 DetailID, bool AllItems,
                                                                         bool &RequiresApproval)
{
    // RequiresApproval starts false, and sent collects whether any locked line reached the
    // kitchen.
    RequiresApproval = false;
    bool sent = false;
    const TOrderFunctionResult result = ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            // Only reads: they and the end of their transaction travel together. The locks serialise the
            // check with the writers of these rows; having written nothing, its COMMIT need not wait for the disk.
            const TEditableOrderQuery orderRow = QueueEditableOrder(MasterID);
            // With invalid ids nothing is queued, and the LockOrderItems call below is left to
            // refuse them after the order's checks.
            TSqlStatement *items = validItemIdentity(MasterID, DetailID, AllItems)
                                       ? &QueueOrderItems(AllItems, DetailID, MasterID)
                                       : nullptr;
            // A commit is queued only when the helper owns the transaction. With toCaller, the
            // caller's transaction stays open past this check.
            if (m_pipeline && owner == TTransactionOwner::toHelper)
                m_pipeline->queueCommit(false);
            TakeEditableOrder(orderRow, TOrderKind::None, true, false);
            const TCapturedRecordset lines =
                (items ? TakeOrderItems(*items) : LockOrderItems(AllItems, DetailID, MasterID)).capture();
            for (int row = 0; row < lines.rowCount(); ++row)
                sent = sent || reachedKitchen(lines, row);
            result = TOrderFunctionResult::Success();
        },
        DescVoidRequirements);
    // Approval is reported as required only on success and only if at least one line reached the
    // kitchen. A failure always leaves it false.
    RequiresApproval = result.isOk() && sent;
    return result;
}

TOrderFunctionResult TSharedOrderFunctionsHelper::GetVoidRequirements(qint64 MasterID, qint64 DetailID, bool AllItems,
                                                                      bool &RequiresApproval)
{
    return RunGetVoidRequirements(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, DetailID, AllItems,
                                  RequiresApproval);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::GetVoidRequirementsInTransaction(const QSqlDatabase &Connection,
                                                                                   qint64 MasterID, qint64 DetailID,
                                                                                   bool AllItems,
                                                                                   bool &RequiresApproval)
{
    return RunGetVoidRequirements(Connection, TTransactionOwner::toCaller, MasterID, DetailID, AllItems,
                                  RequiresApproval);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::RunVoidItems(const QSqlDatabase &connection, TTransactionOwner owner,
                                                               qint64 MasterID, qint64 DetailID, bool AllItems,
                                                               const QString &AuthorizedBy, const QString &Reason,
                                                               TOrderVoidInfo &Info)
{
    Info = TOrderVoidInfo();
    TOrderVoidInfo info;
    const TOrderFunctionResult result = ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            // One batch reads what the void needs behind the order's lock: the lines, the clock, the order's
            // sums, and for a single line the id of its void record when it reached the kitchen (drawn only
            // then, so that the record's numbers keep no gaps). The deletions, the records and the new totals
            // go with the COMMIT.
            const TEditableOrderQuery orderRow = QueueEditableOrder(MasterID);
            // The same id test as in the requirements check decides whether the items and the void
            // counter can be queued in the batch.
            const bool identity = validItemIdentity(MasterID, DetailID, AllItems);
            TSqlStatement *items = identity ? &QueueOrderItems(AllItems, DetailID, MasterID) : nullptr;
            TSqlStatement *voidDraw = nullptr;
            // Only a single-line void draws its AKV_ID here. An all-items void has voidDraw null
            // and writes each record through InsertVoid.
            if (identity && !AllItems) {
                // The EXISTS clause lets the counter rise only when the line was sent or printed.
                // For a line the kitchen never saw, the UPDATE returns no row and no number is
                // spent.
                voidDraw = &PrepareStatement(
                                tenantSql("UPDATE OutletsCounters SET Counter_Value=Counter_Value+1 WHERE {TENANT} "
                                          "AND Counter_Kind='AKV_ID' AND EXISTS (SELECT 1 FROM OrdersDetails od "
                                          "WHERE od.Customer_ID=:Customer_ID AND od.Restaurant_ID=:Restaurant_ID "
                                          "AND od.Outlet_ID=:Outlet_ID AND od.Master_ID=:Master_ID "
                                          "AND od.Detail_ID=:Detail_ID AND (od.isSent <> 0 OR od.isPrinted <> 0)) "
                                          "RETURNING Counter_Value"),
                                WithOrderParameters(MasterID, {P::LargeInt(QStringLiteral("Detail_ID"), DetailID)}))
                                .queue();
            }
            // The clock and the order sums are queued for every void, but the clock is taken only
            // when a kitchen line needs an audit row.
            TSqlStatement &clock = QueueEventTimeAndWorkingDate();
            TSqlStatement &totals = QueueOrderTotals(MasterID);

            const TEditableOrder order = TakeEditableOrder(orderRow, TOrderKind::None, true, false);
            const TCapturedRecordset lines =
                (items ? TakeOrderItems(*items) : LockOrderItems(AllItems, DetailID, MasterID)).capture();
            // sentLines runs parallel to the rows of lines, and entry i tells whether row i
            // reached the kitchen.
            QList<bool> sentLines;
            for (int row = 0; row < lines.rowCount(); ++row)
                sentLines << reachedKitchen(lines, row);
            info.AllItems = AllItems;
            // AffectedCount counts every line removed, whether or not the kitchen saw it.
            info.AffectedCount = lines.rowCount();
            info.HasKitchenItems = sentLines.contains(true);

            // Lines the kitchen never saw are removed without any authorizer or reason; the checks
            // below apply only when at least one line reached it.
            if (info.HasKitchenItems) {
                // The text is trimmed before this test, so an authorizer or reason made only of
                // spaces counts as missing.
                if (AuthorizedBy.trimmed().isEmpty() || Reason.trimmed().isEmpty())
                    throw EOrderValidation(QStringLiteral(
                        "Items were sent to the kitchen. Supervisor approval is required; retry the void."));
                // The lengths are checked untrimmed against the AfterKitchenVoids column widths,
                // before anything is written.
                if (AuthorizedBy.length() > AfterKitchenVoidsWidth::Void_By ||
                    Reason.length() > AfterKitchenVoidsWidth::Void_Reason)
                    throw EOrderValidation(
                        QStringLiteral("The authorizing user or reason exceeds its 255-character capacity."));
                // The loop below indexes info.Items with the same i as sentLines, so these items
                // follow the rows of lines in order.
                info.Items = CollectVoidItems(lines);

                const TEventTime time = TakeEventTimeAndWorkingDate(clock);
                info.Context.Customer_ID = m_tenant.CustomerId;
                info.Context.Restaurant_ID = m_tenant.RestaurantId;
                info.Context.Outlet_ID = m_tenant.OutletId;
                info.Context.Master_ID = MasterID;
                info.Context.Master_Seq = order.Sequence;
                info.Context.WorkingDate = time.WorkingDate;
                info.Context.VoidDateTime = time.EventTime;
                info.Context.RestaurantHeader = m_operationContext.Report_Header;
                info.Context.AuthorizedBy = AuthorizedBy;
                info.Context.Reason = Reason;
                // Every line that reached the kitchen leaves its audit row, whatever the printing option.
                for (int i = 0; i < info.Items.size(); ++i) {
                    if (!sentLines[i])
                        continue;
                    // Without a drawn counter (the all-items case), InsertVoid writes the record
                    // on the operation's connection.
                    if (!voidDraw) {
                        InsertVoid(m_operationConnection, info.Context, info.Items[i]);
                        continue;
                    }
                    EnsureVoidNameFits(info.Items[i].FullDisplayedName);
                    // The single-line UPDATE yields at most one row, and it is read once. No row
                    // means no AKV_ID counter matched for this outlet.
                    if (!voidDraw->next())
                        throw EOrderError(QStringLiteral("Void counter not found."));
                    info.Items[i].AKV_ID = voidDraw->largeInt(QStringLiteral("Counter_Value"));
                    ExecuteSingleRow(QString::fromUtf8(InsertVoidSql),
                                     VoidRecordParameters(info.Context, info.Items[i]),
                                     QStringLiteral("The void record could not be inserted."));
                }
            }

            // removed carries negative changes. Voiding two lines priced 3.500 and 1.250 gives a
            // Count of -2 and a TaxedValue of -4.750.
            TLinesChange removed;
            for (int row = 0; row < lines.rowCount(); ++row) {
                --removed.Count;
                removed.TaxedValue -= TMoney::fromVariant(lines.value(row, QStringLiteral("Item_TaxedPrice")));
            }
            // Each delete must remove exactly one row. A line already gone makes ExecuteSingleRow
            // fail the whole void.
            for (int row = 0; row < lines.rowCount(); ++row) {
                ExecuteSingleRow(
                    tenantSql("DELETE FROM OrdersDetails WHERE {TENANT} AND Master_ID=:Master_ID "
                              "AND Detail_ID=:Detail_ID"),
                    WithOrderParameters(MasterID,
                                        {P::LargeInt(QStringLiteral("Detail_ID"),
                                                     lines.value(row, QStringLiteral("Detail_ID")).toLongLong())}),
                    QStringLiteral("The item no longer belongs to this order."));
            }
            // An empty order keeps no discount.
            FinishOrderTotals(totals, AllItems ? TDiscountMode::dmReplace : TDiscountMode::dmPreserve, TMoney(),
                              QString(), MasterID, removed);
            // The void chit is written with the void, as a kitchen chit is with its send.
            if (info.HasKitchenItems) {
                // The void chit carries the same time as the void records and is written only when
                // a line reached the kitchen.
                info.ChitTime = info.Context.VoidDateTime;
                info.ChitID =
                    RecordChit(MasterID, KitchenChitRecord::VoidKind, info.ChitTime, KitchenChitRecord::VoidData(info));
            }
            result = TOrderFunctionResult::Success();
        },
        DescVoiding);
    if (result.isOk())
        Info = info;
    return result;
}

TOrderFunctionResult TSharedOrderFunctionsHelper::VoidItem(qint64 MasterID, qint64 DetailID,
                                                           const QString &AuthorizedBy, const QString &Reason,
                                                           TOrderVoidInfo &Info)
{
    // A single-line void passes AllItems false; the helper owns the transaction, and the result
    // goes through Announce.
    return Announce(RunVoidItems(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, DetailID, false, AuthorizedBy,
                                 Reason, Info),
                    {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::VoidItemInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                                        qint64 DetailID, const QString &AuthorizedBy,
                                                                        const QString &Reason, TOrderVoidInfo &Info)
{
    return RunVoidItems(Connection, TTransactionOwner::toCaller, MasterID, DetailID, false, AuthorizedBy, Reason, Info);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::VoidAllItems(qint64 MasterID, const QString &AuthorizedBy,
                                                               const QString &Reason, TOrderVoidInfo &Info)
{
    // A void of every line passes DetailID 0 with AllItems true, which validItemIdentity accepts
    // as long as MasterID is positive.
    return Announce(
        RunVoidItems(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, 0, true, AuthorizedBy, Reason, Info),
        {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::VoidAllItemsInTransaction(const QSqlDatabase &Connection,
                                                                            qint64 MasterID,
                                                                            const QString &AuthorizedBy,
                                                                            const QString &Reason, TOrderVoidInfo &Info)
{
    return RunVoidItems(Connection, TTransactionOwner::toCaller, MasterID, 0, true, AuthorizedBy, Reason, Info);
}
