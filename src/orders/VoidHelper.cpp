/*
 * Turns captured order lines into void items, writes each one's AfterKitchenVoids audit row, and
 * builds the texts of the void chit and of the managers' notification. CollectVoidItems reads the
 * items, and BuildBilingualItemName joins each name with its add-ons into the FullDisplayedName
 * that every later step uses. InsertVoid needs a transaction already open on the connection: it
 * checks the name's length, draws the next AKV_ID from the outlet's counter row, stores it in the
 * item and inserts the row. FillVoidReport and BuildVoidNotificationText only format values they
 * are given; FillVoidReport throws EOrderError as soon as the template lacks one of its objects.
 */
#include "orders/VoidHelper.h"

#include "orders/OrderExceptions.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"

namespace {

using P = TDatabaseParameter;

const QString LineBreak = QStringLiteral("\n");
const QString VoidTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The three tenant keys, shared by the counter draw and the audit insert so both address the same
// outlet.
TDatabaseParameters tenantParameters(const TVoidContext &context)
{
    return {P::LargeInt(QStringLiteral("Customer_ID"), context.Customer_ID),
            P::LargeInt(QStringLiteral("Restaurant_ID"), context.Restaurant_ID),
            P::LargeInt(QStringLiteral("Outlet_ID"), context.Outlet_ID)};
}

// Throws when the object is Missing and also when it exists but is Other, so a label of the same
// name is refused rather than written to.
void SetVoidMemo(TVoidReportTemplate &report, const QString &name, const QString &text)
{
    if (report.objectKind(name) != TVoidReportTemplate::TObjectKind::MemoView)
        throw EOrderError(QStringLiteral("Void report is missing %1.").arg(name));
    report.setMemoText(name, text);
}

} // namespace

// isNoted is written as 0 in the SQL itself, so it is not bound. Every other column takes the
// parameter of the same name from VoidRecordParameters.
const char *const InsertVoidSql =
    "INSERT INTO AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID, Void_WorkingDate, "
    "Void_DateTime, Void_By, Void_Reason, Master_Seq, Master_ID, Item_ID, Item_Name, Item_Price, "
    "isPrinted, isServed, withRemarks, Remarks, isNoted) VALUES (:Customer_ID, :Restaurant_ID, "
    ":Outlet_ID, :AKV_ID, :Void_WorkingDate, :Void_DateTime, :Void_By, :Void_Reason, :Master_Seq, "
    ":Master_ID, :Item_ID, :Item_Name, :Item_Price, :isPrinted, :isServed, :withRemarks, :Remarks, "
    "0)";

// The item's AKV_ID must already be set, which InsertVoid does just before calling this. The text
// widths come from AfterKitchenVoidsWidth.
TDatabaseParameters VoidRecordParameters(const TVoidContext &context, const TVoidItem &item)
{
    TDatabaseParameters parameters = tenantParameters(context);
    // A null Remarks is bound as a typed NULL of the memo type; a non-null but empty string is
    // bound as an empty memo instead.
    parameters << P::LargeInt(QStringLiteral("AKV_ID"), item.AKV_ID)
               << P::DateTime(QStringLiteral("Void_WorkingDate"), context.WorkingDate)
               << P::DateTime(QStringLiteral("Void_DateTime"), context.VoidDateTime)
               << P::WideString(QStringLiteral("Void_By"), context.AuthorizedBy, AfterKitchenVoidsWidth::Void_By)
               << P::WideString(QStringLiteral("Void_Reason"), context.Reason, AfterKitchenVoidsWidth::Void_Reason)
               << P::Integer(QStringLiteral("Master_Seq"), context.Master_Seq)
               << P::LargeInt(QStringLiteral("Master_ID"), context.Master_ID)
               << P::LargeInt(QStringLiteral("Item_ID"), item.Item_ID)
               << P::WideString(QStringLiteral("Item_Name"), item.FullDisplayedName, AfterKitchenVoidsWidth::Item_Name)
               << P::Money(QStringLiteral("Item_Price"), item.Price, 18, 3)
               << P::Flag(QStringLiteral("isPrinted"), item.IsPrinted)
               << P::Flag(QStringLiteral("isServed"), item.IsServed)
               << P::Flag(QStringLiteral("withRemarks"), item.WithRemarks)
               << (item.Remarks.isNull() ? P::Null(QStringLiteral("Remarks"), TFieldType::ftWideMemo)
                                         : P::WideMemo(QStringLiteral("Remarks"), item.Remarks));
    return parameters;
}

