// Floor (a): exactly the statements the order engine sends, sent bare — the same SQL, prepared statements,
// parameter values and batches (a Sync where the engine put one), read from libpq's protocol trace of the
// engine's own connection and sent again with plain libpq. What the engine adds to it is its own overhead.
//
// The statements are learned from two consecutive orders of the engine. A parameter the two orders sent
// alike is sent as it is. One that differs is looked for among the values the server returned earlier in
// the same order (a counter drawn, a time read, a lock stamp): found at the same place in both orders, it
// is taken from that place of the replay's own results (so the replay writes its own orders under its own
// ids); a random id (a kitchen chit's) is drawn afresh for each order, as the engine draws one; found nowhere
// else (a time from the terminal's clock), it is sent as the second order sent it.
#pragma once

#include "BenchSupport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

namespace OrderBench {

class ReplayOrders
{
public:
    // `engine`: the engine's connection, whose prepared statements the replay prepares alike on `conn`.
    ReplayOrders(PGconn *conn, PGconn *engine, const std::vector<std::pair<Op, QByteArray>> &first,
                 const std::vector<std::pair<Op, QByteArray>> &second);
    ~ReplayOrders();
    PGconn *conn() const { return m_conn; }
    // How the statements were learned, in one line.
    QString summary() const;

    void order(Timer &time);

    struct Statement {
        enum Kind { Prepare, Execute, Query } kind = Execute;
        QByteArray name; // a prepared statement; empty for the unnamed one
        QByteArray sql;  // of Prepare, Query and an Execute of the unnamed statement
        std::vector<unsigned int> types;
        QList<QByteArray> values; // a null QByteArray is SQL NULL
        int result = -1;          // Execute and Query: the index of its result within the order
    };
    struct Batch {
        std::vector<Statement> statements;
        bool simple = false; // one Query message, sent outside pipeline mode
        bool flush = false;  // ends with a Flush (the results read before the pipeline goes on) instead of a Sync
        int firstResult = 0;
    };
    struct Operation {
        Op op;
        std::vector<Batch> batches;
    };
    // One order as the trace shows it: its operations and every row each statement returned.
    struct Recording {
        std::vector<Operation> ops;
        std::vector<std::vector<QList<QByteArray>>> results;
    };

private:
    struct Value {
        // Fresh: a new random id each time, as the engine draws one for each chit it records.
        enum Kind { AsRecorded, FromResult, Fresh } kind = AsRecorded;
        QByteArray recorded;
        int result = 0, row = 0, column = 0;
        int fractionDigits = -1; // a timestamp written with this many digits after the second
    };

    PGconn *m_conn;
    Recording m_order;
    // Per operation, batch and statement: how to fill each parameter.
    std::vector<std::vector<std::vector<std::vector<Value>>>> m_values;
    QHash<quint64, QByteArray> m_returned; // this replayed order's results the next statements take values from
    QHash<quint64, bool> m_needed;
    int m_statements = 0;
    int m_taken = 0;
    int m_asRecorded = 0;
    QStringList m_asRecordedWhere;

    static quint64 key(int result, int row, int column)
    {
        return (quint64(result) << 40) | (quint64(row) << 20) | quint64(column);
    }
    void learn(const Recording &first, const Recording &second);
    void keep(int result, const PgResult &res);
    QByteArray valueOf(const Value &v) const;
};

// Reads one order's protocol trace.
ReplayOrders::Recording ParseOrderTrace(const std::vector<std::pair<Op, QByteArray>> &trace);

} // namespace OrderBench
