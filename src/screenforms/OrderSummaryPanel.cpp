/*
 * Builds and fills the order summary frame: a head row with the order number, sequence and fold
 * button, a grid of caption and value label pairs, and a row with the total including tips. The
 * constructor creates every label once and files each detail pair in m_captions and m_values under
 * its caption text, the key that setOrder, the event filter and detailValue all look up. setOrder
 * keeps the value accessor and the shown flag, rewrites every text, shows only the rows of the
 * order's kind and sets the VAT and fees hints. The event filter, installed on the VAT and Extra
 * Fees labels, reads the kept accessor again when one of them is tapped.
 */
#include "screenforms/OrderSummaryPanel.h"

#include "controls/DialogFactory.h"
#include "core/FormatSettingsUnit.h"
#include "core/Money.h"
#include "core/TerminalConstants.h"
#include "orders/OrderTotalsDisplay.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every amount in the right column except the tip is formatted here, through the shared format
// settings.
QString money(const QVariant &value)
{
    return FormatSettings::FormatMoney(TMoney::fromVariant(value));
}

} // namespace

TOrderSummaryPanel::TOrderSummaryPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("panel"));
    auto *summary = new QVBoxLayout(this);
    summary->setContentsMargins(12, 6, 12, 6);
    summary->setSpacing(4);
    auto *head = new QHBoxLayout;
    // Adds a caption and an empty value label to the head row and writes the new value label back
    // through the reference, which is how lbl_OrderNo and lbl_Sequence are set by the two calls
    // below; the 16-pixel spacing keeps one pair apart from the next.
    auto headPair = [this, head](const QString &caption, QLabel *&value, const QString &name) {
        auto *label = new QLabel(caption, this);
        label->setProperty("role", QStringLiteral("caption"));
        value = new QLabel(this);
        value->setObjectName(name);
        value->setProperty("role", QStringLiteral("title"));
        head->addWidget(label);
        head->addWidget(value);
        head->addSpacing(16);
    };
    headPair(QStringLiteral("Order No."), lbl_OrderNo, QStringLiteral("lbl_OrderNo"));
    headPair(QStringLiteral("Sequence"), lbl_Sequence, QStringLiteral("lbl_Sequence"));
    head->addStretch(1);
    btn_ToggleDetails =
        OrdersScreenStyle::button(QStringLiteral("▲"), "command", QStringLiteral("btn_ToggleDetails"), this);
    btn_ToggleDetails->setToolTip(QStringLiteral("Show / Hide Order Details"));
    btn_ToggleDetails->setFixedSize(OrdersScreenStyle::TouchTarget, OrdersScreenStyle::TouchTarget);
    connect(btn_ToggleDetails, &QPushButton::clicked, this, &TOrderSummaryPanel::ToggleSummaryDetails);
    head->addWidget(btn_ToggleDetails);
    summary->addLayout(head);

    pnl_Details = new QFrame(this);
    pnl_Details->setObjectName(QStringLiteral("pnl_Details"));
    auto *details = new QGridLayout(pnl_Details);
    details->setContentsMargins(0, 4, 0, 4);
    details->setHorizontalSpacing(10);
    details->setVerticalSpacing(2);
    // These captions are both the shown text and the hash keys: setOrder and eventFilter look them
    // up by the same literals, so a caption renamed here must be renamed there too, or detailValue
    // returns a null pointer for it.
    const QStringList leftColumn = {QStringLiteral("Status"),   QStringLiteral("Opened"),  QStringLiteral("Waiter"),
                                    QStringLiteral("Cashier"),  QStringLiteral("Persons"), QStringLiteral("Driver"),
                                    QStringLiteral("Customer"), QStringLiteral("Mobile")};
    const QStringList rightColumn = {QStringLiteral("Order Value"),   QStringLiteral("Delivery Charge"),
                                     QStringLiteral("Discount"),      QStringLiteral("Extra Fees"),
                                     QStringLiteral("Net"),           QStringLiteral("VAT"),
                                     QStringLiteral("Registered Tip")};
    // Pair i goes in row i, the left ones in grid columns 0 and 1 and the right ones in columns 2
    // and 3; the left list has eight rows and the right seven, so "Mobile" in row 7 has nothing
    // beside it.
    for (int i = 0; i < leftColumn.size(); ++i)
        addDetailRow(details, i, 0, leftColumn[i]);
    for (int i = 0; i < rightColumn.size(); ++i)
        addDetailRow(details, i, 2, rightColumn[i]);
    // Only the value columns stretch, so captions keep their natural width, and the 110-pixel
    // minimum of column 2 makes the right-hand captions start at a steady place.
    details->setColumnStretch(1, 1);
    details->setColumnStretch(3, 1);
    details->setColumnMinimumWidth(2, 110);
    // Both labels of each pair get the filter, so a tap on either the caption or the amount opens
    // the breakdown.
    for (const QString &caption : {QStringLiteral("VAT"), QStringLiteral("Extra Fees")}) {
        detailCaption(caption)->installEventFilter(this);
        detailValue(caption)->installEventFilter(this);
    }
    summary->addWidget(pnl_Details);

    auto *totalRow = new QHBoxLayout;
    auto *totalCaption = new QLabel(QStringLiteral("Total Including Tips"), this);
    totalCaption->setProperty("role", QStringLiteral("caption"));
    lbl_TotalWithTips = new QLabel(this);
    lbl_TotalWithTips->setObjectName(QStringLiteral("lbl_TotalWithTips"));
    lbl_TotalWithTips->setProperty("role", QStringLiteral("total"));
    lbl_TotalWithTips->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    totalRow->addWidget(totalCaption);
    totalRow->addStretch(1);
    totalRow->addWidget(lbl_TotalWithTips);
    summary->addLayout(totalRow);
}

