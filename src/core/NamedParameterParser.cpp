/*
 * Rewrites a SQL statement that names its parameters as ":Name" into one with positional "$1",
 * "$2", … placeholders, listing the names in Names in the order they occur. One pass copies quoted
 * text, quoted names, line comments, nested block comments and dollar-quoted text untouched, so a
 * colon inside them is never taken for a parameter, and "::" casts pass through. Positional "$n"
 * in the input is refused; an unclosed quote or comment sets Error and returns the text built so
 * far.
 */
#include "core/NamedParameterParser.h"

namespace {

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// Where the quoted text (or name) that opens at `open` ends: the index of its closing quote, -1 when it never
// closes. A doubled quote stands for one; with `backslashes` a backslash takes the character after it as it is.
qsizetype closingQuote(QStringView sql, qsizetype open, bool backslashes)
{
    // A backslash step of two may pass the end; the loop then stops and -1 is returned, as for any
    // unclosed quote.
    const QChar quote = sql[open];
    const qsizetype n = sql.size();
    qsizetype j = open + 1;
    while (j < n) {
        if (backslashes && sql[j] == u'\\') {
            j += 2;
            continue;
        }
        if (sql[j] == quote) {
            // In 'it''s' the doubled quote is skipped, so the last quote closes it.
            if (j + 1 < n && sql[j + 1] == quote) {
                j += 2;
                continue;
            }
            return j;
        }
        ++j;
    }
    return -1;
}

} // namespace

bool IsSqlIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

TNamedParameterSql ParseNamedParameters(QStringView sql)
{
    TNamedParameterSql out;
    const qsizetype n = sql.size();
    QString &text = out.Text;
    text.reserve(n + 16);
    const QString unterminated = QStringLiteral("The database statement has an unterminated quoted text or comment.");
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        const QChar prev = i > 0 ? sql[i - 1] : QChar();
        if (c == u'\'' || c == u'"') {
            // E'...' allows backslash escapes; the E is already copied.
            const bool escapes =
                c == u'\'' && (prev == u'E' || prev == u'e') && (i < 2 || !IsSqlIdentifierChar(sql[i - 2]));
            const qsizetype j = closingQuote(sql, i, escapes);
            if (j < 0) {
                out.Error = unterminated;
                return out;
            }
            text += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'-' && next == u'-') {
            qsizetype j = i;
            // The newline is not consumed here; the next pass copies it as an ordinary character.
            while (j < n && sql[j] != u'\n')
                ++j;
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == u'/' && next == u'*') {
            // Block comments nest in PostgreSQL.
            int depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (sql[j] == u'/' && j + 1 < n && sql[j + 1] == u'*') {
                    ++depth;
                    j += 2;
                } else if (sql[j] == u'*' && j + 1 < n && sql[j + 1] == u'/') {
                    --depth;
                    j += 2;
                    if (depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            if (depth != 0) {
                out.Error = unterminated;
                return out;
            }
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == u'$' && !IsSqlIdentifierChar(prev)) {
            if (next.isDigit()) {
                out.Error = QStringLiteral("The database statement must name its parameters (\":Name\").");
                return out;
            }
            // A dollar-quoted text: $tag$ ... $tag$ with an optional tag.
            qsizetype j = i + 1;
            // With no closing "$" ("$x" in an identifier-free spot), only the "$" is copied and
            // the rest follows normally.
            while (j < n && IsSqlIdentifierChar(sql[j]) && !(j == i + 1 && sql[j].isDigit()))
                ++j;
            if (j < n && sql[j] == u'$') {
                const QStringView tag = sql.mid(i, j - i + 1);
                // The whole tag, dollars included ("$fn$"), must recur to close the text.
                const qsizetype end = sql.indexOf(tag, j + 1);
                if (end < 0) {
                    out.Error = unterminated;
                    return out;
                }
                text += sql.mid(i, end + tag.size() - i);
                i = end + tag.size();
            } else {
                text += c;
                ++i;
            }
        } else if (c == u':' && next == u':') {
            text += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && isIdentifierStart(next)) {
            qsizetype j = i + 1;
            while (j < n && IsSqlIdentifierChar(sql[j]))
                ++j;
            out.Names << sql.mid(i + 1, j - i - 1).toString();
            // Each occurrence gets its own number: ":a = :a" becomes "$1 = $2" with Names ["a",
            // "a"].
            text += u'$' + QString::number(out.Names.size());
            i = j;
        } else {
            text += c;
            ++i;
        }
    }
    return out;
}
