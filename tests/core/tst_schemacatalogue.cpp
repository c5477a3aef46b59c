/*
 * Checks the in-code schema catalogue against the schema the database actually gets and against
 * its own lookup rules. catalogueMatchesDatabase applies the schema to a test database and renders
 * information_schema and the catalogue into one line format, one heading per relation and one line
 * per column, then compares them line by line. lookups checks the case-insensitive name lookups
 * and the column details. referenceTablesAndLevels checks each relation's leading tenant columns
 * and the exact set of reference tables with their levels. databaseType and describe give both
 * sides the same spelling.
 */
#include "core/SchemaCatalogue.h"
#include "support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace SchemaCatalogue;

namespace {

// The catalogue's type of a column as information_schema spells it.
QString databaseType(const TColumnDef &c)
{
    // Bool columns are stored as smallint, Decimal uses size and scale as numeric's precision and
    // scale, and every Timestamp has precision 3.
    switch (c.type) {
    case TColumnType::Int64:
        return QStringLiteral("bigint");
    case TColumnType::Int32:
        return QStringLiteral("integer");
    case TColumnType::Bool:
        return QStringLiteral("smallint");
    case TColumnType::Decimal:
        return QStringLiteral("numeric(%1,%2)").arg(c.size).arg(c.scale);
    case TColumnType::Timestamp:
        return QStringLiteral("timestamp(3) without time zone");
    case TColumnType::Date:
        return QStringLiteral("date");
    case TColumnType::Text:
        return QStringLiteral("character varying(%1)").arg(c.size);
    case TColumnType::Memo:
        return QStringLiteral("text");
    }
    // Reached only for a value outside the enumerators. An empty type matches no database line, so
    // such a column fails the comparison.
    return {};
}

QString describe(const QString &table, const QString &column, const QString &type, bool nullable)
{
    // For example, ("ordersmaster", "master_id", "bigint", false) gives "ordersmaster.master_id
    // bigint not null".
    return QStringLiteral("%1.%2 %3%4").arg(table, column, type, nullable ? QString() : QStringLiteral(" not null"));
}

} // namespace

class tst_SchemaCatalogue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void catalogueMatchesDatabase();
    void lookups();
    void referenceTablesAndLevels();
};

void tst_SchemaCatalogue::catalogueMatchesDatabase()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("catalogue"));

    // Both sides described the same way: one line per column in order, and one per relation with its kind.
    QStringList fromDatabase;
    QSqlQuery q(db);
    // The join adds each relation's table_type. Ordering by name and then ordinal_position lists
    // each relation's columns together and in declared order.
    QVERIFY2(q.exec(QStringLiteral(
                 "SELECT c.table_name, t.table_type, c.column_name, c.data_type, c.character_maximum_length, "
                 "c.numeric_precision, c.numeric_scale, c.datetime_precision, c.is_nullable "
                 "FROM information_schema.columns c JOIN information_schema.tables t USING (table_schema, table_name) "
                 "WHERE c.table_schema = current_schema() ORDER BY c.table_name, c.ordinal_position")),
             qPrintable(q.lastError().text()));
    QString lastTable;
    while (q.next()) {
        const QString table = q.value(0).toString();
        // information_schema reports "VIEW" for views and "BASE TABLE" for tables.
        const bool isView = q.value(1).toString() == QLatin1String("VIEW");
        // Writes a heading when the name changes; this works only because the query keeps a
        // relation's columns together.
        if (table != lastTable)
            fromDatabase << QStringLiteral("%1 %2").arg(table,
                                                        isView ? QStringLiteral("view") : QStringLiteral("table"));
        lastTable = table;
        QString type = q.value(3).toString();
        // Gives the same spelling databaseType builds, e.g. numeric with precision 12 and scale 3
        // becomes "numeric(12,3)".
        if (type == QLatin1String("numeric"))
            type += QStringLiteral("(%1,%2)").arg(q.value(5).toInt()).arg(q.value(6).toInt());
        else if (type == QLatin1String("character varying"))
            type += QStringLiteral("(%1)").arg(q.value(4).toInt());
        else if (type.startsWith(QLatin1String("timestamp")))
            type.replace(QLatin1String("timestamp"), QStringLiteral("timestamp(%1)").arg(q.value(7).toInt()));
        // Views report every column as nullable; only the tables' nullability is compared.
        fromDatabase << describe(table, q.value(2).toString(), type,
                                 isView || q.value(8).toString() == QLatin1String("YES"));
    }

    // Pointers avoid copying the definitions while sorting. Names are compared in lower case, as
    // the database reports them.
    QList<const TTableDef *> ordered;
    for (const TTableDef &t : tables())
        ordered << &t;
    std::sort(ordered.begin(), ordered.end(),
              [](const TTableDef *a, const TTableDef *b) { return a->name.toLower() < b->name.toLower(); });
    QStringList fromCatalogue;
    for (const TTableDef *t : std::as_const(ordered)) {
        const QString table = t->name.toLower();
        fromCatalogue << QStringLiteral("%1 %2").arg(table, t->kind == TTableKind::View ? QStringLiteral("view")
                                                                                        : QStringLiteral("table"));
        // Columns stay in declared order, which must match ordinal_position in the database.
        for (const TColumnDef &c : t->columns) {
            fromCatalogue << describe(table, c.name.toLower(), databaseType(c),
                                      t->kind == TTableKind::View || c.nullable);
        }
    }

    // Show the first difference rather than two lists of some four hundred lines.
    for (qsizetype i = 0; i < qMax(fromDatabase.size(), fromCatalogue.size()); ++i) {
        const QString d = fromDatabase.value(i, QStringLiteral("<end>"));
        const QString c = fromCatalogue.value(i, QStringLiteral("<end>"));
        QVERIFY2(d == c, qPrintable(QStringLiteral("line %1: database \"%2\", catalogue \"%3\"").arg(i).arg(d, c)));
    }
}

