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

} // namespace PgText
