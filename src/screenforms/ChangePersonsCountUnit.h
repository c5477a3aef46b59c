// The persons-count dialog ("Change Persons Count"): how many guests sit at the table.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TChangePersonsCountController;

// The caller sets Persons_Qty (the field shows it), runs the dialog and reads Persons_Qty after "Confirm". The field
// takes digits only; "-" stops at 1, "+" has no limit; "Confirm" closes with OK and "Cancel" with Cancel.
class TChangePersonsCountForm : public QDialog
{
    Q_OBJECT
public:
    explicit TChangePersonsCountForm(QWidget *parent = nullptr);

    int Persons_Qty() const;
    void SetPersons_Qty(int value);
    TChangePersonsCountController *controller() const { return m_controller; }

    QLabel *lbl_Persons = nullptr;
    QLineEdit *edt_Persons = nullptr;
    QPushButton *btn_Minus = nullptr;
    QPushButton *btn_Plus = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;

private:
    TChangePersonsCountController *m_controller = nullptr;
};
