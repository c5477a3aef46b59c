// PostgreSQL values in their text form: the type ids the SQL layer binds and reads, and a value's text read
// into a QVariant. Internal to the SQL layer of core.
#pragma once

#include "core/CapturedRecordset.h"

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <QVariant>

namespace PgText {

// Type ids of the PostgreSQL catalogue that parameters declare and results are read by.
enum : unsigned int {
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

// The null value of a column of this type.
QVariant nullOf(unsigned int type);
// What a column of this type holds.
TSqlColumnKind kindOf(unsigned int type);
// "YYYY-MM-DD HH:MM:SS[.ffffff]" as the server writes a TIMESTAMP, read without a parser; false for any
// other text.
bool parseTimestamp(const QByteArray &raw, QDate *date, QTime *time);
// A value as the server wrote it, read into its type: NUMERIC stays exact text, timestamps are local
// date-times.
QVariant fromText(const char *text, int length, unsigned int type);
// The same, for a cell of the result numbered `result` (from newResultNumber()): a date-time equal in text to
// the one this thread converted last for the same result is that one again. Making a local date-time asks the C
// library for the zone, which reads /etc/localtime again every time, and a report's rows repeat their dates (a
// day's orders one after the other). Kept within one result only, so a zone changed between two reads is seen.
QVariant fromText(const char *text, int length, unsigned int type, quint64 result);
// A number no result had before, never 0.
quint64 newResultNumber();

} // namespace PgText
