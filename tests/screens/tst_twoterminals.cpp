// Two stations on one table: two orders screens, each with its own database connection and engine, working the same
// dine-in order through their buttons and menus. Neither station hears the other's change notices (as two machines
// would not), so each acts on what it last loaded; the loser is told in the screens' and the engine's words, and the
// order tables never hold half an operation.
#include "../orders/OrderInvariants.h"
#include "OrdersScreenFixture.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screens/OrderCommands.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using OrderTestOutlet::money;

namespace {

const QDateTime Noon(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);
constexpr qint64 Table = 2001;

const QString NoLongerOpen = QStringLiteral("The order is no longer Open.");
const QString FinancialRecords =
    QStringLiteral("This order has financial records!\nPlease refresh your screen and try again");

// One station: its connection, its engine and its orders screen, with its own messages and dialog answers.
struct Station {
    QString waiter;
    QSqlDatabase db;
    TOrderEngineContext context;
    std::unique_ptr<TSharedOrderFunctionsHelper> engine;
    std::unique_ptr<TOrdersManagementForm> form;
    QStringList messages;
    QStringList asked;
    // Runs inside the close dialog, while this station holds the closing lock.
    std::function<void()> whileClosing;
    bool payCard = true;

    TOrdersManagementController *screen() const { return form->controller(); }
    qint64 order() const { return screen()->SelectedOrder_ID(); }
    void click(QPushButton *button) const { QTest::mouseClick(button, Qt::LeftButton); }
    void addTile(int index) const { QTest::mouseClick(form->grd_Items->tiles().at(index), Qt::LeftButton); }
    void itemMenu(const QString &caption, int line) const
    {
        screen()->commands()->setCurrentLine(line);
        for (QAction *action : form->ItemActionsMenu()->actions()) {
            if (action->text() == caption) {
                action->trigger();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no item action \"%1\"").arg(caption)));
    }
    QString take()
    {
        const QString all = messages.join(QStringLiteral("\n--\n"));
        messages.clear();
        return all;
    }
};

} // namespace

class tst_TwoTerminals : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void bothAddToOneTable();
    void closingWhileTheOtherStationWorks();
    void staleStationAfterTheClose();
    void closeWaitsForTheOtherStationsNewLine();
    void closeAfterTheOtherVoided();

private:
    // Station one works on the fixture's connection, station two on its own.
    void start(Station &s, QSqlDatabase db, const QString &waiter);
    QString invariants() const { return OrderInvariants::violations(m_db, 0, checkedOutlet()).join(u'\n'); }
    OrderInvariants::TCheckedOutlet checkedOutlet() const
    {
        OrderInvariants::TCheckedOutlet o;
        o.CustomerId = m_demo.customerId;
        o.RestaurantId = m_demo.restaurantId;
        o.OutletId = m_demo.outletId;
        o.Context = m_context;
        return o;
    }
    QString status(qint64 order) const
    {
        return scalar(QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID = %1").arg(order))
            .toString()
            .trimmed();
    }
    int lineCount(qint64 order) const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE Master_ID = %1").arg(order)).toInt();
    }
    // Station one opens the table, both stations add a line, station one sends both to the kitchen.
    qint64 sharedOrder();

    QSqlDatabase m_secondDb;
    Station m_one;
    Station m_two;
};

void tst_TwoTerminals::initTestCase()
{
    if (!seedDemo())
        return;
    m_secondDb = connectAs(QStringLiteral("station two"));
}

void tst_TwoTerminals::init()
{
    resetDemo();
    OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied = 0"));
    m_roles << TRoleIds::Cashier_PrintCustomerCheck;
    m_one = Station();
    m_two = Station();
    start(m_one, m_db, QStringLiteral("Sami Nasser"));
    start(m_two, m_secondDb, QStringLiteral("Omar Haddad"));
}

void tst_TwoTerminals::cleanup()
{
    m_one.form.reset();
    m_two.form.reset();
    if (m_db.isOpen())
        QCOMPARE(invariants(), QString());
}

