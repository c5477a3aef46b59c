/*
 * Checks that a kitchen send or void stores its chit as a KitchenChits row in the same
 * transaction, which a second connection can see once committed. Tests read the stored Chit_Data
 * back with KitchenChitRecord's readers and compare it with what the engine handed back. They also
 * check that other printing options, refusals and voids of unsent lines store nothing. Finally, a
 * captured recordset holding every column kind is round-tripped through its JSON form.
 */
#include "orders/KitchenChitRecord.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"

#include <QSignalSpy>
#include <QtTest>

using namespace OrderTestOutlet;

// The chit this terminal prints for a kitchen send or a void is written with it, in its transaction, before anything
// is printed: the engine prints nothing itself and hands the captured chit back.
class tst_KitchenChitRecord : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void sendKeepsItsChit();
    void sendUnderOtherOptionsKeepsNone_data();
    void sendUnderOtherOptionsKeepsNone();
    void voidOfKitchenLinesKeepsItsChit();
    void refusedOperationsKeepNothing();
    void capturedRowsReadAsTheyWere();

private:
    // Counts stored chits through the observer connection. An empty kind counts all chits;
    // otherwise the kind is added as a Chit_Kind filter.
    int chits(const QString &kind = QString())
    {
        return scalar(m_observer,
                      QStringLiteral("SELECT COUNT(*) FROM KitchenChits%1")
                          .arg(kind.isEmpty() ? QString() : QStringLiteral(" WHERE Chit_Kind='%1'").arg(kind)))
            .toInt();
    }
    QSqlDatabase m_observer;
};

void tst_KitchenChitRecord::initTestCase()
{
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_observer = connectAs(QStringLiteral("observer"));
}

// Station and printer names are set so the stored row can be checked against them. The order
// starts with two unsent lines, 1 and 2.
void tst_KitchenChitRecord::init()
{
    resetOutlet();
    m_context.Station_Name = QStringLiteral("till-1");
    m_context.ThisStationPrinter = QStringLiteral("receipt");
    addOrder(m_db, 10);
    addLine(m_db, 10, 1, m("2"));
    addLine(m_db, 10, 2, m("3"));
}

void tst_KitchenChitRecord::sendKeepsItsChit()
{
    QSignalSpy changes(m_engine->events(), &TOrderEvents::orderChanged);
    TOrderKitchenSendInfo info;
    QCOMPARE(m_engine->SendToKitchen(10, info).Code, QStringLiteral("OK"));
    QCOMPARE(changes.count(), 1);
    QVERIFY(!info.ChitID.isEmpty());
    QCOMPARE(info.ChitTime, info.EventTime);
    // Committed with the send: another terminal sees the chit beside the lines marked sent.
    QCOMPARE(scalar(m_observer, QStringLiteral("SELECT k.Chit_Kind || '/' || k.Station_Name || '/' || k.Printer_Name "
                                               "|| '/' || k.Master_ID || '/' || (k.Accepted_At IS NULL) || '/' || "
                                               "(k.First_Attempt = d.Sent_DateTime) FROM KitchenChits k, "
                                               "OrdersDetails d WHERE d.Detail_ID=1"))
                 .toString(),
             QStringLiteral("Kitchen/till-1/receipt/10/true/true"));
    // The chit kept is the one handed back.
    TOrderKitchenSendInfo kept;
    QString error;
    // ReadSend returns false and fills error when the data cannot be read; QVERIFY2 shows that
    // text on failure.
    QVERIFY2(KitchenChitRecord::ReadSend(
                 scalar(m_observer, QStringLiteral("SELECT Chit_Data FROM KitchenChits")).toString(), kept, &error),
             qPrintable(error));
    QCOMPARE(kept.MasterID, 10);
    QCOMPARE(kept.SentCount, 2);
    QCOMPARE(kept.ChitTime, info.ChitTime);
    QVERIFY(kept.MasterSnapshot && kept.ItemsSnapshot);
    QCOMPARE(kept.ItemsSnapshot->rowCount(), info.ItemsSnapshot->rowCount());
    QCOMPARE(kept.MasterSnapshot->value(0, QStringLiteral("Order_Seq")),
             info.MasterSnapshot->value(0, QStringLiteral("Order_Seq")));
}

void tst_KitchenChitRecord::sendUnderOtherOptionsKeepsNone_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("kitchen printers") << PrintingOption::KitchenPrinters;
    QTest::newRow("mix mode") << PrintingOption::MixMode;
    QTest::newRow("tablets") << PrintingOption::KitchenTablets;
}

// Under the other printing options no chit ID is handed back and no row is written.
void tst_KitchenChitRecord::sendUnderOtherOptionsKeepsNone()
{
    QFETCH(QString, option);
    m_context.PrintingOptions = option;
    TOrderKitchenSendInfo info;
    QCOMPARE(m_engine->SendToKitchen(10, info).Code, QStringLiteral("OK"));
    QVERIFY(info.ChitID.isEmpty());
    QCOMPARE(chits(), 0);
}

