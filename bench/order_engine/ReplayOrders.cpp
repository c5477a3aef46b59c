/*
 * Replays the order engine's database traffic from two libpq traces, each of one whole order.
 * ParseOrderTrace turns each trace into operations, batches (one per round trip), statements and
 * the rows each statement returned. learn() checks that both recordings have the same shape; for
 * each parameter whose text differs between them, it finds an earlier result cell that differed
 * the same way, or treats the value as a fresh UUID. The constructor prepares here the named
 * statements the engine had already prepared, and order() sends each batch as the engine did,
 * keeping only the result cells that later parameters draw on.
 */
#include "ReplayOrders.h"

#include <QRegularExpression>
#include <QUuid>
#include <deque>

namespace OrderBench {

namespace {

// One message of libpq's trace: "F\t<length>\t<type>\t<fields>" (F from the client, B from the server).
struct Message {
    char from = 0;
    QByteArray type;
    QByteArray fields;
};

// Splits a trace into messages. A line starts a new message when it begins with F or B, a tab, a
// length and a tab; any other non-empty line continues the previous message's fields. For "F, tab,
// 12, tab, Parse, tab, rest" the type is Parse and the fields are the rest; a line with no third
// tab gets the whole remainder as its type and no fields.
std::vector<Message> messages(const QByteArray &trace)
{
    // Only the first 16 bytes are tested, which is enough for the prefix, so a long statement line
    // is not converted whole.
    static const QRegularExpression start(QStringLiteral("^[FB]\\t\\d+\\t"));
    std::vector<Message> out;
    for (const QByteArray &line : trace.split('\n')) {
        if (start.match(QString::fromLatin1(line.left(16))).hasMatch()) {
            // line[1] is the tab after the direction letter, so searching from index 2 finds the
            // tab that ends the length; the type starts just past it.
            const qsizetype typeStart = line.indexOf('\t', 2) + 1;
            const qsizetype typeEnd = line.indexOf('\t', typeStart);
            Message m;
            m.from = line[0];
            m.type = typeEnd < 0 ? line.mid(typeStart) : line.mid(typeStart, typeEnd - typeStart);
            m.fields = typeEnd < 0 ? QByteArray() : line.mid(typeEnd + 1);
            out.push_back(std::move(m));
        } else if (!out.empty() && !line.isEmpty()) {
            // A statement's text may hold line breaks; the trace writes it as it is.
            out.back().fields += '\n' + line;
        } else if (!line.isEmpty()) {
            // A non-empty line before any message has nothing to continue, so the trace cannot be
            // read.
            fail(QStringLiteral("replay: unreadable trace line: %1").arg(QString::fromUtf8(line.left(200))));
        }
    }
    return out;
}

// Returns -1 for anything that is not a hex digit, so callers can require a complete escape before
// decoding it.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the fields of one message as libpq's trace writes them.
class Fields
{
public:
    // Walks one message's fields with a single cursor. Each reader skips spaces, consumes what it
    // read, and stops the program through broken() on anything unexpected. It holds the message by
    // reference, so the message must outlive the reader.
    explicit Fields(const Message &m) : m_m(m), m_s(m.fields) {}