void tst_TwoTerminals::start(Station &s, QSqlDatabase db, const QString &waiter)
{
    s.waiter = waiter;
    s.db = db;
    s.context = m_context;
    s.context.LoggedIn_Waiter_Name = waiter;
    s.context.MyRoles = m_roles;
    s.engine = std::make_unique<TSharedOrderFunctionsHelper>();
    s.engine->setConnection(db);
    s.engine->setContext(s.context);

    Station *station = &s;
    TOrdersManagementOptions options;
    options.settings.Currency_Symbol_PL = QStringLiteral("SAR");
    options.settings.serverUtcClock = [] { return Noon; };
    options.ports.message = [station](const QString &text, TMessageKind) { station->messages << text; };
    options.ports.confirm = [station](const QString &question) {
        station->asked << QStringLiteral("confirm ") + question;
        return false;
    };
    options.ports.approve = [station](const QString &category, const QString &) {
        station->asked << QStringLiteral("approve ") + category;
        return TApprovalAnswer{true, QStringLiteral("Maha Karim"), QStringLiteral("Wrong item")};
    };
    options.ports.notify = [](const QString &, const QString &, TNotificationDone) {};
    options.dialogs.chooseTable = [station]() -> std::optional<TTableChoice> {
        station->asked << QStringLiteral("table");
        return TTableChoice{Table, QStringLiteral("Main Hall"), QStringLiteral("T1"), 2};
    };
    options.dialogs.addItem = [](const TMenuItem &, TAddItemChoice &) { return true; };
    options.dialogs.paymentType = [station]() -> std::optional<TPaymentTypeChoice> {
        station->asked << QStringLiteral("paymentType");
        return TPaymentTypeChoice::Single;
    };
    options.dialogs.closeSingle =
        [station](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
        station->asked << QStringLiteral("closeSingle ") + request.Total.toString(2);
        if (station->whileClosing)
            station->whileClosing();
        if (!station->payCard)
            return std::nullopt;
        return TSinglePaymentChoice{request.Total,          request.Total, TMoney(),
                                    QStringLiteral("Card"), 10301001,      QStringLiteral("Card Terminal")};
    };
    options.dialogs.postCloseOutputs = [station](int, qint64 masterId) {
        station->asked << QStringLiteral("postClose %1").arg(masterId);
        return QString();
    };
    options.commands.writeWelcome = [] {};

    TTerminalScope sc = scope();
    sc.Connection = db;
    sc.LoggedIn_Waiter_Name = waiter;
    sc.MyRoles = m_roles;
    s.form = TOrdersManagementForm::CreateWithOrderKind(TOrderKind::DineIn, sc, s.engine.get(), options);
    s.form->resize(1024, 768);
    s.form->show();
}

qint64 tst_TwoTerminals::sharedOrder()
{
    m_one.click(m_one.form->btn_Open);
    const qint64 order = m_one.order();
    if (order <= 0)
        return 0;
    m_one.addTile(0);
    m_two.click(m_two.form->btn_Refresh);
    m_two.addTile(1);
    m_one.click(m_one.form->btn_Kitchen); // sends station two's line too
    m_two.click(m_two.form->btn_Refresh);
    m_one.asked.clear();
    return order;
}

