/*
 * Keeps a detached result in two stores: the server's text of captured rows in one shared TRowText
 * buffer, turned into values only when a cell is read, and rows appended by hand as ready
 * QVariantLists after them. Row indexes below m_textRows address the text and the rest address
 * m_rows. The builder fills the text as rows arrive and hands the buffer over in take(). joined
 * and picked build new results by copying text bytes and shifting cell end offsets, so no captured
 * cell is converted on the way.
 */
#include "core/CapturedRecordset.h"

#include "core/PgText.h"

#include <algorithm>
#include <libpq-fe.h>
#include <string_view>
#include <vector>

TCapturedRecordset::TCapturedRecordset(const QStringList &columns, const QList<TSqlColumnKind> &kinds)
    : m_columns(columns)
{
    // Columns without a kind get Text; kinds beyond the column count are ignored.
    for (int i = 0; i < columns.size(); ++i)
        m_kinds << kinds.value(i, TSqlColumnKind::Text);
}

void TCapturedRecordset::appendRow(QVariantList row)
{
    // A short row is padded with null values and a long one cut, so every appended row has one
    // cell per column.
    row.resize(m_columns.size());
    m_rows << std::move(row);
}

int TCapturedRecordset::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The rows' text, cell after cell, row after row: where each cell ends, and which are NULL.
struct TCapturedRecordset::TRowText {
    const quint64 number = PgText::newResultNumber(); // what keeps a date-time converted for these rows alone
    std::vector<Oid> types;
    std::vector<char> bytes;
    // One entry per cell, row after row: the offset one past the cell's bytes. A cell starts where
    // the one before it ends, so a null or empty cell adds no bytes; cells "ab", NULL, "c" give
    // ends 2, 2, 3.
    std::vector<quint32> ends;
    std::vector<bool> nulls;

    void setColumns(const PGresult *res)
    {
        for (int c = 0; c < PQnfields(res); ++c)
            types.push_back(PQftype(res, c));
    }
    void appendRow(const PGresult *res, int row)
    {
        // Cells are stored for as many columns as setColumns recorded, so it has to run before the
        // first row.
        for (int c = 0; c < int(types.size()); ++c) {
            const bool null = PQgetisnull(res, row, c);
            if (!null) {
                const char *value = PQgetvalue(res, row, c);
                bytes.insert(bytes.end(), value, value + PQgetlength(res, row, c));
            }
            ends.push_back(quint32(bytes.size()));
            nulls.push_back(null);
        }
    }
    QVariant value(int row, int column) const
    {
        // With 3 columns, cell (2, 1) sits at 2 * 3 + 1 = 7.
        const size_t cell = size_t(row) * types.size() + size_t(column);
        if (nulls[cell])
            return PgText::nullOf(types[size_t(column)]);
        const quint32 start = cell == 0 ? 0 : ends[cell - 1];
        return PgText::fromText(bytes.data() + start, int(ends[cell] - start), types[size_t(column)], number);
    }
};

QVariant TCapturedRecordset::value(int row, int column) const
{
    // Any row or column out of range, including a column name that columnIndex did not find, gives
    // an invalid QVariant.
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns.size())
        return {};
    // Captured rows come first; appended rows are numbered after them.
    if (row < m_textRows)
        return m_text->value(row, column);
    return m_rows[row - m_textRows].value(column);
}

QVariant TCapturedRecordset::value(int row, const QString &column) const
{
    return value(row, columnIndex(column));
}

QVariantList TCapturedRecordset::row(int row) const
{
    // An appended row is returned as stored; a captured row is converted cell by cell, and a row
    // out of range gives one invalid value per column.
    if (row >= m_textRows && row < rowCount())
        return m_rows[row - m_textRows];
    QVariantList values;
    values.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        values << value(row, c);
    return values;
}

bool TCapturedRecordset::sameValue(int row, int column, const TCapturedRecordset &other, int otherRow,
                                   int otherColumn) const
{
    // The byte comparison needs both cells to be captured text and in range; anything else falls
    // through to converted values.
    if (row >= 0 && row < m_textRows && otherRow >= 0 && otherRow < other.m_textRows && column >= 0 &&
        column < columnCount() && otherColumn >= 0 && otherColumn < other.columnCount()) {
        const TRowText &a = *m_text;
        const TRowText &b = *other.m_text;
        const size_t ca = size_t(row) * a.types.size() + size_t(column);
        const size_t cb = size_t(otherRow) * b.types.size() + size_t(otherColumn);
        // With the same database type, equal text means equal value, and a null matches only a
        // null.
        if (a.types[size_t(column)] == b.types[size_t(otherColumn)]) {
            if (a.nulls[ca] || b.nulls[cb])
                return a.nulls[ca] == b.nulls[cb];
            const quint32 sa = ca == 0 ? 0 : a.ends[ca - 1];
            const quint32 sb = cb == 0 ? 0 : b.ends[cb - 1];
            return std::string_view(a.bytes.data() + sa, a.ends[ca] - sa) ==
                   std::string_view(b.bytes.data() + sb, b.ends[cb] - sb);
        }
    }
    const QVariant mine = value(row, column);
    const QVariant theirs = other.value(otherRow, otherColumn);
    // Null flags are compared as well as values, so a null cell never matches a non-null one.
    return mine.isNull() == theirs.isNull() && mine == theirs;
}