    // Accepts an optional minus sign followed by digits. An empty run fails toLongLong, so a
    // missing number is fatal instead of being read as 0.
    qint64 integer()
    {
        skipSpace();
        qsizetype end = m_pos;
        if (end < m_s.size() && m_s[end] == '-')
            ++end;
        while (end < m_s.size() && m_s[end] >= '0' && m_s[end] <= '9')
            ++end;
        bool ok = false;
        const qint64 n = m_s.mid(m_pos, end - m_pos).toLongLong(&ok);
        if (!ok)
            broken("a number");
        m_pos = end;
        return n;
    }
    char letter()
    {
        skipSpace();
        if (m_pos >= m_s.size())
            broken("a letter");
        return m_s[m_pos++];
    }
    // A name written between double quotes (names hold none).
    QByteArray name()
    {
        skipSpace();
        expect('"');
        const qsizetype end = m_s.indexOf('"', m_pos);
        if (end < 0)
            broken("a closing quote");
        const QByteArray text = m_s.mid(m_pos, end - m_pos);
        m_pos = end + 1;
        return text;
    }
    // A text written between double quotes without escaping: it runs to the last quote of the message
    // (only numbers follow it).
    QByteArray lastQuoted()
    {
        skipSpace();
        expect('"');
        // Example: for the fields "s1" "UPDATE t SET "c" = $1" 1 20, the text read is UPDATE t SET
        // "c" = $1, and integer() then reads 1 and 20. If the message holds only the opening
        // quote, lastIndexOf finds it before m_pos, and that is an error.
        const qsizetype end = m_s.lastIndexOf('"');
        if (end < m_pos)
            broken("a closing quote");
        const QByteArray text = m_s.mid(m_pos, end - m_pos);
        m_pos = end + 1;
        return text;
    }
    // A value of `length` bytes between single quotes, each byte that is not printable written \xNN.
    QByteArray bytes(qint64 length)
    {
        skipSpace();
        expect('\'');
        QByteArray out;
        out.reserve(length);
        while (out.size() < length) {
            if (m_pos >= m_s.size())
                broken("the rest of a value");
            const char c = m_s[m_pos];
            // Requiring m_pos + 3 < size makes sure both hex digits exist before they are read.
            if (c == '\\' && m_pos + 3 < m_s.size() && m_s[m_pos + 1] == 'x' && hexDigit(m_s[m_pos + 2]) >= 0 &&
                hexDigit(m_s[m_pos + 3]) >= 0) {
                // Older libpq writes a byte above 0x7f sign-extended: \xffffffd8.
                qsizetype digits = 2;
                if (m_s.mid(m_pos + 2, 6) == "ffffff" && m_pos + 9 < m_s.size() && hexDigit(m_s[m_pos + 8]) >= 0 &&
                    hexDigit(m_s[m_pos + 9]) >= 0)
                    digits = 8;
                // last points at the final two hex digits. For \xffffffd8 it is m_pos+2+8-2 =
                // m_pos+8, the "d8", giving byte 0xd8; for a two-digit escape it is m_pos+2.
                const qsizetype last = m_pos + 2 + digits - 2;
                out.append(char(hexDigit(m_s[last]) * 16 + hexDigit(m_s[last + 1])));
                m_pos += 2 + digits;
            } else {
                out.append(c);
                ++m_pos;
            }
        }
        expect('\'');
        // A zero-length value must not come back null, because a null QByteArray stands for SQL
        // NULL in the parameter lists and results.
        if (out.isNull())
            out = QByteArray("");
        return out;
    }
    // A length followed by its value, or -1 for NULL.
    QByteArray value()
    {
        const qint64 length = integer();
        // Any negative length yields a null array, that is, SQL NULL.
        return length < 0 ? QByteArray() : bytes(length);
    }
    bool atEnd()
    {
        skipSpace();
        return m_pos >= m_s.size();
    }

private:
    // The message itself is used only by broken(), for its type and the first 300 bytes of its
    // fields.
    const Message &m_m;
    const QByteArray &m_s;
    qsizetype m_pos = 0;

