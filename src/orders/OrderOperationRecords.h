// The records of the order operations: what opening, adding, sending and voiding take and give.
#pragma once

#include "core/Money.h"
#include "core/SqlStatement.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Records the order engine's operations take and return. Out records are reset by the operation and
// filled only when it answers "OK".

// ---------------------------------------------------------------------------------------------------
// Opening, items, voids, kitchen

// What the caller gathered for a new order; each kind reads only its own fields.
struct TOrderOpenInput {
    int OrderKind = 0; // a TOrderKind
    int PersonsCount = 0;
    qint64 TableID = 0;
    qint64 AddressID = 0;
    qint64 CompanyID = 0;
    QString TableSectionName;
    QString TableName;
    QString CustomerName;
    QString CustomerMobile;
    QString CompanyName;
    QString CompanyOrderReference;
    TMoney DeliveryCharges; // direct delivery only; never negative
};

struct TOrderOpenInfo {
    qint64 MasterID = 0;
    int OrderSequence = 0;
    int OrderKind = 0;
    QDateTime WorkingDate;
    QDateTime EventTime; // the database server's clock at opening
    QString WaiterName;
};

// The most units one add takes (each unit is a line of its own).
constexpr int MaxItemQuantity = 999;

// One menu item as the add-item dialog confirmed it; every amount is for one unit.
struct TOrderItemInput {
    qint64 ItemID = 0;
    qint64 CategoryID = 0;
    qint64 RecipeID = 0;
    qint64 RawItemID = 0;
    qint64 RevenueAccount = 0;
    qint64 ExpensesAccount = 0;
    QString CategoryKind;
    QString NamePL;
    QString NameSL;
    QString CostPolicy;
    bool RecipeIDIsNull = false;
    bool RawItemIDIsNull = false;
    bool CostPolicyIsNull = false;
    bool DineInOnly = false;
    bool ActivePromotion = false;
    bool Complimentary = false;
    bool Custody = false;
    int Quantity = 0;
    int SeatNumber = 0; // 0 = no seat
    TMoney DisplayedPrice;
    TMoney SelectedPrice; // differs from DisplayedPrice for an open price
    TMoney BasePrice;
    TMoney PromotionPrice;
    TPercentage SelectiveTaxPercentage;
    TMoney UnitCost;
    TMoney AddOnsPrice;
    QString AddOnsIDs;     // "," separated
    QString AddOnsPrices;  // "," separated, the price of each id of AddOnsIDs; together they make AddOnsPrice
    QString AddOnsNamesPL; // "#" separated
    QString AddOnsNamesSL;
    QString Remarks;
};

// An order's lines as the database held them at one moment: how many there were and the sum of their row versions
// (OrderLinesOrder::rowVersion; a row's changes with every write), so that a screen that listed them can tell
// whether anyone has changed them since without reading them again.
struct TOrderLinesStamp {
    int Count = -1; // -1: not known
    qint64 Version = 0;
    bool isKnown() const { return Count >= 0; }
    friend bool operator==(const TOrderLinesStamp &, const TOrderLinesStamp &) = default;
};

struct TOrderItemAddInfo {
    qint64 MasterID = 0;
    int OrderSequence = 0;
    int Quantity = 0;
    QList<qint64> DetailIDs; // one per inserted row, in insertion order
    QDateTime WorkingDate;
    QDateTime EventTime;
    QString AddedBy;
    // What the add wrote, handed back by the writes themselves: every column of the new lines (in the order of
    // DetailIDs) with Row_Version (their version) and Line_Position (how many of the order's lines came before
    // the first of them, in OrderLinesOrder, before the add); and the order's row with its new totals.
    TCapturedRecordset Lines;
    TCapturedRecordset Order;
    // The order's lines when the add began, read under the order's lock: Line_Position counts among these.
    TOrderLinesStamp LinesBefore;
};

struct TOrderCompanyDetails {
    qint64 CompanyID = 0;
    QString CompanyName;
    QString OrderReference;
    QString CustomerName;
    QString CustomerMobile;
};

// Who voided what, when: the heading of a void chit and of the managers' notification.
struct TVoidContext {
    qint64 Customer_ID = 0;
    qint64 Restaurant_ID = 0;
    qint64 Outlet_ID = 0;
    qint64 Master_ID = 0;
    int Master_Seq = 0;
    QDateTime WorkingDate;
    QDateTime VoidDateTime;
    QString RestaurantHeader;
    QString AuthorizedBy;
    QString Reason;
};

// One voided line.
struct TVoidItem {
    qint64 AKV_ID = 0; // its audit row, 0 when none was written
    qint64 Detail_ID = 0;
    qint64 Item_ID = 0;
    QString NamePL;
    QString NameSL;
    QString FullDisplayedName; // both languages with the add-ons, one per line
    QString Remarks;
    TMoney Price;
    bool IsPrinted = false;
    bool IsServed = false;
    bool WithRemarks = false;
};

struct TOrderVoidInfo {
    TVoidContext Context;   // only with HasKitchenItems
    QList<TVoidItem> Items; // every voided line in Detail_ID order; only with HasKitchenItems
    int AffectedCount = 0;
    bool HasKitchenItems = false; // a voided line had been sent to the kitchen
    bool AllItems = false;
    // With HasKitchenItems: the void chit's record, written with the void (KitchenChits), which the terminal prints
    // once the void is committed; empty when no chit is due.
    QString ChitID;
    QDateTime ChitTime; // the time the chit shows (the void's), whenever it is printed
};

// The outlet's printing options as POSGeneralSettings stores them (the tablet spelling included).
namespace PrintingOption {
inline const QString ReceiptPrinter = QStringLiteral("Receipt Printer");
inline const QString KitchenPrinters = QStringLiteral("Kitchen Printers");
inline const QString MixMode = QStringLiteral("Mix Mode (Kitchen Printers and Tablets)");
inline const QString KitchenTablets = QStringLiteral("Kichen Tablets or KDS");
} // namespace PrintingOption

struct TOrderKitchenSendInfo {
    qint64 MasterID = 0;
    qint64 QueueID = 0; // RTP_ID of the queued ReadyToPrint row, 0 when none
    int SentCount = 0;
    QDateTime EventTime;
    QString SentBy;
    QString PrintingMode;
    bool PrintReceipt = false; // "Receipt Printer": this terminal prints the kitchen chit
    // With PrintReceipt: the order's OrdersMasterView row, and its lines not yet printed grouped by
    // Displayed_Name_PL, Displayed_Name_SL and Remarks (Category_ID, QTY, Category_Name_PL/_SL).
    std::optional<TCapturedRecordset> MasterSnapshot;
    std::optional<TCapturedRecordset> ItemsSnapshot;
    // With PrintReceipt: the kitchen chit's record, written with the send (KitchenChits), which the terminal prints
    // once the send is committed; empty when no chit is due.
    QString ChitID;
    QDateTime ChitTime; // the time the chit shows (the send's), whenever it is printed
};