qint64 InsertVoid(const QSqlDatabase &connection, const TVoidContext &context, TVoidItem &item)
{
    // Checked before the counter is drawn, so a name that is too long fails without using up an
    // AKV_ID.
    EnsureVoidNameFits(item.FullDisplayedName);
    if (DbTransactionState(connection) != TDbTransactionState::Active)
        throw EOrderError(QStringLiteral("InsertVoid requires the caller transaction."));

    // Drawn and written back in one statement, under the counter row's lock until the commit.
    qint64 akvId = 0;
    {
        TSqlStatement draw(connection,
                           QStringLiteral("UPDATE OutletsCounters SET Counter_Value=Counter_Value+1 "
                                          "WHERE Customer_ID=:Customer_ID AND Restaurant_ID=:Restaurant_ID "
                                          "AND Outlet_ID=:Outlet_ID AND Counter_Kind='AKV_ID' RETURNING Counter_Value"),
                           tenantParameters(context));
        // The increment and the RETURNING read are one statement, so two stations voiding in the
        // same outlet cannot draw the same value while the row lock is held.
        draw.exec();
        // No row means the outlet has no 'AKV_ID' counter, and nothing has been inserted yet.
        if (!draw.next())
            throw EOrderError(QStringLiteral("Void counter not found."));
        akvId = draw.largeInt(QStringLiteral("Counter_Value"));
    }
    // Set before the insert, so if the insert throws the item still holds the id that was drawn.
    item.AKV_ID = akvId;
    TSqlStatement insert(connection, QString::fromUtf8(InsertVoidSql), VoidRecordParameters(context, item));
    if (insert.exec().numRowsAffected() != 1)
        throw EOrderError(QStringLiteral("The void record could not be inserted."));
    return akvId;
}

TVoidItem ReadVoidItem(const TCapturedRecordset &lines, int row)
{
    // Flags are read as integers, and any non-zero value counts as true.
    auto flag = [&](const char *column) { return lines.value(row, QString::fromLatin1(column)).toLongLong() != 0; };
    auto text = [&](const char *column) { return lines.value(row, QString::fromLatin1(column)).toString(); };
    TVoidItem item;
    item.Detail_ID = lines.value(row, QStringLiteral("Detail_ID")).toLongLong();
    item.Item_ID = lines.value(row, QStringLiteral("Item_ID")).toLongLong();
    item.NamePL = text("Item_Name_PL");
    item.NameSL = text("Item_Name_SL");
    // Built from both languages' names and add-on lists, for example "Burger\nCheese" and "برجر"
    // giving "Burger\nCheese\n\nبرجر".
    item.FullDisplayedName =
        BuildBilingualItemName(item.NamePL, text("AddOns_Names_PL"), item.NameSL, text("AddOns_Names_SL"));
    item.Remarks = text("Remarks");
    // The captured result must carry the price under the alias "Price".
    item.Price = TMoney::fromVariant(lines.value(row, QStringLiteral("Price")));
    item.IsPrinted = flag("isPrinted");
    item.IsServed = flag("isServed");
    item.WithRemarks = flag("withRemarks");
    return item;
}

// One item per captured row, in row order. An empty result gives an empty list.
QList<TVoidItem> CollectVoidItems(const TCapturedRecordset &lines)
{
    QList<TVoidItem> items;
    for (int row = 0; row < lines.rowCount(); ++row)
        items << ReadVoidItem(lines, row);
    return items;
}

// Example: name " Burger " and add-ons "Cheese# #Onion\n" give "Burger\nCheese\nOnion". With an
// empty name, the first add-on starts the text with no leading break.
QString AppendAddOnLines(const QString &name, const QString &addOns)
{
    QString text = name.trimmed();
    QString lines = addOns;
    // Turning '#' into line breaks lets both '#' and '\n' separate add-ons. Blank pieces are then
    // skipped.
    lines.replace(u'#', LineBreak);
    for (const QString &line : lines.split(LineBreak)) {
        const QString addOn = line.trimmed();
        if (addOn.isEmpty())
            continue;
        if (!text.isEmpty())
            text += LineBreak;
        text += addOn;
    }
    return text;
}

