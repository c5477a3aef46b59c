/*
 * Reads the schema scripts compiled into the program as resources and runs them one statement at a
 * time. splitStatements walks the text once and copies quoted text, quoted names, dollar-quoted
 * bodies and comments whole, so only a bare semicolon ends a statement. runScript then sends each
 * piece unprepared, with the caller's deadline, and stops at the first EDatabaseError. scriptText
 * must register the resource before any read, so it asks for the registration on every call,
 * though the registration runs only once.
 */
#include "core/DatabaseSchema.h"

#include "core/NamedParameterParser.h"
#include "core/SqlStatement.h"

#include <QFile>

// Resources of a static library are only linked in when something names them.
static void initSchemaResources()
{
    // A function-local static is initialised once, on the first call, so the resource is
    // registered once however often scripts are read.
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
    // For example, "baseline.sql" is read from ":/db/baseline.sql". A file that cannot be opened
    // gives an empty string, which callers treat as a missing script.
    QFile f(QStringLiteral(":/db/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool runScript(QSqlDatabase &db, const QString &sql, QString *error, int callBoundMs)
{
    // Each statement goes on its own, so that an error further on cannot pass unseen behind the first result.
    const QStringList statements = splitStatements(sql);
    for (qsizetype i = 0; i < statements.size(); ++i) {
        try {
            // Run once each: sent as they are, not prepared on the connection.
            TSqlStatement(db, statements[i]).setDeadlineMs(callBoundMs).setPrepared(false).exec();
        } catch (const EDatabaseError &e) {
            if (error) {
                // The failed statement is named by its first line, with whitespace collapsed. Past
                // 80 characters it is cut to 77 plus "...", so the head is at most 80 long. The
                // number is 1-based: the third statement reads "statement 3 (...)".
                QString head = statements[i].section(QLatin1Char('\n'), 0, 0).simplified();
                if (head.size() > 80)
                    head = head.left(77) + QStringLiteral("...");
                *error = QStringLiteral("statement %1 (%2): %3").arg(i + 1).arg(head, e.message());
            }
            // Statements already run stay done; undoing them is left to the caller's transaction.
            return false;
        }
    }
    return true;
}

QStringList splitStatements(const QString &sql)
{
    QStringList statements;
    QString current;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    bool content = false; // the current statement has begun: blanks and comments before it are dropped
    // Closes the statement under way. It is trimmed and kept only if something besides blanks and
    // comments was seen, so ";;" or a trailing ";" adds nothing.
    const auto finish = [&] {
        if (content)
            statements << current.trimmed();
        current.clear();
        content = false;
    };
    while (i < n) {
        const QChar c = sql[i];
        // At the last character next is a null QChar, which matches neither two-character opener.
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        // A line comment runs up to and including its newline, or to the end of the text. It is
        // kept inside a statement and dropped before one.
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n : end + 1;
            if (content)
                current += sql.mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // Block comments nest.
            int depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (sql[j] == QLatin1Char('/') && j + 1 < n && sql[j + 1] == QLatin1Char('*')) {
                    ++depth;
                    j += 2;
                } else if (sql[j] == QLatin1Char('*') && j + 1 < n && sql[j + 1] == QLatin1Char('/')) {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            if (content)
                current += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // E'...' strings take backslash escapes; elsewhere a doubled quote stands for one.
            const bool backslashes = c == QLatin1Char('\'') && i > 0 &&
                                     (sql[i - 1] == QLatin1Char('E') || sql[i - 1] == QLatin1Char('e')) &&
                                     (i < 2 || !IsSqlIdentifierChar(sql[i - 2]));
            // The E counts only when it is not the end of a longer word. In E'a\'b' the backslash
            // skips the quote it escapes, while in name'x' the e follows an identifier character
            // and plain quoting applies.
            qsizetype j = i + 1;
            while (j < n) {
                if (backslashes && sql[j] == QLatin1Char('\\')) {
                    j += 2;
                } else if (sql[j] == c) {
                    // A doubled quote, as in 'it''s', is copied as part of the text instead of
                    // ending it.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                    } else {
                        ++j;
                        break;
                    }
                } else {
                    ++j;
                }
            }
            current += sql.mid(i, j - i);
            content = true;
            // An unclosed quote runs to the end of the text. A backslash as the last character
            // leaves j at n + 1, and the clamp keeps i within the text.
            i = qMin(j, n);
        } else if (c == QLatin1Char('$') && (i == 0 || !IsSqlIdentifierChar(sql[i - 1]))) {
            // $tag$ ... $tag$, where the tag may be empty; "$1" and the like are no quotes.
            qsizetype j = i + 1;
            // The tag is the run of identifier characters after the '$'. When the first of them is
            // a digit the scan does not move, so "$1" is copied as a plain '$' and then the digit.
            while (j < n && IsSqlIdentifierChar(sql[j]) && !sql[i + 1].isDigit())
                ++j;
            if (j < n && sql[j] == QLatin1Char('$')) {
                // The tag includes both dollars, as in "$body$" or "$$". The body runs to the next
                // occurrence of the same tag, or to the end of the text when none follows.
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype close = sql.indexOf(tag, j + 1);
                const qsizetype stop = close < 0 ? n : close + tag.size();
                current += sql.mid(i, stop - i);
                i = stop;
            } else {
                current += c;
                ++i;
            }
            content = true;
        } else if (c == QLatin1Char(';')) {
            // A semicolon outside any quote or comment ends the statement; the semicolon itself is
            // not kept.
            finish();
            ++i;
        } else {
            // Blanks before the first visible character of a statement are dropped.
            if (!c.isSpace())
                content = true;
            if (content)
                current += c;
            ++i;
        }
    }
    // The last statement needs no closing semicolon.
    finish();
    return statements;
}

} // namespace DatabaseSchema
