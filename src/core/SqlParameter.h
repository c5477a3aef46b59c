// A statement parameter: its declared type, width and value, and how it is written for the server.
#pragma once

#include "core/Money.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// The types a statement parameter may declare. ftBoolean binds as SMALLINT 0/1, the form of every flag
// column; ftUnknown and ftBlob exist so that a parameter without a usable type can be refused.
enum class TFieldType {
    ftUnknown,
    ftSmallint,
    ftInteger,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftWideString,
    ftLargeint,
    ftFMTBcd,
    ftWideMemo,
    ftBlob,
};

// One typed statement parameter. An invalid Value means "not assigned" (refused); a null QVariant
// (see DbNull) binds SQL NULL. Size is the text capacity in characters.
struct TDatabaseParameter {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    QVariant Value;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;

    static TDatabaseParameter Create(const QString &name, TFieldType dataType, const QVariant &value, int size,
                                     int precision, int scale);

    // Shortcuts for the usual column kinds.
    static TDatabaseParameter LargeInt(const QString &name, qint64 value);
    static TDatabaseParameter Integer(const QString &name, int value);
    static TDatabaseParameter SmallInt(const QString &name, int value);
    static TDatabaseParameter Flag(const QString &name, bool value);
    // Money as decimal(precision, scale); the amount is rounded half away from zero to the scale.
    static TDatabaseParameter Money(const QString &name, TMoney value, int precision = 18, int scale = 3);
    static TDatabaseParameter WideString(const QString &name, const QString &value, int capacity);
    static TDatabaseParameter WideMemo(const QString &name, const QString &value);
    static TDatabaseParameter DateTime(const QString &name, const QDateTime &value);
    static TDatabaseParameter Date(const QString &name, const QDate &value);
    static TDatabaseParameter Null(const QString &name, TFieldType dataType, int size = 0, int precision = 0,
                                   int scale = 0);
};
using TDatabaseParameters = QList<TDatabaseParameter>;

// The value that binds SQL NULL.
QVariant DbNull();

// A parameter as the server receives it: its type id and its value as text (none for NULL).
struct TBoundSqlParameter {
    unsigned int Type = 0;
    bool IsNull = false;
    QByteArray Text;
};
// Checks a parameter against what it declares (an assigned value, a type that can be bound, a text capacity,
// a decimal precision) and writes its value as the server reads it. Refusals raise EDatabaseError, a text
// longer than its capacity raises EDatabaseValueTooLong.
TBoundSqlParameter BindSqlParameter(const TDatabaseParameter &p);
