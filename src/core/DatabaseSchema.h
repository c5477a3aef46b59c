// The schema scripts of the outlet database, as the program ships them.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace DatabaseSchema {

// The text of a schema script shipped inside the program (":/db/<name>"); empty when there is none.
QString scriptText(const QString &name);

// Runs a script of several statements through the connection, one statement after the other, and
// stops at the first that fails. The caller owns the transaction. Returns false with `error` naming
// the failed statement. Each statement waits at most `callBoundMs` for the server (0: no bound).
bool runScript(QSqlDatabase &db, const QString &sql, QString *error, int callBoundMs = 0);

// The statements of a script, split at the semicolons that end them: semicolons inside quoted
// text, quoted names, dollar-quoted bodies and comments do not count. Empty statements are left out.
QStringList splitStatements(const QString &sql);

} // namespace DatabaseSchema
