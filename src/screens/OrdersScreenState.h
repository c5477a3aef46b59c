// The orders screen as its commands see it: the selection, the current order and its lines, the wait, the reloads.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class TCapturedRecordset;
struct TMenuItem;
struct TOrderItemAddInfo;

// What a command of the orders screen reads of its screen and asks of it. The screen's controller is the one
// implementation; a command holds nothing else of it, and never sets the selection itself: it names the order that
// stays selected once the screen has refreshed from the change notices of its engine call.
class TOrdersScreenState
{
public:
    // For BeginChange: the order the change notice names (a new order's id is known only once it is stored).
    static constexpr qint64 TheChangedOrder = -1;

    virtual ~TOrdersScreenState() = default;

    // The kind filter (0: all kinds), and the selected order with its kind (0: none).
    virtual int Selected_Order_Kind() const = 0;
    virtual qint64 SelectedOrder_ID() const = 0;
    virtual int SelectedOrder_Kind() const = 0;

    virtual bool hasCurrentOrder() const = 0;
    virtual QVariant currentOrderValue(const QString &column) const = 0;
    virtual bool IsLockedPaidCorvaneMenuOrder() const = 0;
    virtual bool linesOpen() const = 0;
    virtual const TCapturedRecordset &lines() const = 0;
    virtual const QList<TMenuItem> &items() const = 0;
    // The item as it is sold at this moment (its promotion judged anew).
    virtual TMenuItem ItemAtThisMoment(const TMenuItem &item) = 0;

    // A command's engine call is under way: the change notices it brings are gathered, and when it ends the screen
    // refreshes once from them with `select` selected (0: the first listed order; TheChangedOrder). EndChange
    // gives why that refresh failed, empty when it did not fail or nothing changed.
    virtual void BeginChange(qint64 select) = 0;
    virtual QString EndChange() = 0;
    // The next refresh's reads go with the COMMIT of the engine's next operation (see RefreshAfterNextOperation);
    // without `withLines` the lines are not among them.
    virtual void RefreshAfterNextOperation(qint64 selectId, bool withLines = true) = 0;
    // The lines an add handed back, placed by the next refresh among those shown instead of reading them all again
    // (nullptr: none; the caller keeps them alive until then).
    virtual void PlaceAddedLines(const TOrderItemAddInfo *added) = 0;

    // Reads the list again before a command looks at an order another till may have changed meanwhile.
    virtual void RefreshOrdersMaster() = 0;
    // The same, with the first listed order selected.
    virtual void RefreshFromFirstOrder() = 0;
    // Everything read again (categories, items, orders).
    virtual void InitScreen() = 0;

    // The wait overlay; a quick wait shows only once it has lasted long enough to be seen.
    virtual void ShowSandGlass(const QString &message, bool quick = false) = 0;
    virtual void HideSandGlass() = 0;
};
