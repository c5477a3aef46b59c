// The seat dialog ("Change Item Seat"): which seat of the table a line is served to.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

// "No Need For Seat Number" is entry 0 and "Seat 01" to "Seat 68" are entries 1 to 68: the chosen entry's index
// is the seat number. The caller presets SeatNumber, runs the dialog and reads it after "Confirm".
class TChangeItemSeatForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxSeat = 68;

    explicit TChangeItemSeatForm(QWidget *parent = nullptr);

    int SeatNumber() const;
    void SetSeatNumber(int seat);

    QComboBox *cb_SeatNumber = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;
};