void tst_KitchenChitRecord::voidOfKitchenLinesKeepsItsChit()
{
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=1 WHERE Detail_ID=1"));
    TOrderVoidInfo info;
    QCOMPARE(m_engine->VoidAllItems(10, QStringLiteral("Manager"), QStringLiteral("Reason"), info).Code,
             QStringLiteral("OK"));
    QVERIFY(!info.ChitID.isEmpty());
    QCOMPARE(chits(KitchenChitRecord::VoidKind), 1);
    TOrderVoidInfo kept;
    QVERIFY(KitchenChitRecord::ReadVoid(
        scalar(m_observer, QStringLiteral("SELECT Chit_Data FROM KitchenChits")).toString(), kept));
    QCOMPARE(kept.Context.AuthorizedBy, QStringLiteral("Manager"));
    QCOMPARE(kept.Context.VoidDateTime, info.Context.VoidDateTime);
    QCOMPARE(kept.Items.size(), 2);
    QCOMPARE(kept.Items.first().FullDisplayedName, info.Items.first().FullDisplayedName);
    QCOMPARE(kept.Items.first().Price, info.Items.first().Price);
    QCOMPARE(kept.AllItems, true);
    QCOMPARE(kept.AffectedCount, 2);

    // A void of a line the kitchen never saw needs no chit.
    addLine(m_db, 10, 3, m("1"));
    QCOMPARE(m_engine->VoidItem(10, 3, QString(), QString(), info).Code, QStringLiteral("OK"));
    QVERIFY(info.ChitID.isEmpty());
    QCOMPARE(chits(), 1);
}

// The count of 1 is the first send's chit: the empty second send and the refused void add none.
// The reused info also has its ChitID cleared.
void tst_KitchenChitRecord::refusedOperationsKeepNothing()
{
    TOrderKitchenSendInfo info;
    QCOMPARE(m_engine->SendToKitchen(10, info).Code, QStringLiteral("OK"));
    QCOMPARE(m_engine->SendToKitchen(10, info).Desc, QStringLiteral("Nothing To Send To Kitchen!"));
    QVERIFY(info.ChitID.isEmpty());
    TOrderVoidInfo voided;
    QCOMPARE(m_engine->VoidItem(10, 1, QString(), QString(), voided).Code, QStringLiteral("Invalid"));
    QCOMPARE(chits(), 1);
}

// One row covers all eight column kinds, with non-ASCII text, quotes, a newline and sub-second
// times; a second row is all null. After writing and reading back, names, kinds and text forms
// match, and the nulls stay null.
void tst_KitchenChitRecord::capturedRowsReadAsTheyWere()
{
    TCapturedRecordset rows(
        {QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("Price"), QStringLiteral("Ratio"),
         QStringLiteral("Done"), QStringLiteral("Day"), QStringLiteral("At"), QStringLiteral("When")},
        {TSqlColumnKind::Text, TSqlColumnKind::Integer, TSqlColumnKind::Decimal, TSqlColumnKind::Float,
         TSqlColumnKind::Boolean, TSqlColumnKind::Date, TSqlColumnKind::Time, TSqlColumnKind::DateTime});
    rows.appendRow({QStringLiteral("حمص \"x\"\n2"), qlonglong(3), QStringLiteral("1.2500"), 0.5, true,
                    QDate(2024, 5, 1), QTime(20, 15, 30, 250), QDateTime(QDate(2024, 5, 1), QTime(20, 15, 30, 125))});
    rows.appendRow({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    TCapturedRecordset back;
    QVERIFY(KitchenChitRecord::ReadRecordset(KitchenChitRecord::RecordsetJson(rows), back));
    QCOMPARE(back.columnCount(), rows.columnCount());
    QCOMPARE(back.rowCount(), 2);
    for (int c = 0; c < rows.columnCount(); ++c) {
        QCOMPARE(back.columnName(c), rows.columnName(c));
        QCOMPARE(back.columnKind(c), rows.columnKind(c));
        QCOMPARE(back.value(0, c).toString(), rows.value(0, c).toString());
        QVERIFY(back.value(1, c).isNull());
    }
    // Malformed JSON is rejected, and an array given as a send record fails with a non-empty
    // error.
    QVERIFY(!KitchenChitRecord::ReadRecordset(QStringLiteral("{not json"), back));
    TOrderKitchenSendInfo send;
    QString error;
    QVERIFY(!KitchenChitRecord::ReadSend(QStringLiteral("[]"), send, &error));
    QVERIFY(!error.isEmpty());
}

// Runs with a core Qt application and no GUI.
QTEST_GUILESS_MAIN(tst_KitchenChitRecord)
#include "tst_kitchenchitrecord.moc"
