#include "data/core/DatabaseSchema.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

// Resources of a static library are only linked in when something names them.
static void initSchemaResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(schema);
        return true;
    }();
    Q_UNUSED(done);
}

namespace DatabaseSchema {

QString scriptText(const QString &name)
{
    initSchemaResources();
    QFile f(QStringLiteral(":/db/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool runScript(QSqlDatabase &db, const QString &sql, QString *error)
{
    // Without bound values the driver sends the text as one simple query, which may hold many statements.
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace DatabaseSchema