void TOrderSummaryPanel::addDetailRow(QGridLayout *grid, int row, int column, const QString &caption)
{
    auto *label = new QLabel(caption, grid->parentWidget());
    label->setProperty("role", QStringLiteral("caption"));
    auto *value = new QLabel(grid->parentWidget());
    value->setProperty("role", QStringLiteral("value"));
    // The value's object name drops spaces and dots from the caption, e.g. "Delivery Charge" gives
    // "lbl_DeliveryCharge"; the removal works on a copy, so the hashes below still get the caption
    // as written.
    value->setObjectName(QStringLiteral("lbl_") + QString(caption).remove(u' ').remove(u'.'));
    value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    grid->addWidget(label, row, column);
    grid->addWidget(value, row, column + 1);
    m_captions.insert(caption, label);
    m_values.insert(caption, value);
}

void TOrderSummaryPanel::setOrder(const TValue &value, bool shown)
{
    m_value = value;
    // False when the caller says so or when the accessor is empty, so v never calls an empty
    // std::function.
    m_shown = shown && value;
    // While nothing is shown, v gives a null QVariant, so the conversions below yield zero, empty
    // strings or invalid dates.
    auto v = [this](const QString &column) { return m_shown ? m_value(column) : QVariant(); };
    const int kind = v(QStringLiteral("Order_Kind")).toInt();
    lbl_OrderNo->setText(m_shown ? v(QStringLiteral("Master_ID")).toString() : QString());
    lbl_Sequence->setText(m_shown ? v(QStringLiteral("Order_Seq")).toString() : QString());
    // set blanks the text itself rather than relying on v, because some texts are built from the
    // value, such as "Unassigned" or a formatted amount, and would not be empty otherwise.
    auto set = [this](const QString &caption, const QString &text) {
        detailValue(caption)->setText(m_shown ? text : QString());
    };
    set(QStringLiteral("Status"), v(QStringLiteral("Financial_Status")).toString());
    set(QStringLiteral("Opened"),
        v(QStringLiteral("Open_DateTime")).toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm")));
    set(QStringLiteral("Waiter"), v(QStringLiteral("Waiter_Name")).toString());
    set(QStringLiteral("Cashier"), v(QStringLiteral("Cashier_Name")).toString());
    set(QStringLiteral("Persons"), v(QStringLiteral("Order_Covers")).toString());
    // A blank or whitespace-only driver name shows as "Unassigned".
    const QString driver = v(QStringLiteral("Driver_Name")).toString().trimmed();
    set(QStringLiteral("Driver"), driver.isEmpty() ? QStringLiteral("Unassigned") : driver);
    set(QStringLiteral("Customer"), v(QStringLiteral("DC_Customer_Name")).toString());
    set(QStringLiteral("Mobile"), v(QStringLiteral("DC_Customer_Mobile")).toString());
    set(QStringLiteral("Order Value"), money(v(QStringLiteral("Value_Grand"))));
    set(QStringLiteral("Delivery Charge"), money(v(QStringLiteral("Delivery_Charges"))));
    set(QStringLiteral("Discount"), money(v(QStringLiteral("Discount"))));
    set(QStringLiteral("Extra Fees"), money(v(QStringLiteral("Value_ExtraFees"))));
    set(QStringLiteral("Net"), money(v(QStringLiteral("Value_Net"))));
    set(QStringLiteral("VAT"), money(v(QStringLiteral("Tax_VAT"))));
    set(QStringLiteral("Registered Tip"),
        FormatMoneyMask(TMoney::fromVariant(v(QStringLiteral("Order_Tips"))), u"#,##0.00#"));
    // The total follows the same rule as set: it is empty while nothing is shown, whatever money()
    // would make of a null value.
    lbl_TotalWithTips->setText(m_shown ? money(v(QStringLiteral("Value_With_Tips"))) : QString());

    // Each kind-only row shows or hides both of its labels: dine-in shows "Persons" and hides
    // "Driver", "Customer" and "Mobile"; a kind matching none of the three hides all four.
    const bool company = kind == TOrderKind::DeliveryCompany;
    for (const auto &[caption, visible] :
         {std::pair{QStringLiteral("Persons"), kind == TOrderKind::DineIn},
          std::pair{QStringLiteral("Driver"), kind == TOrderKind::DirectDelivery},
          std::pair{QStringLiteral("Customer"), company}, std::pair{QStringLiteral("Mobile"), company}}) {
        detailCaption(caption)->setVisible(visible);
        detailValue(caption)->setVisible(visible);
    }
    // The hints become tooltips, and an empty hint gives an arrow cursor so the label does not
    // look tappable; the tap itself does not depend on the hint, since the filter checks only
    // m_shown.
    const TTotalsPanelHints hints = TotalsPanelHints(
        v(QStringLiteral("Tax_Summary_Json")).toString(), TMoney::fromVariant(v(QStringLiteral("Tax_VAT"))),
        v(QStringLiteral("Extra_Fees_Json")).toString(), TMoney::fromVariant(v(QStringLiteral("Value_ExtraFees"))),
        m_shown);
    for (const auto &[caption, hint] : {std::pair{QStringLiteral("Extra Fees"), hints.ExtraFeesHint},
                                        std::pair{QStringLiteral("VAT"), hints.VATHint}}) {
        for (QLabel *label : {detailCaption(caption), detailValue(caption)}) {
            label->setToolTip(hint);
            label->setCursor(hint.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        }
    }
}

void TOrderSummaryPanel::setDetailsVisible(bool visible)
{
    pnl_Details->setVisible(visible);
    btn_ToggleDetails->setText(visible ? QStringLiteral("▲") : QStringLiteral("▼"));
}

// isHidden reads the panel's own flag, so the answer is right even while the summary or the dialog
// is not on screen, as when the form folds the details before it is shown.
bool TOrderSummaryPanel::detailsVisible() const
{
    return !pnl_Details->isHidden();
}

void TOrderSummaryPanel::ToggleSummaryDetails()
{
    setDetailsVisible(!detailsVisible());
}

bool TOrderSummaryPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only a release while an order is shown is taken; every other event, and any tap on the
    // emptied panel, goes on to QFrame.
    if (event->type() == QEvent::MouseButtonRelease && m_shown) {
        if (watched == detailCaption(QStringLiteral("VAT")) || watched == detailValue(QStringLiteral("VAT"))) {
            Dialogs().message(this, ShowVATBreakdown(m_value(QStringLiteral("Tax_Summary_Json")).toString(),
                                                     TMoney::fromVariant(m_value(QStringLiteral("Tax_VAT")))));
            return true;
        }
        if (watched == detailCaption(QStringLiteral("Extra Fees")) ||
            watched == detailValue(QStringLiteral("Extra Fees"))) {
            // With an action given and the order's trimmed Financial_Status equal to
            // TFinancialStatus::Open, the tap runs the action; with no action, or any other
            // status, it falls through to the breakdown.
            if (m_openOrderFees &&
                m_value(QStringLiteral("Financial_Status")).toString().trimmed() == TFinancialStatus::Open) {
                m_openOrderFees();
                return true;
            }
            Dialogs().message(this,
                              ShowExtraFeesBreakdown(m_value(QStringLiteral("Extra_Fees_Json")).toString(),
                                                     TMoney::fromVariant(m_value(QStringLiteral("Value_ExtraFees")))));
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
