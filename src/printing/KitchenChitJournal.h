// The kitchen chits kept in the outlet database until the printer has taken them: their marks, and those never
// printed.
#pragma once

#include "printing/PrintingScope.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// A chit the database keeps (KitchenChits).
struct TKeptChit {
    QString ChitID;
    qint64 MasterID = 0;
    QString Kind; // KitchenChitRecord::KitchenKind or VoidKind
    QString Printer;
    QDateTime FirstAttempt;
    QString Data; // the captured chit (KitchenChitRecord)
};

// The order engine writes a chit with its send or void; this marks it as the spooler hears of its job: taken by the
// print system (accepted), taken back from a printer that stopped, given up by the cashier. A mark goes to the
// shared connection between the cashier's actions only (never while a call waits on it, never inside a
// transaction on it), a moment after the spooler told it; one that cannot be written yet waits and is tried again.
class TKitchenChitJournal : public QObject
{
    Q_OBJECT
public:
    explicit TKitchenChitJournal(TPrintingScopeProvider scope, QObject *parent = nullptr);

    void markAccepted(const QString &chitId, const QString &jobRef);
    void markTakenBack(const QString &chitId);
    void markDismissed(const QString &chitId, const QString &by);

    // The chits of `station` that never reached the printer and were not given up, oldest first. Raises
    // EDatabaseError when they cannot be read.
    QList<TKeptChit> unprinted(const QString &station) const;

    // Writes the marks that wait, when the connection is free now; true when none is left.
    bool flush();
    int pending() const { return int(m_marks.size()); }

Q_SIGNALS:
    // Every mark that waited is written.
    void flushed();

private:
    struct TMark {
        enum class Kind { Accepted, TakenBack, Dismissed };
        Kind kind = Kind::Accepted;
        QString chitId;
        QString text; // the job, or who gave it up
    };
    void add(TMark mark);
    bool connectionFree(const TPrintingScope &scope) const;

    TPrintingScopeProvider m_scope;
    QList<TMark> m_marks;
    QTimer m_timer;
};
