/*
 * Checks how SQL script text is cut into statements and how a script runs against a real database.
 * The splitter must keep semicolons that sit inside comments, quoted text, escaped text, quoted
 * names and dollar quotes as part of their statement, and must drop empty statements and leading
 * comments. The shipped scripts are split and each piece is expected to start with a statement
 * keyword. Running a script is expected to stop at the first failing statement and report its
 * number and text, leaving the statements before it in place.
 */
#include "core/DatabaseSchema.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

class tst_DatabaseSchema : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitStatements_data();
    void splitStatements();
    void shippedScriptsSplitCleanly();
    void scriptStopsAtTheFailingStatement();
};

void tst_DatabaseSchema::splitStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("plain") << "SELECT 1; SELECT 2;" << QStringList{"SELECT 1", "SELECT 2"};
    QTest::newRow("last without semicolon") << "SELECT 1;\nSELECT 2" << QStringList{"SELECT 1", "SELECT 2"};
    // Bare semicolons and comments with nothing else give an empty list, not a list of empty
    // strings.
    QTest::newRow("empty statements and comments only") << "; ;\n-- nothing; here\n/* nor; here */;" << QStringList{};
    // A comment before a statement is dropped. A comment inside one is kept as written, including
    // its semicolon and line break.
    QTest::newRow("leading comments dropped, inner kept")
        << "-- why;\nSELECT 1 -- one; two\n, 2;" << QStringList{"SELECT 1 -- one; two\n, 2"};
    QTest::newRow("nested block comment")
        << "SELECT /* a /* b; */ c; */ 1; SELECT 2" << QStringList{"SELECT /* a /* b; */ c; */ 1", "SELECT 2"};
    QTest::newRow("quoted text") << "SELECT 'a;b', 'it''s; fine'; SELECT 3"
                                 << QStringList{"SELECT 'a;b', 'it''s; fine'", "SELECT 3"};
    // In E'' text a backslash escapes the quote after it, so "\'" does not close the string and
    // its semicolon stays inside.
    QTest::newRow("escaped text") << "SELECT E'\\';x', E'\\n'; SELECT 4"
                                  << QStringList{"SELECT E'\\';x', E'\\n'", "SELECT 4"};
    // The "e" that ends "name" is part of a word, so this is ordinary text. The backslash is
    // literal and the quote after it closes the string.
    QTest::newRow("a name ending in e is no escape prefix")
        << "SELECT name'x\\'; SELECT 5" << QStringList{"SELECT name'x\\'", "SELECT 5"};
    QTest::newRow("quoted name") << "SELECT 1 AS \"a;\"\"b\"; SELECT 6"
                                 << QStringList{"SELECT 1 AS \"a;\"\"b\"", "SELECT 6"};
    QTest::newRow("dollar quotes") << "DO $body$ BEGIN PERFORM 1; END $body$; SELECT $$;$$"
                                   << QStringList{"DO $body$ BEGIN PERFORM 1; END $body$", "SELECT $$;$$"};
    // A dollar sign followed by a digit is a parameter, so "$1;" ends the statement and opens no
    // dollar quote.
    QTest::newRow("positional parameter is no quote") << "SELECT $1; SELECT 7" << QStringList{"SELECT $1", "SELECT 7"};
}

void tst_DatabaseSchema::splitStatements()
{
    QFETCH(QString, sql);
    // QTEST compares the result with the row's "statements" column by name.
    QTEST(DatabaseSchema::splitStatements(sql), "statements");
}

void tst_DatabaseSchema::shippedScriptsSplitCleanly()
{
    // Every statement of the shipped scripts starts with a keyword, not with a piece of the one before.
    for (const QString &name : {QStringLiteral("baseline.sql"), QStringLiteral("Upgrade_From_450_To_500.sql")}) {
        const QStringList statements = DatabaseSchema::splitStatements(DatabaseSchema::scriptText(name));
        // More than ten statements per script catches a script that came back empty or as one
        // lump.
        QVERIFY2(statements.size() > 10, qPrintable(name));
        for (const QString &s : statements) {
            // The first word runs up to the first space. A statement cut in the wrong place starts
            // with a fragment and fails this check, and so does one that starts with a line break.
            const QString word = s.section(QLatin1Char(' '), 0, 0);
            QVERIFY2(QStringList({"CREATE", "ALTER", "INSERT", "DELETE", "UPDATE", "DROP"}).contains(word),
                     qPrintable(name + QLatin1String(": ") + s.left(60)));
        }
    }
}

void tst_DatabaseSchema::scriptStopsAtTheFailingStatement()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("script"));
    QString error;
    QVERIFY(!DatabaseSchema::runScript(db,
                                       QStringLiteral("CREATE TABLE a (x INT);\n-- the second one fails\n"
                                                      "INSERT INTO no_such_table VALUES (1);\nCREATE TABLE b (x INT);"),
                                       &error));
    // The INSERT is counted as statement 2: the comment before it is dropped and does not count as
    // a statement of its own.
    QVERIFY2(error.startsWith(QLatin1String("statement 2 (INSERT INTO no_such_table VALUES (1)): ")),
             qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("no_such_table")), qPrintable(error));
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT to_regclass('a') IS NOT NULL, to_regclass('b') IS NOT NULL")));
    QVERIFY(q.next());
    // Table a exists and table b does not, so runScript stops at the failure but does not undo
    // what ran before it.
    QVERIFY(q.value(0).toBool());
    QVERIFY(!q.value(1).toBool());

    // A semicolon inside quoted text must not split the INSERT when the script actually runs.
    QVERIFY2(
        DatabaseSchema::runScript(db, QStringLiteral("CREATE TABLE c (x TEXT); INSERT INTO c VALUES ('a;b')"), &error),
        qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_DatabaseSchema)
#include "tst_databaseschema.moc"
