// The order engine's change notices: the signal that screens and customer displays refresh from.
#pragma once

#include <QObject>

// Emitted on the engine's thread (the main thread) once an operation's transaction has committed, after
// the engine is free again, so a listener may read the order or run another operation at once.
class TOrderEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The order changed in the database (opened, an item added, sent, voided, settled, reopened, ...).
    // A move of an item announces both orders.
    void orderChanged(qint64 MasterID);
};