QString BuildBilingualItemName(const QString &namePL, const QString &addOnsPL, const QString &nameSL,
                               const QString &addOnsSL)
{
    QString text = AppendAddOnLines(namePL, addOnsPL);
    const QString second = AppendAddOnLines(nameSL, addOnsSL);
    // The blank line is added only when both blocks are non-empty, so a single-language item has
    // no stray break.
    if (!second.isEmpty()) {
        if (!text.isEmpty())
            text += LineBreak + LineBreak;
        text += second;
    }
    return text;
}

void EnsureVoidNameFits(const QString &fullDisplayedName)
{
    if (fullDisplayedName.length() > AfterKitchenVoidsWidth::Item_Name)
        throw EOrderError(QStringLiteral(
            "The bilingual void item name and add-ons exceed 1024 characters. Nothing has been voided."));
}

// Items after the first are preceded by a blank line and a rule of 24 dashes. Remarks count only
// when something remains after trimming, but they are printed as stored.
QString BuildVoidItemsText(const QList<TVoidItem> &items)
{
    QString text;
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += LineBreak + LineBreak + QString(24, u'-') + LineBreak;
        text += QStringLiteral("1 x ") + items[i].FullDisplayedName;
        if (!items[i].Remarks.trimmed().isEmpty())
            text += LineBreak + QStringLiteral("Remarks | ملاحظات:") + LineBreak + items[i].Remarks;
    }
    return text;
}

// The header line is left out when it is blank. An all-items void shows the item count; a single
// void shows the first item's names, each only if it is non-blank.
QString BuildVoidNotificationText(const TVoidContext &context, const QList<TVoidItem> &items, bool allItems)
{
    QStringList lines;
    if (const QString header = context.RestaurantHeader.trimmed(); !header.isEmpty())
        lines << header;
    lines << (allItems ? QStringLiteral("ALL ITEMS VOIDED | إلغاء جميع الأصناف")
                       : QStringLiteral("ITEM VOIDED | إلغاء صنف"));
    lines << QStringLiteral("Order | الطلب: ") + QString::number(context.Master_Seq);
    if (allItems) {
        lines << QStringLiteral("Items | الأصناف: ") + QString::number(items.size());
    } else if (!items.isEmpty()) {
        if (const QString name = items.first().NamePL.trimmed(); !name.isEmpty())
            lines << name;
        if (const QString name = items.first().NameSL.trimmed(); !name.isEmpty())
            lines << name;
    }
    lines << QStringLiteral("Reason | السبب: ") + context.Reason;
    lines << QStringLiteral("Authorized by | اعتماد: ") + context.AuthorizedBy;
    lines << QStringLiteral("Void time | وقت الإلغاء: ") + context.VoidDateTime.toString(VoidTimeFormat);
    return lines.join(LineBreak);
}

void FillVoidReport(TVoidReportTemplate &report, const TVoidContext &context, const QList<TVoidItem> &items,
                    bool allItems)
{
    // The memos are filled in this order, so a template missing a later memo is already partly
    // filled when the exception is thrown.
    SetVoidMemo(report, QStringLiteral("Mem_RestaurantHeader"), context.RestaurantHeader);
    SetVoidMemo(report, QStringLiteral("Mem_OrderSequence"), QString::number(context.Master_Seq));
    SetVoidMemo(report, QStringLiteral("Mem_OrderReference"), QString::number(context.Master_ID));
    SetVoidMemo(report, QStringLiteral("Mem_AffectedCount"), QString::number(items.size()));
    SetVoidMemo(report, QStringLiteral("Mem_Items"), BuildVoidItemsText(items));
    SetVoidMemo(report, QStringLiteral("Mem_Reason"), context.Reason);
    SetVoidMemo(report, QStringLiteral("Mem_AuthorizedBy"), context.AuthorizedBy);
    SetVoidMemo(report, QStringLiteral("Mem_VoidDateTime"), context.VoidDateTime.toString(VoidTimeFormat));
    const QString single = QStringLiteral("Title_Single");
    const QString all = QStringLiteral("Title_All");
    // Only a Missing heading is refused; unlike the memos, a heading may be of any object kind.
    if (report.objectKind(single) == TVoidReportTemplate::TObjectKind::Missing ||
        report.objectKind(all) == TVoidReportTemplate::TObjectKind::Missing)
        throw EOrderError(QStringLiteral("The Mix void template is missing its action headings."));
    // Exactly one heading is shown: the single one when allItems is false, the all one when it is
    // true.
    report.setObjectVisible(single, !allItems);
    report.setObjectVisible(all, allItems);
}
