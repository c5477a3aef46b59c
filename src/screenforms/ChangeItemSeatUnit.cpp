/*
 * Builds the seat dialog: a combo box holding a "no seat" entry then seats 1 to MaxSeat, with
 * Cancel wired to reject and Confirm wired to accept.
 */
#include "screenforms/ChangeItemSeatUnit.h"

#include "screenforms/OrdersScreenStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TChangeItemSeatForm::TChangeItemSeatForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TChangeItemSeatForm"));
    setWindowTitle(QStringLiteral("Change Item Seat"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(12);
    auto *label = new QLabel(QStringLiteral("Seat Number:"), this);
    label->setProperty("role", QStringLiteral("title"));
    root->addWidget(label);
    cb_SeatNumber = new QComboBox(this);
    cb_SeatNumber->setObjectName(QStringLiteral("cb_SeatNumber"));
    cb_SeatNumber->setMinimumSize(360, OrdersScreenStyle::TouchTarget);
    cb_SeatNumber->setMaxVisibleItems(10);
    cb_SeatNumber->addItem(QStringLiteral("No Need For Seat Number"));
    for (int seat = 1; seat <= MaxSeat; ++seat)
        cb_SeatNumber->addItem(QStringLiteral("Seat %1").arg(seat, 2, 10, QLatin1Char('0')));
    root->addWidget(cb_SeatNumber);
    root->addStretch(1);
    auto *commands = new QHBoxLayout;
    btn_Cancel = OrdersScreenStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Confirm = OrdersScreenStyle::button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel->setMinimumWidth(140);
    btn_Confirm->setMinimumWidth(140);
    commands->addStretch(1);
    commands->addWidget(btn_Cancel);
    commands->addWidget(btn_Confirm);
    root->addLayout(commands);
    OrdersScreenStyle::apply(this);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Confirm, &QPushButton::clicked, this, &QDialog::accept);
}

int TChangeItemSeatForm::SeatNumber() const
{
    // currentIndex is -1 when nothing is selected, which reads as 0, no seat.
    return qMax(0, cb_SeatNumber->currentIndex());
}

void TChangeItemSeatForm::SetSeatNumber(int seat)
{
    // A seat below 0 or above MaxSeat selects entry 0, "No Need For Seat Number".
    cb_SeatNumber->setCurrentIndex(seat >= 0 && seat <= MaxSeat ? seat : 0);
}
