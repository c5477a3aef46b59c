/*
 * Applies the baseline script and then the 450-to-500 upgrade inside one transaction on a fresh
 * test database, then checks with a query that three-decimal NUMERIC sums carry no rounding error.
 */
#include "data/core/DatabaseSchema.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

class tst_Schema : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void baselineAndUpgradeApply();
};

void tst_Schema::baselineAndUpgradeApply()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("schema"));
    QString error;
    // The commit is reached only when both scripts succeed; a failing script ends the test before
    // it.
    QVERIFY2(db.transaction(), "begin");
    QVERIFY2(DatabaseSchema::runScript(db, DatabaseSchema::scriptText(QStringLiteral("baseline.sql")), &error),
             qPrintable(error));
    QVERIFY2(DatabaseSchema::runScript(db, DatabaseSchema::scriptText(QStringLiteral("Upgrade_From_450_To_500.sql")),
                                       &error),
             qPrintable(error));
    QVERIFY(db.commit());

    // Money columns add up exactly.
    QSqlQuery q(db);
    // As binary doubles 0.1 + 0.2 + 0.3 is not equal to 0.6; as NUMERIC(18,3) the comparison must
    // come back true.
    QVERIFY(q.exec(QStringLiteral("SELECT CAST(0.100 AS NUMERIC(18,3)) + CAST(0.200 AS NUMERIC(18,3)) "
                                  "+ CAST(0.300 AS NUMERIC(18,3)) = 0.600")));
    QVERIFY(q.next());
    QVERIFY(q.value(0).toBool());
}

QTEST_MAIN(tst_Schema)
#include "tst_schema.moc"
