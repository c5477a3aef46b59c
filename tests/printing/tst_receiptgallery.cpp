// The demo outlet's documents end to end: the demo menu, fees and receipt settings, an order taken through the
// order engine and printed through the printing modules. Each document is also written as a picture to
// $PELVORO_TEST_OUTPUT/receipts (the README shows them: copy them to docs/images).
#include "OutletSeed.h"
#include "PrintingFixtures.h"
#include "api/CorvaneJsonSafe.h"
#include "core/FormatSettingsUnit.h"
#include "core/TerminalConstants.h"
#include "printing/KitchenPrintingDataModule.h"
#include "printing/ReceiptPrintingDataModule.h"
#include "reporting/ReportPainter.h"
#include "support/OrderTestCase.h"
#include "support/SourceTree.h"

#include <QSqlQuery>
#include <QtTest>

using namespace OrderTestOutlet;
using namespace PrintingFixtures;

namespace {

// Builds a path under the source tree's demo folder by plain concatenation, so `name` is relative:
// "outlet.json" gives the demo folder's outlet.json.
QString demoFile(const char *name)
{
    return SourceTreePath(QStringLiteral("demo/")) + QLatin1String(name);
}

QString outputFolder()
{
    // The folder comes from PELVORO_TEST_OUTPUT when it is set and from the system temporary
    // folder otherwise, with "/receipts" appended in both cases.
    const QString folder = qEnvironmentVariable("PELVORO_TEST_OUTPUT", QDir::tempPath()) + QStringLiteral("/receipts");
    // mkpath creates any missing parents and does nothing harmful when the folder exists; it runs
    // on every call, so each picture keep writes finds its folder.
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// One demo outlet drives one test: initTestCase seeds it and wires the order engine and both
// printing modules to the shared database and to m_scope, and demoDineInOrder then takes a single
// order through the kitchen, the check, closing and the tax invoice, keeping a picture after each
// document.
class tst_ReceiptGallery : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void demoDineInOrder();

private:
    // One unit of a demo menu item (with its add-ons) as the add-item dialog would hand it over.
    TOrderItemInput menuItem(qint64 itemId, int quantity, const QList<qint64> &addOns = {});
    // Opens a dine-in order on the given table and fills it with a fixed set of ten dishes; any
    // engine failure ends the whole run with qFatal.
    qint64 openTable(qint64 tableId, const QString &section, const QString &table, int persons);
    // Writes the last document the sink was given as `name`.png (A4 pages at a lower resolution).
    void keep(const QString &name);

    // The outlet as read from the demo outlet file; its ids set the engine context and the
    // printing tenant, and its names the report header.
    TDemoOutlet m_demo;
    // Owns the recording sink and the spooler; m_sink and m_scope.Spooler point into it, so it
    // must outlive both modules.
    std::unique_ptr<TRecordingPrinting> m_printing;
    TRecordingSink *m_sink = nullptr;
    // The modules take a copy of this scope through their lambdas at every call, so changing a
    // field here, such as Receipt_Language, affects the next print without rebuilding a module.
    TPrintingScope m_scope;
    std::unique_ptr<TReceiptPrintingDataModule> m_receipts;
    std::unique_ptr<TKitchenPrintingDataModule> m_kitchen;
};

void tst_ReceiptGallery::initTestCase()
{
    // Without a database the whole case is skipped rather than failed, and the returned text says
    // why.
    if (const QString why = openOutletDatabase(QStringLiteral("demo terminal")); !why.isEmpty())
        QSKIP(qPrintable(why));
    QString error;
    // The demo file is loaded first because seeding works from the loaded m_demo.
    QVERIFY2(loadDemoOutlet(demoFile("outlet.json"), &m_demo, &error), qPrintable(error));
    TSeedResult seeded;
    QVERIFY2(seedDemoOutlet(m_db, m_demo, QDate(2025, 3, 14), &seeded, &error), qPrintable(error));
    // Both the call's result and the seeded flag must hold before anything else runs.
    QVERIFY(seeded.seeded);

    // The receipt settings the back office gives the demo station.
    QFile backOffice(demoFile("backoffice.json"));
    QVERIFY(backOffice.open(QIODevice::ReadOnly));
    // ParseJson gives an empty optional on unreadable input, so these checks stop the case before
    // either section is read.
    const std::optional<TJson> demo = CorvaneJsonSafe::ParseJson(backOffice.readAll());
    QVERIFY(demo && demo->is_object());
    const TJson &receipt = (*demo)["receipt_settings"];
    const TJson &restaurant = (*demo)["restaurant_settings"];

    // The minor unit defaults to 2 when missing; it is applied before the context reads
    // FormatSettings::Current(), so the context's decimals follow the back office figure.
    FormatSettings::ApplyFormatSettings(CorvaneJsonSafe::GetInt(restaurant, "Currency_Minor_Unit", 2));
    m_context.Customer_ID = QString::number(m_demo.customerId);
    m_context.Restaurant_ID = QString::number(m_demo.restaurantId);
    m_context.Outlet_ID = QString::number(m_demo.outletId);
    m_context.LoggedIn_Waiter_Name = QStringLiteral("Omar Khalil");
    m_context.MyRoles = {TRoleIds::Cashier_CanCloseOrder, TRoleIds::Waiter_OpenNewOrder,
                         TRoleIds::Waiter_AddItemToOrder, TRoleIds::Waiter_SendToKitchen};
    m_context.Currency_Decimals = FormatSettings::Current().CurrencyDecimals;
    // The VAT figure is read as a whole number and turned into a percentage by fromUnits.
    m_context.Sales_VAT_Percentage =
        TPercentage::fromUnits(CorvaneJsonSafe::GetInt(restaurant, "Sales_VAT_Percentage"));
    m_context.PrintingOptions = PrintingOption::ReceiptPrinter;
    m_context.Report_Header = m_demo.restaurantName + QStringLiteral(" - ") + m_demo.outletName;
    m_engine = std::make_unique<TSharedOrderFunctionsHelper>();
    m_engine->setConnection(m_db);
    // The provider returns m_context by value on each call, so the engine always sees the context
    // as it is at that moment.
    m_engine->setContextProvider([this] { return m_context; });

    m_scope = outletScope(m_db);
    // The printing tenant is rebuilt from the demo ids so that the receipt queries find the rows
    // seeding wrote.
    m_scope.Terminal.Tenant = TTenant::fromIds(m_demo.customerId, m_demo.restaurantId, m_demo.outletId);
    m_scope.Terminal.LoggedIn_Waiter_Name = m_context.LoggedIn_Waiter_Name;
    m_scope.Terminal.Currency_Decimals = m_context.Currency_Decimals;
    m_scope.Receipt_Header = CorvaneJsonSafe::GetStr(receipt, "Receipt_Header");
    m_scope.Receipt_Footer = CorvaneJsonSafe::GetStr(receipt, "Receipt_Footer");
    QString logo = CorvaneJsonSafe::GetStr(receipt, "Receipt_Image_Base64");
    // Drops everything up to and including the first comma, such as a prefix ending in "base64,";
    // with no comma indexOf gives -1 and mid(0) keeps the whole string.
    logo = logo.mid(logo.indexOf(u',') + 1);
    // The logo must decode as PNG, otherwise the case stops here.
    QVERIFY(m_scope.LogoGraphic.loadFromData(QByteArray::fromBase64(logo.toLatin1()), "PNG"));

    m_printing = std::make_unique<TRecordingPrinting>();
    m_sink = m_printing->sink.get();
    m_scope.Spooler = &m_printing->spooler;
    // Created after the engine exists because the receipt module is given the engine pointer; the
    // kitchen module needs only the scope.
    m_receipts = std::make_unique<TReceiptPrintingDataModule>([this] { return m_scope; }, m_engine.get());
    m_kitchen = std::make_unique<TKitchenPrintingDataModule>([this] { return m_scope; });
}

TOrderItemInput tst_ReceiptGallery::menuItem(qint64 itemId, int quantity, const QList<qint64> &addOns)
{
    TOrderItemInput item;
    QSqlQuery q(m_db);
    // The category comes from a join on customer, restaurant and item; only the first returned row
    // is read.
    q.exec(QStringLiteral("SELECT i.Item_Name_PL, i.Item_Name_SL, i.Category_Kind, i.Revenue_Account, i.Cost_Account, "
                          "i.Price, i.Cost, i.Selective_TAX_Percentage, i.Cost_Policy, c.Category_ID "
                          "FROM MenusItems i JOIN MenusItemsInCategories c ON c.Customer_ID=i.Customer_ID AND "
                          "c.Restaurant_ID=i.Restaurant_ID AND c.Item_ID=i.Item_ID WHERE i.Item_ID=%1")
               .arg(itemId));
    // A missing demo item aborts the whole run.
    if (!q.next())
        qFatal("no demo item %lld", itemId);
    item.ItemID = itemId;
    item.NamePL = q.value(0).toString();
    item.NameSL = q.value(1).toString();
    item.CategoryKind = q.value(2).toString();
    item.RevenueAccount = q.value(3).toLongLong();
    item.ExpensesAccount = q.value(4).toLongLong();
    // Displayed, selected and base price all start at the menu price; add-ons are summed
    // separately into AddOnsPrice below.
    item.DisplayedPrice = item.SelectedPrice = item.BasePrice = TMoney::fromVariant(q.value(5));
    item.UnitCost = TMoney::fromVariant(q.value(6));
    item.SelectiveTaxPercentage = TPercentage::fromVariant(q.value(7));
    item.CostPolicy = q.value(8).toString();
    item.CategoryID = q.value(9).toLongLong();
    item.RecipeIDIsNull = item.RawItemIDIsNull = true;
    item.Quantity = quantity;
    QStringList ids, namesPL, namesSL;
    // Each add-on is looked up on the same query object; ids are joined with commas and names with
    // '#', so {611, 614} gives "611,614" and two '#'-joined names per language, and their prices
    // are added up.
    for (const qint64 addOn : addOns) {
        q.exec(
            QStringLiteral("SELECT AddOn_Name_PL, AddOn_Name_SL, Price FROM MenusAddOns WHERE AddOn_ID=%1").arg(addOn));
        if (!q.next())
            qFatal("no demo add-on %lld", addOn);
        ids << QString::number(addOn);
        namesPL << q.value(0).toString();
        namesSL << q.value(1).toString();
        item.AddOnsPrice = item.AddOnsPrice + TMoney::fromVariant(q.value(2));
    }
    item.AddOnsIDs = ids.join(u',');
    item.AddOnsNamesPL = namesPL.join(u'#');
    item.AddOnsNamesSL = namesSL.join(u'#');
    return item;
}

qint64 tst_ReceiptGallery::openTable(qint64 tableId, const QString &section, const QString &table, int persons)
{
    TOrderOpenInput input;
    input.OrderKind = TOrderKind::DineIn;
    input.TableID = tableId;
    input.TableSectionName = section;
    input.TableName = table;
    input.PersonsCount = persons;
    TOrderOpenInfo opened;
    const TOrderFunctionResult r = m_engine->OpenNewOrder(input, opened);
    if (!r.isOk())
        qFatal("open: %s", qPrintable(r.Desc));
    // Ten single units: 1101 and 1003 appear twice as separate lines and 1303 only once, so the
    // later lookup of its Detail_ID by Item_ID finds exactly one row.
    const QList<std::pair<qint64, QList<qint64>>> dishes = {
        {1101, {602}},      {1101, {602}}, {1001, {}}, {1003, {}}, {1003, {}},
        {1204, {611, 614}}, {1301, {}},    {1301, {}}, {1303, {}}, {1401, {}},
    };
    for (const auto &[itemId, addOns] : dishes) {
        TOrderItemAddInfo added;
        const TOrderFunctionResult a = m_engine->AddItem(opened.MasterID, menuItem(itemId, 1, addOns), added);
        if (!a.isOk())
            qFatal("add: %s", qPrintable(a.Desc));
    }
    return opened.MasterID;
}

void tst_ReceiptGallery::keep(const QString &name)
{
    // A document must have reached the sink; keep writes only the last one.
    QVERIFY(!m_sink->documents.isEmpty());
    const TPreparedReport &report = m_sink->documents.last();
    for (int page = 0; page < report.pages.size(); ++page) {
        // Pages wider than 100 are treated as A4 and rendered at 110, narrower roll pages at 200.
        const bool a4 = report.pages.at(page).size.width() > 100;
        // The first page keeps the bare name and later pages get a suffix: a two-page document "x"
        // gives x.png and x-2.png.
        const QString file = QStringLiteral("%1/%2%3.png")
                                 .arg(outputFolder(), name, page ? QStringLiteral("-%1").arg(page + 1) : QString());
        QVERIFY(RenderPreparedPage(report.pages.at(page), a4 ? 110 : 200).save(file));
    }
}

void tst_ReceiptGallery::demoDineInOrder()
{
    const QString ok = QStringLiteral("OK | Everything is OK");
    auto outcome = [](const TReceiptResult &r) { return r.Code + QStringLiteral(" | ") + r.Desc; };

    // Table T3 of the Main Hall: the dishes go to the kitchen, then the cola is voided.
    const qint64 order = openTable(2003, QStringLiteral("Main Hall"), QStringLiteral("T3"), 3);
    TOrderKitchenSendInfo sent;
    // SendToKitchen marks the lines sent and fills `sent`, which the kitchen module then prints;
    // without it the check below would be refused for unsent lines.
    QCOMPARE(m_engine->SendToKitchen(order, sent).Code, QStringLiteral("OK"));
    QCOMPARE(m_kitchen->PrintKitchenOrder(sent).Code, QStringLiteral("OK"));
    // All ten lines openTable added go out in this one send.
    QCOMPARE(sent.SentCount, 10);
    keep(QStringLiteral("receipt-kitchen-chit"));
    QVERIFY(m_sink->lastTexts().contains(QStringLiteral("- Grills -")));

    // The cola's line is found by item and order so that its Detail_ID can be voided.
    const qint64 cola =
        scalar(m_db,
               QStringLiteral("SELECT Detail_ID FROM OrdersDetails WHERE Item_ID=1303 AND Master_ID=%1").arg(order))
            .toLongLong();
    TOrderVoidInfo voided;
    QCOMPARE(
        m_engine->VoidItem(order, cola, QStringLiteral("Rana Aziz"), QStringLiteral("Guest changed the order"), voided)
            .Code,
        QStringLiteral("OK"));
    // The void chit is printed from what VoidItem filled and carries the given reason as its
    // Mem_Reason text.
    QCOMPARE(m_kitchen->PrintKitchenVoid(voided).Code, QStringLiteral("OK"));
    keep(QStringLiteral("receipt-void-chit"));
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Reason")), QStringList{QStringLiteral("Guest changed the order")});

    // The guest's check in English; the same order's check in Arabic is its second print ("Re-Printed").
    m_scope.Receipt_Language = QStringLiteral("en");
    // The first check turns the order into a check, so the Arabic print that follows is the same
    // order's second check and is marked as reprinted.
    QCOMPARE(outcome(m_receipts->PrintCustomerReceipt(order, rpsThermal, rpCustomerCheck)), ok);
    keep(QStringLiteral("receipt-check-en"));
    QVERIFY(m_sink->lastTexts().contains(QStringLiteral("Service Charge  x1")));
    m_scope.Receipt_Language = QStringLiteral("ar");
    QCOMPARE(outcome(m_receipts->PrintCustomerReceipt(order, rpsThermal, rpCustomerCheck)), ok);
    keep(QStringLiteral("receipt-check-ar"));

    // Settled in cash, with change.
    const TMoney net = money(m_db, QStringLiteral("SELECT Value_Net FROM OrdersMaster WHERE Master_ID=%1").arg(order));
    // Closing needs this order of calls: validate, take the closing lock, then close; `previous`
    // receives the status the lock replaced.
    QCOMPARE(m_engine->ValidateOrderCanClose(order).Code, QStringLiteral("OK"));
    QString previous;
    QCOMPARE(m_engine->AcquireClosingLock(order, previous).Code, QStringLiteral("OK"));
    TOrderClosureInput closure;
    closure.ExpectedTotal = net;
    // The next hundred in notes.
    const TMoney cash = TMoney::fromUnits((net.raw() / TMoney::Scale / 100 + 1) * 100);
    closure.CustomerCash = cash;
    closure.CustomerChange = cash - net;
    closure.Payments = {
        TOrderClosurePayment{QStringLiteral("Cash"), QStringLiteral("Cash Box - Counter 1"), 10102001, net}};
    TOrderClosureInfo closed;
    const TOrderFunctionResult close = m_engine->CloseOrder(order, closure, closed);
    QVERIFY2(close.isOk(), qPrintable(close.Desc));

    // Each language prints the tax invoice twice, on the roll and then on A4, keeping both
    // pictures.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        m_scope.Receipt_Language = language;
        QCOMPARE(outcome(m_receipts->PrintCustomerReceipt(order, rpsThermal, rpTaxInvoice)), ok);
        keep(QStringLiteral("receipt-tax-invoice-roll-") + language);
        QVERIFY(m_sink->lastHas(QStringLiteral("val_Change")));
        QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Net")), QStringList{FormatSettings::FormatMoney(net)});
        // The Arabic paper names the tax category in Arabic; the stored summary keeps the English name.
        if (language == QLatin1String("ar"))
            QVERIFY(m_sink->lastTexts().join(u'\n').contains(QStringLiteral("خاضع للنسبة الأساسية 15%")));
        QCOMPARE(outcome(m_receipts->PrintCustomerReceipt(order, rpsA4, rpTaxInvoice)), ok);
        // The A4 invoice goes to a preview with the print dialog instead of a silent print.
        QCOMPARE(m_sink->calls.last(), QStringLiteral("preview Receipt_80 dialog"));
        keep(QStringLiteral("receipt-tax-invoice-a4-") + language);
    }
}

QTEST_MAIN(tst_ReceiptGallery)
#include "tst_receiptgallery.moc"