// The builder writes its own buffer; once taken, the recordset only reads it.
TCapturedRecordsetBuilder::TCapturedRecordsetBuilder() : m_text(std::make_shared<TCapturedRecordset::TRowText>()) {}

void TCapturedRecordsetBuilder::setColumns(const pg_result *res)
{
    for (int c = 0; c < PQnfields(res); ++c) {
        m_rows.m_columns << QString::fromUtf8(PQfname(res, c));
        m_rows.m_kinds << PgText::kindOf(PQftype(res, c));
    }
    m_text->setColumns(res);
}

void TCapturedRecordsetBuilder::appendRow(const pg_result *res, int row)
{
    m_text->appendRow(res, row);
    // Counts captured rows, so rowCount() includes each row as soon as it is appended.
    ++m_rows.m_textRows;
}

TCapturedRecordset TCapturedRecordsetBuilder::take()
{
    m_rows.m_text = std::move(m_text);
    return std::move(m_rows);
}

TCapturedRecordset TCapturedRecordset::joined(const QList<TCapturedRecordset> &parts)
{
    // No parts give an empty result with no columns.
    if (parts.isEmpty())
        return TCapturedRecordset();
    TCapturedRecordset whole;
    whole.m_columns = parts.first().m_columns;
    whole.m_kinds = parts.first().m_kinds;
    auto text = std::make_shared<TRowText>();
    // Totals are summed first so that each buffer grows once.
    size_t bytes = 0, cells = 0;
    for (const TCapturedRecordset &part : parts) {
        if (part.m_text) {
            bytes += part.m_text->bytes.size();
            cells += part.m_text->ends.size();
        }
    }
    text->bytes.reserve(bytes);
    text->ends.reserve(cells);
    text->nulls.reserve(cells);
    QList<QVariantList> appended;
    for (const TCapturedRecordset &part : parts) {
        // Appended rows of every part are gathered to follow all captured rows.
        appended += part.m_rows;
        if (!part.m_text || part.m_textRows == 0)
            continue;
        // Column types come from the first part that has captured rows.
        if (text->types.empty())
            text->types = part.m_text->types;
        // Each part's ends are shifted by the bytes already copied: after a 10-byte part, ends 3
        // and 5 become 13 and 15.
        const auto offset = quint32(text->bytes.size());
        text->bytes.insert(text->bytes.end(), part.m_text->bytes.begin(), part.m_text->bytes.end());
        for (const quint32 end : part.m_text->ends)
            text->ends.push_back(end + offset);
        text->nulls.insert(text->nulls.end(), part.m_text->nulls.begin(), part.m_text->nulls.end());
        whole.m_textRows += part.m_textRows;
    }
    whole.m_text = std::move(text);
    // Rows appended by hand come after every captured row, as they would in one result.
    for (QVariantList &row : appended)
        whole.appendRow(std::move(row));
    return whole;
}

TCapturedRecordset TCapturedRecordset::picked(const TCapturedRecordset &shape, const QList<TRowSource> &rows)
{
    TCapturedRecordset whole(shape.m_columns, shape.m_kinds);
    const size_t columns = size_t(shape.columnCount());
    // The text is copied only when every row has it in the same types; otherwise every row is converted.
    const std::vector<Oid> *types = nullptr;
    // With no columns there is no text to copy, so the rows go through conversion.
    bool asText = columns > 0;
    for (const TRowSource &source : rows) {
        if (!asText)
            break;
        const TCapturedRecordset &from = *source.from;
        // A source row must be captured text and have at least the shape's columns.
        if (source.row < 0 || source.row >= from.m_textRows || from.m_text->types.size() < columns) {
            asText = false;
            break;
        }
        if (!types)
            types = &from.m_text->types;
        else if (!std::equal(types->begin(), types->begin() + qsizetype(columns), from.m_text->types.begin()))
            asText = false;
        if (!asText)
            break;
    }
    if (!asText || !types) {
        // Here each row is converted and cut or padded to the shape's columns.
        for (const TRowSource &source : rows) {
            QVariantList values = source.from->row(source.row);
            values.resize(whole.columnCount());
            whole.appendRow(std::move(values));
        }
        return whole;
    }
    auto text = std::make_shared<TRowText>();
    text->types.assign(types->begin(), types->begin() + qsizetype(columns));
    text->ends.reserve(size_t(rows.size()) * columns);
    text->nulls.reserve(size_t(rows.size()) * columns);
    for (const TRowSource &source : rows) {
        const TRowText &from = *source.from->m_text;
        // A source may have more columns than the shape; its row begins at row times its own
        // column count, and only the first cells are copied.
        const size_t first = size_t(source.row) * from.types.size();
        const quint32 start = first == 0 ? 0 : from.ends[first - 1];
        const quint32 end = from.ends[first + columns - 1];
        // The offset may be negative: a source row starting at byte 40 copied after 12 bytes gives
        // -28, so its end 45 becomes 17.
        const auto offset = qint64(text->bytes.size()) - qint64(start);
        text->bytes.insert(text->bytes.end(), from.bytes.begin() + start, from.bytes.begin() + end);
        for (size_t c = 0; c < columns; ++c) {
            text->ends.push_back(quint32(qint64(from.ends[first + c]) + offset));
            text->nulls.push_back(from.nulls[first + c]);
        }
    }
    whole.m_text = std::move(text);
    whole.m_textRows = int(rows.size());
    return whole;
}
