// The named-parameter parser: ":Name" markers of a statement turned into the server's positional placeholders.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// A statement whose ":Name" markers became positional "$n" placeholders, one per occurrence in order.
// Quoted text (also E'' and dollar quoting), quoted identifiers, comments and "::" casts are left alone.
struct TNamedParameterSql {
    QString Text;
    QStringList Names;
    QString Error; // not empty when the statement cannot be parsed
};
TNamedParameterSql ParseNamedParameters(QStringView sql);
// Whether a character may stand inside an unquoted SQL name: a letter, a digit or "_".
bool IsSqlIdentifierChar(QChar c);
