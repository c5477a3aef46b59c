#pragma once

#include <QSqlDatabase>
#include <QString>

namespace DatabaseSchema {

// The text of a schema script shipped inside the program (":/db/<name>"); empty when there is none.
QString scriptText(const QString &name);

// Runs a script of several statements through the connection, as one batch. The caller owns the
// transaction. Returns false with `error` set when any statement fails.
bool runScript(QSqlDatabase &db, const QString &sql, QString *error);

} // namespace DatabaseSchema