    void skipSpace()
    {
        while (m_pos < m_s.size() && m_s[m_pos] == ' ')
            ++m_pos;
    }
    void expect(char c)
    {
        if (m_pos >= m_s.size() || m_s[m_pos] != c)
            broken(QByteArray("'") + c + "'");
        ++m_pos;
    }
    [[noreturn]] void broken(const QByteArray &what) const
    {
        fail(QStringLiteral("replay: expected %1 in the trace of %2: %3")
                 .arg(QString::fromLatin1(what), QString::fromLatin1(m_m.type),
                      QString::fromUtf8(m_m.fields.left(300))));
    }
};

// A timestamp as text without the zeros that end its fraction, so that the server's "…:15" and a
// parameter's "…:15.000" read alike.
static const QRegularExpression
    TimestampPattern(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d[ T]\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?$"));

// Length 19 is the form YYYY-MM-DD HH:MM:SS. The upper bound of 32 leaves room for a dot and up to
// 12 fraction digits, and the pattern accepts a space or a T between date and time. A value with a
// zone offset does not match.
bool isTimestamp(const QByteArray &v)
{
    return v.size() >= 19 && v.size() <= 32 && TimestampPattern.match(QString::fromLatin1(v)).hasMatch();
}

// Example: "…:15.250" becomes "…:15.25" and "…:15.000" becomes "…:15". NULL, values that are not
// timestamps and timestamps without a dot come back unchanged.
QByteArray normalized(const QByteArray &v)
{
    if (v.isNull() || !isTimestamp(v) || !v.contains('.'))
        return v;
    QByteArray t = v;
    while (t.endsWith('0'))
        t.chop(1);
    if (t.endsWith('.'))
        t.chop(1);
    return t;
}

// Counts the bytes after the first dot: "…:15.25" gives 2, and a value without a dot gives 0.
int fractionDigits(const QByteArray &v)
{
    const qsizetype dot = v.indexOf('.');
    return dot < 0 ? 0 : int(v.size() - dot - 1);
}

// QByteArray's == treats a null array and an empty one as equal, so the null check is what keeps
// NULL apart from ''.
bool sameValue(const QByteArray &a, const QByteArray &b)
{
    return a.isNull() == b.isNull() && a == b;
}

} // namespace

// Each trace entry is one operation's text. Every Sync, Flush or simple Query closes a batch, and
// each batch is one round trip of the replay. A named Parse becomes a Prepare. Bind, Describe and
// Execute together become an Execute carrying the bound values, plus the SQL and types of the
// Parse before it when the statement is unnamed. Each Execute or Query takes the next index in
// rec.results; server DataRows fill the oldest index still waiting, and CommandComplete closes it.
ReplayOrders::Recording ParseOrderTrace(const std::vector<std::pair<Op, QByteArray>> &trace)
{
    ReplayOrders::Recording rec;
    // Declared outside the loop, so a result still waiting when one operation's text ends can be
    // filled by rows that appear in the next operation's text.
    std::deque<int> pending; // results not complete yet, in the order the server sends them
    using Statement = ReplayOrders::Statement;
    for (const auto &[op, text] : trace) {
        rec.ops.push_back({op, {}});
        auto &batches = rec.ops.back().batches;
        ReplayOrders::Batch batch;
        std::optional<Statement> unnamed; // a Parse of the unnamed statement, for the Bind that follows
        std::optional<Statement> bound;
        auto startResult = [&](Statement &s) {
            s.result = int(rec.results.size());
            rec.results.emplace_back();
            pending.push_back(s.result);
        };
        for (const Message &m : messages(text)) {
            Fields f(m);
            if (m.from == 'F') {
                // firstResult is the index the batch's first result will take. Prepares add no
                // result, so every index below it belongs to a statement sent in an earlier batch.
                if (batch.statements.empty() && !bound)
                    batch.firstResult = int(rec.results.size());
                if (m.type == "Parse") {
                    Statement s;
                    s.kind = Statement::Prepare;
                    s.name = f.name();
                    s.sql = f.lastQuoted();
                    const qint64 n = f.integer();
                    for (qint64 i = 0; i < n; ++i)
                        s.types.push_back(unsigned(f.integer()));
                    // The unnamed statement waits here for the Bind that uses it. Only a named
                    // Parse is replayed as a Prepare of its own.
                    if (s.name.isEmpty())
                        unnamed = std::move(s);
                    else
                        batch.statements.push_back(std::move(s));
                } else if (m.type == "Bind") {
                    Statement s;
                    s.kind = Statement::Execute;
                    // Bind's fields start with the portal name, which must be empty, followed by
                    // the statement name.
                    if (!f.name().isEmpty())
                        fail(QStringLiteral("replay: the engine binds a named portal"));
                    s.name = f.name();
                    // Every parameter format and result format must be 0 (text), so the values
                    // read from the trace can be sent again as strings.
                    const qint64 formats = f.integer();
                    for (qint64 i = 0; i < formats; ++i) {
                        if (f.integer() != 0)
                            fail(QStringLiteral("replay: the engine sends a binary parameter"));
                    }
                    const qint64 n = f.integer();
                    for (qint64 i = 0; i < n; ++i)
                        s.values << f.value();
                    const qint64 resultFormats = f.integer();
                    for (qint64 i = 0; i < resultFormats; ++i) {
                        if (f.integer() != 0)
                            fail(QStringLiteral("replay: the engine asks for binary results"));
                    }
                    if (s.name.isEmpty()) {
                        if (!unnamed)
                            fail(QStringLiteral("replay: a Bind of the unnamed statement without its Parse"));
                        s.sql = unnamed->sql;
                        s.types = unnamed->types;
                        unnamed.reset();
                    }
                    bound = std::move(s);
                } else if (m.type == "Describe") {
                    // Only a Describe of the bound portal ('P') is accepted. It adds no statement
                    // and is skipped here.
                    if (f.letter() != 'P' || !bound)
                        fail(QStringLiteral("replay: the engine describes a statement by itself"));
                } else if (m.type == "Execute") {
                    if (!bound)
                        fail(QStringLiteral("replay: Execute without Bind"));
                    startResult(*bound);
                    batch.statements.push_back(std::move(*bound));
                    bound.reset();
                } else if (m.type == "Sync") {
                    if (bound || unnamed)
                        fail(QStringLiteral("replay: a Sync in the middle of a statement"));
                    batches.push_back(std::move(batch));
                    batch = ReplayOrders::Batch();
                } else if (m.type == "Query") {
                    // A simple query must stand alone: it forms its own batch, marked simple, and
                    // closes that batch at once.
                    if (!batch.statements.empty() || bound || unnamed)
                        fail(QStringLiteral("replay: a simple query inside a pipeline"));
                    Statement s;
                    s.kind = Statement::Query;
                    s.sql = f.lastQuoted();
                    startResult(s);
                    batch.simple = true;
                    batch.statements.push_back(std::move(s));
                    batches.push_back(std::move(batch));
                    batch = ReplayOrders::Batch();
                } else if (m.type == "Flush") {
                    if (bound || unnamed)
                        fail(QStringLiteral("replay: a Flush in the middle of a statement"));
                    // A Flush closes a batch without a Sync. On replay the results are read while
                    // pipeline mode stays on for the next batch.
                    batch.flush = true;
                    batches.push_back(std::move(batch));
                    batch = ReplayOrders::Batch();
                } else {
                    fail(QStringLiteral("replay: the engine sends a %1 message, which the replay does not know")
                             .arg(QString::fromLatin1(m.type)));
                }
            } else if (m.type == "DataRow") {
                // Server messages are matched to results by order alone: each row goes to the
                // oldest result still waiting.
                if (pending.empty())
                    fail(QStringLiteral("replay: a row nobody asked for"));
                QList<QByteArray> row;
                const qint64 n = f.integer();
                for (qint64 i = 0; i < n; ++i)
                    row << f.value();
                rec.results[pending.front()].push_back(std::move(row));
            } else if (m.type == "CommandComplete" || m.type == "EmptyQueryResponse") {
                if (pending.empty())
                    fail(QStringLiteral("replay: a result nobody asked for"));
                pending.pop_front();
            } else if (m.type == "ErrorResponse") {
                fail(QStringLiteral("replay: a statement of the engine failed while it was recorded: %1")
                         .arg(QString::fromUtf8(m.fields.left(300))));
            }
        }
        // Each operation's text must end on a batch boundary; otherwise its last statements would
        // belong to no round trip.
        if (!batch.statements.empty() || bound || unnamed)
            fail(QStringLiteral("replay: %1 ended with statements not synced").arg(QLatin1String(OpNames[op])));
    }
    // Every result that was requested must have been completed by the end of the last operation.
    if (!pending.empty())
        fail(QStringLiteral("replay: the trace ends before the last result"));
    return rec;
}

// ---------------------------------------------------------------------------------------------------

ReplayOrders::ReplayOrders(PGconn *conn, PGconn *engine, const std::vector<std::pair<Op, QByteArray>> &first,
                           const std::vector<std::pair<Op, QByteArray>> &second)
    : m_conn(conn)
{
    // Two recorded orders are needed so that learn() can tell parameters that change from order to
    // order from constant ones.
    const Recording one = ParseOrderTrace(first);
    const Recording two = ParseOrderTrace(second);
    learn(one, two);

    // The engine's statements, prepared here as the engine prepared them on its own connection.
    QList<QByteArray> names;
    // Statements the engine prepared inside the recording are prepared by the replay itself as it
    // sends them. Only the others are copied from the engine's connection, where they must already
    // exist.
    QList<QByteArray> preparedHere;
    for (const Operation &op : m_order.ops) {
        for (const Batch &b : op.batches) {
            for (const Statement &s : b.statements) {
                if (s.kind == Statement::Prepare)
                    preparedHere << s.name;
                else if (s.kind == Statement::Execute && !s.name.isEmpty() && !names.contains(s.name))
                    names << s.name;
            }
        }
    }
    for (const QByteArray &name : std::as_const(names)) {
        if (preparedHere.contains(name))
            continue;
        const char *values[] = {name.constData()};
        // Reads the statement's SQL and its parameter type oids as a comma-separated list. A
        // statement without parameters gives an empty string, whose single empty part the loop
        // below drops.
        const PgResult found(PQexecParams(engine,
                                          "SELECT statement, array_to_string(parameter_types::oid[], ',') FROM "
                                          "pg_prepared_statements WHERE name = $1",
                                          1, nullptr, values, nullptr, nullptr, 0));
        requireOk(engine, found, "reading the engine's prepared statements");
        if (found.rows() != 1)
            fail(QStringLiteral("replay: the engine's statement %1 is not prepared").arg(QString::fromUtf8(name)));
        std::vector<unsigned int> types;
        for (const QByteArray &t : found.value(0, 1).split(',')) {
            if (!t.isEmpty())
                types.push_back(t.toUInt());
        }
        requireOk(m_conn,
                  PgResult(PQprepare(m_conn, name.constData(), found.value(0, 0).constData(), int(types.size()),
                                     types.data())),
                  "preparing " + name);
    }
}

ReplayOrders::~ReplayOrders()
{
    // The replay owns m_conn and closes it. The engine's connection is used only in the
    // constructor and is not kept.
    PQfinish(m_conn);
}

// Requires both recordings to match in operations, batches, statements, kinds, names, SQL and
// parameter counts; the second recording becomes the plan. Each parameter that differs between the
// two is taken from an earlier result cell that differed the same way, with timestamps compared
// after normalizing. Failing that, a value that reads as a UUID is drawn fresh; otherwise it is
// sent as recorded and named in the summary.
void ReplayOrders::learn(const Recording &first, const Recording &second)
{
    auto differ = [](const QString &where) {
        fail(QStringLiteral("replay: the engine's two recorded orders differ (%1); they cannot be replayed as one")
                 .arg(where));
    };
    if (first.ops.size() != second.ops.size() || first.results.size() != second.results.size())
        differ(QStringLiteral("number of operations or statements"));
    m_order = second;
    m_values.resize(second.ops.size());
    for (size_t o = 0; o < second.ops.size(); ++o) {
        const Operation &a = first.ops[o];
        const Operation &b = second.ops[o];
        if (a.op != b.op || a.batches.size() != b.batches.size())
            differ(QString::fromLatin1(OpNames[b.op]));
        m_values[o].resize(b.batches.size());
        for (size_t n = 0; n < b.batches.size(); ++n) {
            const Batch &ba = a.batches[n];
            const Batch &bb = b.batches[n];
            if (ba.statements.size() != bb.statements.size() || ba.simple != bb.simple)
                differ(QString::fromLatin1(OpNames[b.op]));
            m_values[o][n].resize(bb.statements.size());
            for (size_t s = 0; s < bb.statements.size(); ++s) {
                const Statement &sa = ba.statements[s];
                const Statement &sb = bb.statements[s];
                if (sa.kind != sb.kind || sa.name != sb.name || sa.sql != sb.sql ||
                    sa.values.size() != sb.values.size())
                    differ(QStringLiteral("%1, statement %2").arg(QLatin1String(OpNames[b.op])).arg(s + 1));
                // Prepares are not counted among the statements that the summary reports.
                if (sb.kind != Statement::Prepare)
                    ++m_statements;
                std::vector<Value> &values = m_values[o][n][s];
                for (qsizetype p = 0; p < sb.values.size(); ++p) {
                    Value v;
                    v.recorded = sb.values[p];
                    const QByteArray va = normalized(sa.values[p]);
                    const QByteArray vb = normalized(sb.values[p]);
                    // Parameters equal in both orders are sent as recorded. NULL and '' count as
                    // different.
                    if (!sameValue(sa.values[p], sb.values[p])) {
                        // Only what came back before this batch was sent can have been bound in it.
                        bool found = false;
                        // The search runs backwards from the last result before this batch, so the
                        // nearest match wins. Example: a parameter that was 41 in the first order
                        // and 57 in the second is taken from the latest earlier cell that returned
                        // 41 then and 57 now, at the same result, row and column.
                        for (int r = bb.firstResult - 1; r >= 0 && !found; --r) {
                            const auto &rowsA = first.results[size_t(r)];
                            const auto &rowsB = second.results[size_t(r)];
                            for (size_t row = 0; row < rowsB.size() && row < rowsA.size() && !found; ++row) {
                                for (qsizetype c = 0; c < rowsB[row].size() && c < rowsA[row].size(); ++c) {
                                    if (sameValue(normalized(rowsA[row][c]), va) &&
                                        sameValue(normalized(rowsB[row][c]), vb)) {
                                        v.kind = Value::FromResult;
                                        v.result = r;
                                        v.row = int(row);
                                        v.column = int(c);
                                        // For a timestamp parameter, the number of digits after
                                        // its dot is kept, so that valueOf() writes the replayed
                                        // time in the same form.
                                        if (isTimestamp(sb.values[p]))
                                            v.fractionDigits = fractionDigits(sb.values[p]);
                                        // Marks the cell that keep() must save while the order
                                        // runs.
                                        m_needed.insert(key(r, int(row), int(c)), true);
                                        found = true;
                                        break;
                                    }
                                }
                            }
                        }
                        // QUuid::fromString gives a null UUID for text that is not a UUID. A UUID
                        // matched to no result is taken as drawn by the client, so each replay
                        // draws a new one.
                        if (!found && !QUuid::fromString(QLatin1String(vb)).isNull()) {
                            v.kind = Value::Fresh;
                            found = true;
                        }
                        if (found) {
                            ++m_taken;
                        } else {
                            ++m_asRecorded;
                            m_asRecordedWhere << QStringLiteral("%1 %2 $%3")
                                                     .arg(QLatin1String(OpNames[b.op]), QString::fromUtf8(sb.name))
                                                     .arg(p + 1);
                        }
                    }
                    values.push_back(std::move(v));
                }
            }
        }
    }
}

QString ReplayOrders::summary() const
{
    int trips = 0;
    // Each batch is one round trip, so the trips per order are the batches of all operations added
    // up.
    for (const Operation &op : m_order.ops)
        trips += int(op.batches.size());
    QString text = QStringLiteral("%1 statements in %2 round trips per order; %3 parameter values taken from the "
                                  "replay's own results (ids, times, lock stamps), %4 sent as recorded")
                       .arg(m_statements)
                       .arg(trips)
                       .arg(m_taken)
                       .arg(m_asRecorded);
    if (!m_asRecordedWhere.isEmpty())
        text += QStringLiteral(" (%1)").arg(m_asRecordedWhere.join(QStringLiteral(", ")));
    return text;
}

// Saves only the cells that some parameter was matched to, keyed by result, row and column.
// m_needed is filled once in learn(); m_returned is cleared at the start of each order.
void ReplayOrders::keep(int result, const PgResult &res)
{
    const int rows = res.rows();
    const int columns = PQnfields(res.get());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const quint64 k = key(result, r, c);
            if (m_needed.contains(k))
                m_returned.insert(k, res.value(r, c));
        }
    }
}

