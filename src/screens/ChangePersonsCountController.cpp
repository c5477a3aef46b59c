/*
 * Keeps the guest count for the persons-count dialog: setting it and the minus and plus steps emit
 * countChanged, while typed text updates the count without a signal.
 */
#include "screens/ChangePersonsCountController.h"

#include <limits>

TChangePersonsCountController::TChangePersonsCountController(QObject *parent) : QObject(parent) {}

void TChangePersonsCountController::SetPersons_Qty(int value)
{
    m_personsQty = value;
    Q_EMIT countChanged(m_personsQty);
}

void TChangePersonsCountController::Decrease()
{
    // At 1 nothing changes and no signal is sent.
    if (m_personsQty > 1)
        SetPersons_Qty(m_personsQty - 1);
}

void TChangePersonsCountController::Increase()
{
    // Guarded at the largest int so the increment cannot overflow.
    if (m_personsQty < std::numeric_limits<int>::max())
        SetPersons_Qty(m_personsQty + 1);
}

// Non-numeric text leaves the count unchanged. A number, 0 or negative included, is stored without
// emitting countChanged.
void TChangePersonsCountController::SetText(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        m_personsQty = value;
}