void tst_TwoTerminals::bothAddToOneTable()
{
    // Station one seats the table; station two, still showing no order, tries the same table.
    m_one.click(m_one.form->btn_Open);
    const qint64 order = m_one.order();
    QVERIFY(order > 0);
    m_two.click(m_two.form->btn_Open);
    QCOMPARE(m_two.take(), QStringLiteral("Table is already occupied! Cannot open a new order."));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersMaster")).toInt(), 1);

    // After a refresh both work the same order: one line each, then two from station one.
    m_two.click(m_two.form->btn_Refresh);
    QCOMPARE(m_two.order(), order);
    m_one.addTile(0);
    m_two.addTile(1);
    m_one.addTile(2);
    QCOMPARE(m_one.take(), QString());
    QCOMPARE(m_two.take(), QString());
    QCOMPARE(lineCount(order), 3);
    QCOMPARE(invariants(), QString());
    // Each screen shows what it added until it loads again; then both show all three.
    QCOMPARE(m_two.screen()->lines().rowCount(), 2);
    m_two.click(m_two.form->btn_Refresh);
    QCOMPARE(m_two.screen()->lines().rowCount(), 3);
    QCOMPARE(m_one.screen()->lines().rowCount(), 3);

    // One send takes every new line, whoever added it; the other station's send finds nothing left.
    m_two.click(m_two.form->btn_Kitchen);
    QCOMPARE(m_two.take(), QString());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE isSent = 0")).toInt(), 0);
    m_one.click(m_one.form->btn_Kitchen);
    const QString second = m_one.take();
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE isSent = 1")).toInt(), 3);
    QCOMPARE(second, QStringLiteral("Nothing To Send To Kitchen!"));
}

void tst_TwoTerminals::closingWhileTheOtherStationWorks()
{
    const qint64 order = sharedOrder();
    QVERIFY(order > 0);
    QCOMPARE(lineCount(order), 2);
    QCOMPARE(m_one.take(), QString());
    QCOMPARE(m_two.take(), QString());

    // While station one's payment dialog is open the order is locked for closing: station two, still showing it
    // open, can neither add, send, void nor close it.
    QStringList seen;
    m_one.whileClosing = [&] {
        QCOMPARE(status(order), TFinancialStatus::LockedForClosing);
        m_two.addTile(2);
        seen << QStringLiteral("add: ") + m_two.take();
        m_two.click(m_two.form->btn_Kitchen);
        seen << QStringLiteral("kitchen: ") + m_two.take();
        m_two.itemMenu(QStringLiteral("Void Selected Item"), 0);
        seen << QStringLiteral("void: ") + m_two.take();
        m_two.click(m_two.form->btn_Close);
        seen << QStringLiteral("close: ") + m_two.take();
        QCOMPARE(invariants(), QString());
    };
    m_one.click(m_one.form->btn_Close);
    QCOMPARE(m_one.take(), QString());
    QCOMPARE(status(order), TFinancialStatus::Closed);
    QCOMPARE(lineCount(order), 2);
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen.value(0), QStringLiteral("add: ") + NoLongerOpen);
    QCOMPARE(seen.value(1), QStringLiteral("kitchen: ") + NoLongerOpen);
    QCOMPARE(seen.value(2), QStringLiteral("void: ") + NoLongerOpen);
    QVERIFY2(seen.value(3).startsWith(QStringLiteral("close: This order is locked for closing by Sami Nasser")),
             qPrintable(seen.value(3)));
    // Station two asked nothing: no approval, no payment dialog.
    QCOMPARE(m_two.asked, QStringList());

    // Its refused close reloaded the list, which showed the order locked: the add is refused on the screen.
    m_two.addTile(2);
    QCOMPARE(m_two.take(), QStringLiteral("The Order Is Not Open Any More!"));
    m_two.click(m_two.form->btn_Refresh);
    QCOMPARE(m_two.screen()->orders().rowCount(), 0);
    QCOMPARE(lineCount(order), 2);
    QCOMPARE(scalar(QStringLiteral("SELECT isOccupied FROM DinnerTables WHERE DT_ID = %1").arg(Table)).toInt(), 0);
}