// Gives the text to send for one planned parameter: the recorded text, a new UUID without braces,
// or the saved result cell.
QByteArray ReplayOrders::valueOf(const Value &v) const
{
    if (v.kind == Value::AsRecorded)
        return v.recorded;
    if (v.kind == Value::Fresh)
        return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const auto found = m_returned.constFind(key(v.result, v.row, v.column));
    if (found == m_returned.cend())
        fail(QStringLiteral("replay: a value the order needs was not returned"));
    // A negative digit count means the recorded parameter was not a timestamp, so the cell is sent
    // unchanged.
    if (v.fractionDigits < 0)
        return *found;
    // Written as the engine writes a time: with as many digits after the second as it used.
    QByteArray t = normalized(*found);
    // Example: with 3 digits, "…:15.25" becomes "…:15.250", and "…:15" first gets a dot and then
    // becomes "…:15.000". With 0 digits, only the trailing zeros and dot are trimmed.
    if (v.fractionDigits > 0) {
        int digits = fractionDigits(t);
        if (!t.contains('.'))
            t += '.';
        for (; digits < v.fractionDigits; ++digits)
            t += '0';
    }
    return t;
}

void ReplayOrders::order(Timer &time)
{
    // Clearing means no cell from an earlier order can be reused. A parameter whose cell has not
    // come back yet makes valueOf() fail.
    m_returned.clear();
    for (size_t o = 0; o < m_order.ops.size(); ++o) {
        const Operation &op = m_order.ops[o];
        time(op.op, [&] {
            for (size_t n = 0; n < op.batches.size(); ++n) {
                const Batch &batch = op.batches[n];
                // A simple batch runs through PQexec on its own. An empty query result is
                // accepted, and any other result must pass requireOk.
                if (batch.simple) {
                    const Statement &s = batch.statements.front();
                    const PgResult res(PQexec(m_conn, s.sql.constData()));
                    if (!res.get() || PQresultStatus(res.get()) != PGRES_EMPTY_QUERY)
                        requireOk(m_conn, res, s.sql);
                    keep(s.result, res);
                    continue;
                }
                // After a Flush batch pipeline mode is still on, so it is entered only when off.
                if (PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF && !PQenterPipelineMode(m_conn))
                    fail(QStringLiteral("replay: pipeline mode: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
                for (size_t s = 0; s < batch.statements.size(); ++s) {
                    const Statement &st = batch.statements[s];
                    int sent = 0;
                    // A named Prepare goes through PQsendPrepare with the recorded types. An
                    // unnamed Execute sends its SQL and types with PQsendQueryParams; a named one
                    // uses PQsendQueryPrepared.
                    if (st.kind == Statement::Prepare) {
                        sent = PQsendPrepare(m_conn, st.name.constData(), st.sql.constData(), int(st.types.size()),
                                             st.types.data());
                    } else {
                        const std::vector<Value> &plan = m_values[o][n][s];
                        // values keeps each string alive until the send, because pointers refers
                        // into it; a null value becomes a null pointer, which is SQL NULL.
                        QList<QByteArray> values;
                        values.reserve(qsizetype(plan.size()));
                        std::vector<const char *> pointers;
                        pointers.reserve(plan.size());
                        for (const Value &v : plan) {
                            values << valueOf(v);
                            pointers.push_back(values.last().isNull() ? nullptr : values.last().constData());
                        }
                        sent = st.name.isEmpty()
                                   ? PQsendQueryParams(m_conn, st.sql.constData(), int(pointers.size()),
                                                       st.types.data(), pointers.data(), nullptr, nullptr, 0)
                                   : PQsendQueryPrepared(m_conn, st.name.constData(), int(pointers.size()),
                                                         pointers.data(), nullptr, nullptr, 0);
                    }
                    if (!sent)
                        fail(QStringLiteral("replay: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
                }
                // A Flush batch sends a flush request and pushes out the buffered output; any
                // other batch ends with a Sync.
                if (batch.flush ? !PQsendFlushRequest(m_conn) || PQflush(m_conn) != 0 : !PQpipelineSync(m_conn))
                    fail(QStringLiteral("replay: sync: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
                // Reads one result per statement, Prepares included, each followed by its null. A
                // Prepare's result is not kept, because it was given no result index.
                for (const Statement &st : batch.statements) {
                    const PgResult res(PQgetResult(m_conn));
                    requireOk(m_conn, res, st.name.isEmpty() ? st.sql.left(80) : st.name);
                    if (PGresult *extra = PQgetResult(m_conn)) {
                        PQclear(extra);
                        fail(QStringLiteral("replay: a statement returned more than one result"));
                    }
                    if (st.kind != Statement::Prepare)
                        keep(st.result, res);
                }
                // After a Flush no Sync marker follows, and pipeline mode stays on for the next
                // batch.
                if (batch.flush)
                    continue;
                // Otherwise the Sync marker must come next, and only after it can pipeline mode be
                // left before the next batch or simple query.
                const PgResult synced(PQgetResult(m_conn));
                if (!synced.get() || PQresultStatus(synced.get()) != PGRES_PIPELINE_SYNC)
                    fail(QStringLiteral("replay: the batch did not end with its sync"));
                if (!PQexitPipelineMode(m_conn))
                    fail(QStringLiteral("replay: leaving pipeline mode: %1")
                             .arg(QString::fromUtf8(PQerrorMessage(m_conn))));
            }
        });
    }
    time.endOrder();
}

} // namespace OrderBench
