// The order summary panel: an order's number, its details that fold away, its amounts and the total with tips.
#pragma once

#include <QFrame>
#include <QHash>
#include <QVariant>
#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;

// Shows one order row of OrdersMasterView: "Order No.", "Sequence", the details ("Status" ... "Registered Tip";
// "Persons" for dine-in, "Driver" for direct delivery, "Customer" and "Mobile" for delivery companies) and
// "Total Including Tips". A tap on "VAT" or "Extra Fees" shows the breakdown through the dialog factory; where the
// panel is given an action for the fees of an "Open" order, a tap on "Extra Fees" of such an order runs it instead.
class TOrderSummaryPanel : public QFrame
{
    Q_OBJECT
public:
    using TValue = std::function<QVariant(const QString &column)>;

    explicit TOrderSummaryPanel(QWidget *parent = nullptr);

    // The order's values by column; `shown` false empties the panel.
    void setOrder(const TValue &value, bool shown);

    // What a tap on "Extra Fees" does while the shown order is "Open" (none: it shows the breakdown as for any order).
    void setOpenOrderFeesAction(std::function<void()> action) { m_openOrderFees = std::move(action); }

    // Shows / hides the details ("Show / Hide Order Details").
    void ToggleSummaryDetails();
    void setDetailsVisible(bool visible);
    bool detailsVisible() const;

    QLabel *detailValue(const QString &caption) const { return m_values.value(caption); }
    QLabel *detailCaption(const QString &caption) const { return m_captions.value(caption); }

    QLabel *lbl_OrderNo = nullptr;
    QLabel *lbl_Sequence = nullptr;
    QLabel *lbl_TotalWithTips = nullptr;
    QPushButton *btn_ToggleDetails = nullptr;
    QFrame *pnl_Details = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addDetailRow(QGridLayout *grid, int row, int column, const QString &caption);

    QHash<QString, QLabel *> m_values;
    QHash<QString, QLabel *> m_captions;
    TValue m_value;
    bool m_shown = false;
    std::function<void()> m_openOrderFees;
};
