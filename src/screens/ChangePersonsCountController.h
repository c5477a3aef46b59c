// The persons-count dialog's controller: the count and its "-" and "+" steps, without widgets.
#pragma once

#include <QObject>
#include <QString>

// The number of guests at a table. "-" stops at 1, "+" has no limit; a typed count replaces it when it is a
// number, and text that is not one leaves it as it was.
class TChangePersonsCountController : public QObject
{
    Q_OBJECT
public:
    explicit TChangePersonsCountController(QObject *parent = nullptr);

    int Persons_Qty() const { return m_personsQty; }
    void SetPersons_Qty(int value);
    void Decrease();
    void Increase();
    // The field's text as typed.
    void SetText(const QString &text);

Q_SIGNALS:
    // The count changed through "-" or "+", or was set: the field shows it.
    void countChanged(int Persons_Qty);

private:
    int m_personsQty = 1;
};