void tst_TwoTerminals::staleStationAfterTheClose()
{
    const qint64 order = sharedOrder();
    QVERIFY(order > 0);
    m_one.click(m_one.form->btn_Close);
    QCOMPARE(m_one.take(), QString());
    QCOMPARE(status(order), TFinancialStatus::Closed);

    // Station two still shows the order open; each command is refused by the engine or by the payments check.
    m_two.click(m_two.form->btn_Kitchen);
    QCOMPARE(m_two.take(), NoLongerOpen);
    m_two.itemMenu(QStringLiteral("Void Selected Item"), 0);
    QCOMPARE(m_two.take(), NoLongerOpen);
    m_two.addTile(2);
    QCOMPARE(m_two.take(), FinancialRecords);
    QCOMPARE(m_two.screen()->orders().rowCount(), 0); // the refusal reloaded the list
    m_two.click(m_two.form->btn_Close);
    QCOMPARE(m_two.take(), QStringLiteral("There Are No Orders To Close!"));
    QCOMPARE(m_two.asked, QStringList());

    QCOMPARE(lineCount(order), 2);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersPayments")).toInt(), 1);
    QCOMPARE(money(m_db, QStringLiteral("SELECT SUM(Amount) FROM OrdersPayments")),
             money(m_db, QStringLiteral("SELECT Value_Net FROM OrdersMaster WHERE Master_ID = %1").arg(order)));
}

void tst_TwoTerminals::closeWaitsForTheOtherStationsNewLine()
{
    const qint64 order = sharedOrder();
    QVERIFY(order > 0);
    // Station two adds a line station one has not seen; station one's Close must not settle without it.
    m_two.addTile(2);
    QCOMPARE(m_two.take(), QString());
    m_one.click(m_one.form->btn_Close);
    QCOMPARE(m_one.take(), QStringLiteral("There are items not sent to the kitchen yet."));
    QCOMPARE(status(order), TFinancialStatus::Open);
    QCOMPARE(m_one.asked, QStringList());
    QCOMPARE(invariants(), QString());

    // Once station two has sent it, the close takes the new total.
    m_two.click(m_two.form->btn_Kitchen);
    QCOMPARE(m_two.take(), QString());
    const TMoney total = money(
        m_db,
        QStringLiteral("SELECT Value_Net + COALESCE(Order_Tips, 0) FROM OrdersMaster WHERE Master_ID = %1").arg(order));
    m_one.click(m_one.form->btn_Close);
    QCOMPARE(m_one.take(), QString());
    QCOMPARE(m_one.asked,
             (QStringList{QStringLiteral("paymentType"), QStringLiteral("closeSingle ") + total.toString(2),
                          QStringLiteral("postClose %1").arg(order)}));
    QCOMPARE(status(order), TFinancialStatus::Closed);
    QCOMPARE(lineCount(order), 3);
}

void tst_TwoTerminals::closeAfterTheOtherVoided()
{
    const qint64 order = sharedOrder();
    QVERIFY(order > 0);
    const TMoney before =
        money(m_db, QStringLiteral("SELECT Value_Net FROM OrdersMaster WHERE Master_ID = %1").arg(order));

    // Station two voids a line (approved) while station one still shows the old total.
    m_two.itemMenu(QStringLiteral("Void Selected Item"), 0);
    QCOMPARE(m_two.take(), QString());
    QCOMPARE(m_two.asked, QStringList{QStringLiteral("approve Void Reasons")});
    QCOMPARE(lineCount(order), 1);
    const TMoney after =
        money(m_db, QStringLiteral("SELECT Value_Net FROM OrdersMaster WHERE Master_ID = %1").arg(order));
    QVERIFY(after < before);

    // Station one's Close reloads first, so its dialog asks for the new total.
    m_one.click(m_one.form->btn_Close);
    QCOMPARE(m_one.take(), QString());
    QCOMPARE(m_one.asked.filter(QStringLiteral("closeSingle")),
             QStringList{QStringLiteral("closeSingle ") + after.toString(2)});
    QCOMPARE(status(order), TFinancialStatus::Closed);
    QCOMPARE(money(m_db, QStringLiteral("SELECT SUM(Amount) FROM OrdersPayments")), after);
}

QTEST_MAIN(tst_TwoTerminals)
#include "tst_twoterminals.moc"