void tst_SchemaCatalogue::lookups()
{
    // Lookups accept any letter case and return the declared spelling; an unknown name gives an
    // empty string.
    QCOMPARE(canonicalTableName(u"ordersmaster"), QStringLiteral("OrdersMaster"));
    QCOMPARE(canonicalTableName(u"no_such_table"), QString());
    QCOMPARE(canonicalColumnName(u"ordersmaster", u"master_id"), QStringLiteral("Master_ID"));
    QCOMPARE(canonicalColumnName(u"OrdersMaster", u"value_net_without_vat"), QStringLiteral("Value_Net_Without_VAT"));
    QCOMPARE(canonicalColumnName(u"ordersdetails", u"issent"), QStringLiteral("isSent"));
    // One column, two spellings: each relation keeps its own.
    QCOMPARE(canonicalColumnName(u"ordersdetails", u"item_qty"), QStringLiteral("Item_Qty"));
    QCOMPARE(canonicalColumnName(u"ordersdetailsstationsview", u"item_qty"), QStringLiteral("Item_QTY"));
    QCOMPARE(canonicalColumnName(u"ordersmasterview", u"payments_status"), QStringLiteral("Payments_Status"));
    // Payments_Status exists only in the view, so the lookup is per relation and finds nothing on
    // the table.
    QCOMPARE(canonicalColumnName(u"ordersmaster", u"payments_status"), QString());

    QCOMPARE(columnType(u"OrdersMaster", u"Order_Tips"), std::optional(TColumnType::Decimal));
    // column() returns a pointer, dereferenced here only because the column is known to exist.
    QCOMPARE(column(u"OrdersMaster", u"Order_Tips")->scale, 3);
    QCOMPARE(column(u"OrdersMaster", u"Order_Tips")->nullable, true);
    QCOMPARE(columnType(u"OrdersPayments", u"Working_Date"), std::optional(TColumnType::Date));
    QCOMPARE(columnType(u"OrdersDetails", u"isComplementary"), std::optional(TColumnType::Bool));
    QCOMPARE(columnType(u"OrdersMaster", u"Master_Remarks"), std::optional(TColumnType::Memo));
    QCOMPARE(column(u"AfterKitchenVoids", u"Item_Name")->size, 1024);
    QCOMPARE(columnType(u"OrdersMaster", u"nothing"), std::nullopt);

    const TTableDef *view = table(u"OrdersMasterView");
    QVERIFY(view);
    QCOMPARE(view->kind, TTableKind::View);
    // The view begins with all of OrdersMaster's columns in the same order, and Payments_Status is
    // its last column.
    QCOMPARE(view->columnNames().mid(0, table(u"OrdersMaster")->columns.size()), table(u"OrdersMaster")->columnNames());
    QCOMPARE(view->columnNames().last(), QStringLiteral("Payments_Status"));
}

void tst_SchemaCatalogue::referenceTablesAndLevels()
{
    QMap<QString, TTenantLevel> reference;
    // Collects the relations flagged as reference tables under their declared names, while
    // checking the tenant columns of every relation.
    for (const TTableDef &t : tables()) {
        if (t.reference)
            reference.insert(t.name, t.level);
        // Every row carries exactly the tenant columns of its level, first.
        const QStringList tenant = tenantColumns(t.level);
        QCOMPARE(t.columnNames().mid(0, tenant.size()), tenant);
    }
    // Compared as a whole map, so any table added to or dropped from the reference set, or moved
    // to another level, fails the test.
    const QMap<QString, TTenantLevel> expected{
        {"AppTags", TTenantLevel::None},
        {"OrdersKinds", TTenantLevel::None},
        {"PaymentMethods", TTenantLevel::None},
        {"CustomersCOA", TTenantLevel::Restaurant},
        {"DeliveryCompanies", TTenantLevel::Restaurant},
        {"RestaurantFees", TTenantLevel::Restaurant},
        {"MenusAddOns", TTenantLevel::Restaurant},
        {"MenusAnnouncements", TTenantLevel::Restaurant},
        {"MenusCategories", TTenantLevel::Restaurant},
        {"MenusItems", TTenantLevel::Restaurant},
        {"MenusItemsInCategories", TTenantLevel::Restaurant},
        {"MenusItemsInStations", TTenantLevel::Restaurant},
        {"MenusItemsModifiersSets", TTenantLevel::Restaurant},
        {"MenusItemsTags", TTenantLevel::Restaurant},
        {"MenusModifiersInSets", TTenantLevel::Restaurant},
        {"MenusModifiersSets", TTenantLevel::Restaurant},
        {"Menus", TTenantLevel::Outlet},
        {"DinnerSections", TTenantLevel::Outlet},
        {"DinnerTables", TTenantLevel::Outlet},
        {"KitchenStations", TTenantLevel::Outlet},
    };
    QCOMPARE(reference, expected);
    // Relations outside the reference set have levels too.
    QCOMPARE(table(u"OrdersMaster")->level, TTenantLevel::Outlet);
    QCOMPARE(table(u"DatabaseVersion")->level, TTenantLevel::None);
}

QTEST_GUILESS_MAIN(tst_SchemaCatalogue)
#include "tst_schemacatalogue.moc"
