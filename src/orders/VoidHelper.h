// The void helper: the after-kitchen void records, the voided items' names and the void texts.
#pragma once

#include "core/SqlStatement.h"
#include "orders/OrderOperationRecords.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// Voided lines: their audit rows, and the texts of the void chit and of the managers' notification.
// Texts break lines with "\n".

// Writes the AfterKitchenVoids row of `item` inside the transaction already open on `connection`,
// drawing its AKV_ID from the outlet's counter; stores the id in the item and returns it.
qint64 InsertVoid(const QSqlDatabase &connection, const TVoidContext &context, TVoidItem &item);
// The statement that writes a void record, and its values for the item (its AKV_ID already drawn).
extern const char *const InsertVoidSql;
TDatabaseParameters VoidRecordParameters(const TVoidContext &context, const TVoidItem &item);

// The voided lines of a captured OrdersDetails result (the columns of a line plus Item_Price as "Price").
QList<TVoidItem> CollectVoidItems(const TCapturedRecordset &lines);
TVoidItem ReadVoidItem(const TCapturedRecordset &lines, int row);

// The trimmed name with each non-empty add-on ("#"-separated list) on a line of its own.
QString AppendAddOnLines(const QString &name, const QString &addOns);
// The primary-language block, a blank line, then the second-language block.
QString BuildBilingualItemName(const QString &namePL, const QString &addOnsPL, const QString &nameSL,
                               const QString &addOnsSL);
// Raises when the name does not fit the audit row's 1024 characters.
void EnsureVoidNameFits(const QString &fullDisplayedName);

// The "Mem_Items" text of the void chit.
QString BuildVoidItemsText(const QList<TVoidItem> &items);
// The text of the "Voiding" manager notification.
QString BuildVoidNotificationText(const TVoidContext &context, const QList<TVoidItem> &items, bool allItems);

// The named objects of a loaded void chit template, as the report renderer exposes them.
class TVoidReportTemplate
{
public:
    enum class TObjectKind { Missing, MemoView, Other };
    virtual ~TVoidReportTemplate() = default;
    virtual TObjectKind objectKind(const QString &name) const = 0;
    virtual void setMemoText(const QString &name, const QString &text) = 0;
    virtual void setObjectVisible(const QString &name, bool visible) = 0;
};

// Fills the void chit's memos and shows the heading of a single-line or whole-order void. Raises
// EOrderError when the template lacks one of them.
void FillVoidReport(TVoidReportTemplate &report, const TVoidContext &context, const QList<TVoidItem> &items,
                    bool allItems);
