// The orders screen driven by taps, offscreen: a takeaway opened, a burger with its required cooking level added
// from the tiles and from the search (English and Arabic), the lines and totals that follow; and the screen's
// pictures at 1024x768, 1366x768 and 1920x1080, left to right and right to left, every target a fingertip wide.
#include "OrdersScreenFixture.h"
#include "controls/CachedCellDelegate.h"
#include "controls/GestureClock.h"
#include "controls/OrderCardDelegate.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UTouchCalcEdit.h"
#include "controls/UTouchModifierList.h"
#include "core/DbConnection.h"
#include "core/PgConnection.h"
#include "core/RecordsetTableModel.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrderLinesGrid.h"
#include "screenforms/OrderSummaryPanel.h"
#include "screenforms/OrdersManagementUnit.h"
#include "support/OrderHistory.h"
#include "support/RoundTrips.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/StallMeter.h"
#include "support/TcpProxy.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>
#include <optional>

namespace {

const QDateTime Noon(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);

// Answers the add-item dialog: ticks the named add-ons page by page, then confirms.
ScriptedDialogs::TAnswer chooseAddOns(const QStringList &addOns, int quantity = 1)
{
    return [addOns, quantity](QDialog &dialog) {
        auto &form = dynamic_cast<TNeoQtyForm &>(dialog);
        for (int page = 0; page < qMax(1, int(form.Sets().size())); ++page) {
            for (int row = 0; row < form.lst_Modifiers->Items().Count(); ++row) {
                if (addOns.contains(form.lst_Modifiers->Items()[row]->AddOn_Name_PL()))
                    form.lst_Modifiers->SetItemSelected(row, true, false);
            }
            if (form.btn_Next->isEnabled())
                form.btn_Next->click();
        }
        for (int i = 1; i < quantity; ++i)
            form.btn_Plus->click();
        form.btn_Confirm->click();
        return form.result();
    };
}

// Types like a keyboard would, in any script (QTest::keyClicks takes Latin letters only).
void typeText(QWidget *target, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

QString lineNames(const TOrdersManagementForm &form)
{
    QStringList names;
    const QAbstractItemModel *model = form.grd_Lines->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 4).data().toString().replace(u'\n', QStringLiteral(" / ")) + u'@' +
                     model->index(row, 6).data().toString();
    return names.join(QStringLiteral(", "));
}

} // namespace

class tst_OrdersManagementForm : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init() { resetDemo(); }
    void cleanup() { QApplication::setLayoutDirection(Qt::LeftToRight); }

    void takeawayFromTheTiles();
    void tilesShowTheMenuPriceAndTheDialogTheCharge();
    void searchFindsEnglishAndArabicNames_data();
    void searchFindsEnglishAndArabicNames();
    void cardsAndSelection();
    void orderActionsByTouch();
    void extraFeesTap_data();
    void extraFeesTap();
    void pictures_data();
    void pictures();
    void loadThatFailsSaysWhy_data() { pictures_data(); }
    void loadThatFailsSaysWhy();
    void bigMenuReusesItsTiles_data();
    void bigMenuReusesItsTiles();
    void tapWaitsForTheServerThrice_data();
    void tapWaitsForTheServerThrice();
    void addShowsItsWaitOnlyWhenItLasts();
    void addRepaintsTheLinesThatChanged_data();
    void addRepaintsTheLinesThatChanged();

private:
    // A connection of its own, `name`, to the test server through `proxy`.
    QSqlDatabase connectThrough(const TcpProxy &proxy, const QString &name, QString *error) const
    {
        TDbConnectionParams p = m_tdb->params();
        p.host = QStringLiteral("127.0.0.1");
        p.port = proxy.port();
        return DbConnection::open(name, p, error);
    }
    std::unique_ptr<TOrdersManagementForm> openScreen(int kind, const QSize &size = QSize(1024, 768),
                                                      const std::optional<TTerminalScope> &onScope = std::nullopt);
    RecordedDisplays m_displays;
};

void tst_OrdersManagementForm::initTestCase()
{
    // The kind icons of the cards, as the main window loads them.
    Q_INIT_RESOURCE(mainicons);
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    seedDemo();
}

std::unique_ptr<TOrdersManagementForm>
tst_OrdersManagementForm::openScreen(int kind, const QSize &size, const std::optional<TTerminalScope> &onScope)
{
    m_displays = RecordedDisplays();
    TOrdersManagementOptions options;
    options.settings.Currency_Symbol_PL = QStringLiteral("SAR");
    options.settings.serverUtcClock = [] { return Noon; };
    options.displays = m_displays.ports();
    auto form = TOrdersManagementForm::CreateWithOrderKind(kind, onScope ? *onScope : scope(), m_engine.get(), options);
    form->setWindowFlags(Qt::Widget);
    form->resize(size);
    form->show();
    QCoreApplication::processEvents();
    return form;
}

void tst_OrdersManagementForm::takeawayFromTheTiles()
{
    ScriptedDialogs dialogs;
    auto form = openScreen(TOrderKind::Takeaway);
    QCOMPARE(form->cb_OrderKind->currentText(), QStringLiteral("Takeaway"));
    QCOMPARE(form->lst_Orders->model()->rowCount(), 0);
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QCOMPARE(form->lst_Orders->model()->rowCount(), 1);
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
    const QString totalBefore = form->lbl_TotalWithTips->text();

    // Burgers, then the classic burger: its cooking level is required.
    auto *burgers = form->findChild<TMenuTile *>(QStringLiteral("tile_Category_103"));
    QVERIFY(burgers);
    QTest::mouseClick(burgers, Qt::LeftButton);
    QVERIFY(burgers->isChecked());
    auto *burger = form->findChild<TMenuTile *>(QStringLiteral("tile_Item_1201"));
    QVERIFY(burger);
    // A confirm without the cooking level is refused first; then it is chosen.
    dialogs.answerNext([](QDialog &dialog) {
        auto &neo = dynamic_cast<TNeoQtyForm &>(dialog);
        neo.btn_Confirm->click();
        return neo.result();
    });
    QTest::mouseClick(burger, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{"Cooking Level\nPlease choose at least 1"});
    QCOMPARE(form->grd_Lines->model()->rowCount(), 0);
    dialogs.answerNext(chooseAddOns({QStringLiteral("Medium"), QStringLiteral("Extra Cheese")}, 2));
    QTest::mouseClick(burger, Qt::LeftButton);
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(lineNames(*form), QStringLiteral("Classic Beef Burger / Add-Ons: / Medium / Extra Cheese@42.00, "
                                              "Classic Beef Burger / Add-Ons: / Medium / Extra Cheese@42.00"));
    QVERIFY(form->lbl_TotalWithTips->text() != totalBefore);
    QCOMPARE(form->lbl_TotalWithTips->text(), FormatSettings::FormatMoney(TMoney::fromVariant(
                                                  scalar(QStringLiteral("SELECT Value_Net FROM OrdersMaster")))));
    QVERIFY(m_displays.calls.last().startsWith(QLatin1String("order 2 Takeaway ")));
    QVERIFY(!dialogs.anyShown());

    // Sent to the kitchen: the lines say so.
    QTest::mouseClick(form->btn_Kitchen, Qt::LeftButton);
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(form->grd_Lines->model()->index(0, 2).data().toString(), QStringLiteral("Y"));
}

void tst_OrdersManagementForm::tilesShowTheMenuPriceAndTheDialogTheCharge()
{
    // The cola carries a selective tax and the kunafa a promotion: each tile shows the menu price, the add-item
    // dialog opens on what the line charges, and the line charges that.
    ScriptedDialogs dialogs;
    auto form = openScreen(TOrderKind::Takeaway);
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QCOMPARE(form->lst_Orders->model()->rowCount(), 1);
    for (const auto &[category, item, price] :
         {std::tuple{103, 1201, "38.00 SAR"}, std::tuple{104, 1303, "6.00 SAR"}, std::tuple{105, 1401, "26.00 SAR"}}) {
        QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Category_%1").arg(category)),
                          Qt::LeftButton);
        auto *tile = form->findChild<TMenuTile *>(QStringLiteral("tile_Item_%1").arg(item));
        QVERIFY(tile);
        QCOMPARE(tile->secondLine(), QString::fromLatin1(price));
    }
    TMoney offered;
    dialogs.answerNext([&offered](QDialog &dialog) {
        auto &neo = dynamic_cast<TNeoQtyForm &>(dialog);
        offered = neo.edt_Price->ExactValue();
        neo.btn_Confirm->click();
        return neo.result();
    });
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Category_104")), Qt::LeftButton);
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Item_1303")), Qt::LeftButton);
    QCOMPARE(offered, *TMoney::parse(u"9"));
    QCOMPARE(lineNames(*form), QStringLiteral("Cola@9.00"));
    QCOMPARE(TMoney::fromVariant(scalar(QStringLiteral("SELECT Value_Grand FROM OrdersMaster"))), *TMoney::parse(u"9"));
}

void tst_OrdersManagementForm::searchFindsEnglishAndArabicNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("item");
    QTest::newRow("English, any case") << "shawarma" << qint64(1203);
    QTest::newRow("Arabic") << "شاورما" << qint64(1203);
    QTest::newRow("Arabic, a dessert") << "كنافة" << qint64(1401);
}

void tst_OrdersManagementForm::searchFindsEnglishAndArabicNames()
{
    QFETCH(QString, typed);
    QFETCH(qint64, item);
    addDemoOrder(700, TOrderKind::Takeaway);
    ScriptedDialogs dialogs;
    auto form = openScreen(0);
    typeText(form->edt_Search, typed);
    QVERIFY(form->lst_Search->isVisible());
    QCOMPARE(form->lst_Search->count(), 1);
    QListWidgetItem *entry = form->lst_Search->item(0);
    QCOMPARE(entry->data(Qt::UserRole + 1).toLongLong(), item);
    QVERIFY(!entry->data(Qt::UserRole + 3).toString().isEmpty()); // its category
    QCOMPARE(form->lst_Search->height() >= 48, true);
    dialogs.answerNext(chooseAddOns({}));
    const QRect rect = form->lst_Search->visualItemRect(entry);
    QTest::mouseClick(form->lst_Search->viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(!form->lst_Search->isVisible());
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
    QCOMPARE(scalar(QStringLiteral("SELECT Item_ID FROM OrdersDetails WHERE Master_ID = 700")).toLongLong(), item);
    QCOMPARE(form->grd_Lines->model()->rowCount(), 1);
    QVERIFY(form->edt_Search->text().isEmpty());
}

void tst_OrdersManagementForm::cardsAndSelection()
{
    addDemoOrder(801, TOrderKind::DineIn, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"), "12", "Main Hall");
    addDemoOrder(802, TOrderKind::Takeaway, QStringLiteral("Check"), 1, QStringLiteral("Sami Nasser"), "4.5", "Guest");
    auto form = openScreen(0);
    QListView *list = form->lst_Orders;
    QCOMPARE(list->model()->rowCount(), 2);
    QCOMPARE(list->currentIndex().row(), 0);
    QVERIFY(form->btn_Check->isVisible()); // dine-in
    QCOMPARE(form->lbl_OrderNo->text(), QStringLiteral("801"));

    // The bar tells open from checked orders.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    const QImage cards = list->viewport()->grab().toImage();
    const QColor openBar = cards.pixelColor(list->visualRect(list->model()->index(0, 0)).topLeft() + QPoint(8, 40));
    const QColor checkBar = cards.pixelColor(second.topLeft() + QPoint(8, 40));
    TOrderCardDelegate colours;
    QCOMPARE(openBar, colours.freeColor());
    QCOMPARE(checkBar, colours.occupiedColor());

    // A tap on the second card selects it: lines, summary, buttons and displays follow.
    m_displays.calls.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(form->controller()->SelectedOrder_ID(), 802);
    QCOMPARE(form->lbl_OrderNo->text(), QStringLiteral("802"));
    QVERIFY(!form->btn_Check->isVisible());
    QCOMPARE(m_displays.calls, QStringList({"pole O. Number: 802 | O. Value: 4.50", "order 2 Takeaway 4.50"}));

    // The details fold out; delivery company rows stay hidden for a takeaway.
    QVERIFY(form->pnl_Details->isHidden());
    QTest::mouseClick(form->btn_ToggleDetails, Qt::LeftButton);
    QVERIFY(form->pnl_Details->isVisible());
    QCOMPARE(form->detailValue(QStringLiteral("Status"))->text(), QStringLiteral("Check"));
    QVERIFY(form->detailValue(QStringLiteral("Persons"))->isHidden());
    QVERIFY(form->detailValue(QStringLiteral("Customer"))->isHidden());

    // The wheel steps through the cards: up to the first, down again, and no further than the last.
    auto wheel = [list](int delta) {
        QWheelEvent turn(QPointF(40, 40), list->viewport()->mapToGlobal(QPointF(40, 40)), QPoint(), QPoint(0, delta),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &turn);
    };
    wheel(120);
    QCOMPARE(form->controller()->SelectedOrder_ID(), 801);
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(form->lbl_OrderNo->text(), QStringLiteral("801"));
    wheel(120);
    QCOMPARE(form->controller()->SelectedOrder_ID(), 801);
    wheel(-120);
    QCOMPARE(form->controller()->SelectedOrder_ID(), 802);
    QCOMPARE(list->currentIndex().row(), 1);
    wheel(-120);
    QCOMPARE(form->controller()->SelectedOrder_ID(), 802);
}

// The order's actions open by touch: a tap on the kind icon of the current card opens them below the icon, a tap on
// the icon of another card only selects it, and holding a card still for 600 ms opens them for that card (moving more
// than 8 px first, or lifting early, does not).
void tst_OrdersManagementForm::orderActionsByTouch()
{
    addDemoOrder(801, TOrderKind::DineIn, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"), "12", "Main Hall");
    addDemoOrder(802, TOrderKind::DirectDelivery, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"), "4.5");
    auto form = openScreen(0);
    auto *clock = new TManualGestureClock;
    form->SetGestureClock(std::unique_ptr<TGestureClock>(clock));
    QListView *list = form->lst_Orders;
    QMenu *menu = form->OrderActionsMenu();
    auto captions = [menu] {
        QStringList shown;
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator())
                shown << a->text();
        }
        return shown;
    };
    auto closeMenu = [menu] {
        menu->hide();
        QTRY_VERIFY(!menu->isVisible());
    };

    // The current card's icon: the menu of a dine-in order, hanging below the icon.
    QCOMPARE(form->controller()->SelectedOrder_ID(), 801);
    const QRect icon = form->KindIconRect(0);
    QVERIFY(icon.width() >= 44 && icon.height() >= 44);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, icon.center());
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(captions(), QStringList({"Re-Open This Order", "Force Close This Order", "Change Persons Count"}));
    QVERIFY(menu->geometry().top() >= list->viewport()->mapToGlobal(icon.bottomLeft()).y());
    PELVORO_VERIFY_FITS(menu, QSize(1024, 768));
    closeMenu();

    // The icon of the other card selects it; only a second tap, now on the current card, opens its menu.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, form->KindIconRect(1).center());
    QCOMPARE(form->controller()->SelectedOrder_ID(), 802);
    QVERIFY(!menu->isVisible());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, form->KindIconRect(1).center());
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(captions(), QStringList({"Re-Open This Order", "Force Close This Order", "Assign Driver"}));
    closeMenu();

    // A long press on the first card: nothing at 599 ms, the menu at 600 ms, for that card; the lift is no tap.
    const QPoint first = list->visualRect(list->model()->index(0, 0)).center() - QPoint(40, 0);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first);
    clock->advance(599);
    QVERIFY(!menu->isVisible());
    clock->advance(1);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(form->controller()->SelectedOrder_ID(), 801);
    QCOMPARE(captions(), QStringList({"Re-Open This Order", "Force Close This Order", "Change Persons Count"}));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, first);
    closeMenu();

    // Held, but moved more than 8 px first, or lifted early: no menu.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first);
    QMouseEvent move(QEvent::MouseMove, QPointF(first + QPoint(9, 0)), list->viewport()->mapToGlobal(QPointF(first)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    clock->advance(700);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, first + QPoint(9, 0));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first);
    clock->advance(300);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, first);
    clock->advance(400);
    QCoreApplication::processEvents();
    QVERIFY(!menu->isVisible());
}

void tst_OrdersManagementForm::extraFeesTap_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("opens");
    QTest::newRow("open: the fees command") << "Open"
                                            << "TFeesIntakeForm";
    QTest::newRow("checked: the breakdown") << "Check"
                                            << "message Extra Fees: 0.00";
}

// A tap on "Extra Fees" of an "Open" order changes its fees; of any other order it shows what they are made of.
void tst_OrdersManagementForm::extraFeesTap()
{
    QFETCH(QString, status);
    QFETCH(QString, opens);
    addDemoOrder(801, TOrderKind::DineIn, status, 1, QStringLiteral("Sami Nasser"), "12", "Main Hall");
    ScriptedDialogs dialogs;
    auto form = openScreen(0);
    QTest::mouseClick(form->btn_ToggleDetails, Qt::LeftButton);
    QLabel *fees = form->detailCaption(QStringLiteral("Extra Fees"));
    QVERIFY(fees->isVisible());
    QTest::mouseClick(fees, Qt::LeftButton);
    QCOMPARE(dialogs.log().value(0).section(u' ', 0, opens.startsWith(u"message") ? -1 : 0).left(opens.size()), opens);
}

void tst_OrdersManagementForm::pictures_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("rtl");
    QTest::newRow("1024x768") << QSize(1024, 768) << false;
    QTest::newRow("1366x768") << QSize(1366, 768) << false;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << false;
    QTest::newRow("1024x768 right to left") << QSize(1024, 768) << true;
}

void tst_OrdersManagementForm::pictures()
{
    QFETCH(QSize, size);
    QFETCH(bool, rtl);
    if (rtl)
        QApplication::setLayoutDirection(Qt::RightToLeft);
    const QString suffix = QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height()).arg(rtl ? "-rtl" : "");
    ScriptedDialogs dialogs;
    {
        auto empty = openScreen(TOrderKind::Takeaway, size);
        PELVORO_VERIFY_PICTURE(empty.get(), QStringLiteral("screens"), QStringLiteral("orders-screen-empty-") + suffix,
                               nullptr, size);
    }
    // A few orders of every kind and a takeaway with items, add-ons, a fee and VAT.
    addDemoOrder(901, TOrderKind::DineIn, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"), "18.5",
                 "Main Hall");
    addDemoOrder(902, TOrderKind::DirectDelivery, QStringLiteral("Check"), 1, QStringLiteral("Sami Nasser"), "9.75",
                 "Hala Saleh");
    addDemoOrder(903, TOrderKind::DeliveryCompany, QStringLiteral("Open"), 2, QStringLiteral("Sami Nasser"), "14",
                 "QuickBite Delivery");
    auto form = openScreen(TOrderKind::None, size);
    form->cb_OrderKind->setCurrentIndex(2);
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Category_103")), Qt::LeftButton);
    dialogs.answerNext(
        chooseAddOns({QStringLiteral("Well Done"), QStringLiteral("Extra Cheese"), QStringLiteral("Side Fries")}));
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Item_1201")), Qt::LeftButton);
    dialogs.answerNext(chooseAddOns({QStringLiteral("Jalapeños")}, 2));
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Item_1202")), Qt::LeftButton);
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Category_104")), Qt::LeftButton);
    dialogs.answerNext(chooseAddOns({}));
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Item_1301")), Qt::LeftButton);
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
    QTest::mouseClick(form->btn_ToggleDetails, Qt::LeftButton);
    QCoreApplication::processEvents();

    // Everything reachable and readable, every target a fingertip wide, every line column in view; with the details
    // unfolded at least five lines still show.
    PELVORO_VERIFY_PICTURE(form.get(), QStringLiteral("screens"), QStringLiteral("orders-screen-takeaway-") + suffix,
                           nullptr, size);
    QVERIFY2(form->grd_Lines->viewport()->height() >= 5 * form->grd_Lines->verticalHeader()->defaultSectionSize(),
             qPrintable(QString::number(form->grd_Lines->viewport()->height())));

    typeText(form->edt_Search, rtl ? QStringLiteral("برجر") : QStringLiteral("bur"));
    QVERIFY(form->lst_Search->isVisible());
    PELVORO_VERIFY_PICTURE(form.get(), QStringLiteral("screens"), QStringLiteral("orders-screen-search-") + suffix,
                           nullptr, size);
}

void tst_OrdersManagementForm::loadThatFailsSaysWhy()
{
    QFETCH(QSize, size);
    QFETCH(bool, rtl);
    if (rtl)
        QApplication::setLayoutDirection(Qt::RightToLeft);
    addDemoOrder(901, TOrderKind::Takeaway);
    // The screen's connection goes through a link whose server is away.
    TcpProxy proxy(m_tdb->params().host, m_tdb->params().port);
    QVERIFY(proxy.isListening());
    const QString name = QStringLiteral("screen-through-proxy");
    {
        QString error;
        QSqlDatabase db = connectThrough(proxy, name, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        proxy.setMode(TcpProxy::Mode::Down);
        // The server's hang-up reaches the idle connection, as it does long before a cashier's next tap.
        QTRY_VERIFY(!DbReopenIfClosed(db).isEmpty());
        TTerminalScope away = scope();
        away.Connection = db;
        ScriptedDialogs dialogs;
        auto form = openScreen(TOrderKind::Takeaway, size, away);
        // Not an empty screen without a word: why, and a way to try again.
        QVERIFY(form->pnl_LoadFailed->isVisible());
        QVERIFY2(form->lbl_LoadFailed->text().startsWith(QStringLiteral("The orders and the menu could not be loaded.\n"
                                                                        "The database server 127.0.0.1, port %1 "
                                                                        "cannot be reached")
                                                             .arg(proxy.port())),
                 qPrintable(form->lbl_LoadFailed->text()));
        QVERIFY(form->btn_Retry->width() >= 48 && form->btn_Retry->height() >= 48);
        QVERIFY(
            form->rect().contains(QRect(form->btn_Retry->mapTo(form.get(), QPoint(0, 0)), form->btn_Retry->size())));
        QVERIFY(dialogs.messages().isEmpty());
        PELVORO_VERIFY_PICTURE(form.get(), QStringLiteral("screens"),
                               QStringLiteral("orders-screen-load-failed-%1x%2%3")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(rtl ? "-rtl" : ""),
                               nullptr, size);

        // Back: "Retry" loads the orders and the menu, and the notice goes.
        proxy.setMode(TcpProxy::Mode::Forward);
        QTest::mouseClick(form->btn_Retry, Qt::LeftButton);
        QVERIFY(!form->pnl_LoadFailed->isVisible());
        QCOMPARE(form->lst_Orders->model()->rowCount(), 1);
        QVERIFY(!form->controller()->categories().isEmpty());
    }
    DbConnection::close(name);
}

void tst_OrdersManagementForm::bigMenuReusesItsTiles_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

void tst_OrdersManagementForm::bigMenuReusesItsTiles()
{
    // A category of thousands of items keeps only the tiles in view as widgets; scrolled to its end, the tiles
    // show the last items, in the columns of the layout's direction, and a tap adds the item its tile shows.
    QFETCH(Qt::LayoutDirection, direction);
    QApplication::setLayoutDirection(direction);
    constexpr int Added = 3000;
    QVERIFY(OrderHistory::SeedMenuItems(m_db, m_demo.customerId, m_demo.restaurantId, 103, Added, 900000));
    const auto removeItems = qScopeGuard([this] {
        OrderTestOutlet::exec(m_db, QStringLiteral("DELETE FROM MenusItemsInCategories WHERE Item_ID >= 900000"));
        OrderTestOutlet::exec(m_db, QStringLiteral("DELETE FROM MenusItems WHERE Item_ID >= 900000"));
    });
    ScriptedDialogs dialogs;
    auto form = openScreen(TOrderKind::Takeaway);
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Category_103")), Qt::LeftButton);
    TTileGrid *grid = form->grd_Items;
    QVERIFY(grid->count() > Added);
    const auto tileWidgets = [grid] { return grid->findChildren<TMenuTile *>().size(); };
    QVERIFY2(tileWidgets() < 120, qPrintable(QString::number(tileWidgets())));

    // The first entry sits in the first column of the direction.
    TMenuTile *first = grid->tileOf(0);
    QVERIFY(first);
    const int viewport = grid->scrollArea()->viewport()->width();
    if (direction == Qt::LeftToRight)
        QVERIFY(first->geometry().left() < viewport / 4);
    else
        QVERIFY(first->geometry().right() > viewport * 3 / 4);

    const int last = grid->count() - 1;
    TMenuTile *tile = grid->tileOf(last);
    QVERIFY(tile);
    QVERIFY(grid->scrollArea()->verticalScrollBar()->value() > 0);
    QVERIFY2(tileWidgets() < 120, qPrintable(QString::number(tileWidgets())));
    // No two tiles in view show the same item.
    QSet<QString> shown;
    for (TMenuTile *t : grid->tiles())
        shown << t->objectName();
    QCOMPARE(shown.size(), grid->tiles().size());
    QVERIFY(tile->objectName().startsWith(QLatin1String("tile_Item_")));
    const qint64 itemId = tile->objectName().mid(10).toLongLong();
    dialogs.answerNext([](QDialog &dialog) {
        auto &neo = dynamic_cast<TNeoQtyForm &>(dialog);
        neo.btn_Confirm->click();
        return neo.result();
    });
    QTest::mouseClick(tile, Qt::LeftButton);
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
    QCOMPARE(scalar(QStringLiteral("SELECT Item_ID FROM OrdersDetails")).toLongLong(), itemId);
}

void tst_OrdersManagementForm::tapWaitsForTheServerThrice_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<qint64>("item");
    QTest::addColumn<QStringList>("addOns");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain item") << 104 << qint64(1303) << QStringList() << QStringLiteral("Cola@9.00");
    QTest::newRow("two modifier sets") << 103 << qint64(1201) << QStringList{"Rare", "Extra Cheese"}
                                       << QStringLiteral("Classic Beef Burger / Add-Ons: / Rare / Extra Cheese@42.00");
}

void tst_OrdersManagementForm::tapWaitsForTheServerThrice()
{
    // A tap on an item tile, the add-item dialog with its modifier sets included, waits for the server three times:
    // the payment check and the engine's two batches, the list and the lines coming back with the COMMIT.
    QFETCH(int, category);
    QFETCH(qint64, item);
    QFETCH(QStringList, addOns);
    QFETCH(QString, line);
    ScriptedDialogs dialogs;
    auto form = openScreen(TOrderKind::Takeaway);
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Category_%1").arg(category)), Qt::LeftButton);
    auto *tile = form->findChild<TMenuTile *>(QStringLiteral("tile_Item_%1").arg(item));
    QVERIFY(tile);
    TRoundTrips trips;
    trips.attach(m_db);
    QStringList lines;
    for (int tap = 1; tap <= 3; ++tap) {
        QStringList shownSets;
        dialogs.answerNext([&shownSets, addOns](QDialog &dialog) {
            for (const TModifierSet &set : dynamic_cast<TNeoQtyForm &>(dialog).Sets())
                shownSets << set.Set_Title + u':' + QString::number(set.AddOns.size());
            return chooseAddOns(addOns)(dialog);
        });
        trips.take();
        QTest::mouseClick(tile, Qt::LeftButton);
        QByteArray trace;
        const int taken = trips.take(&trace);
        QVERIFY2(taken <= 3, trace.constData());
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
        // The dialog offered the sets as they are stored, and the line is on screen.
        QStringList storedSets;
        for (const TModifierSet &set : LoadModifierSets(scope(), item))
            storedSets << set.Set_Title + u':' + QString::number(set.AddOns.size());
        QCOMPARE(shownSets, storedSets);
        QCOMPARE(shownSets.isEmpty(), addOns.isEmpty());
        lines << line;
        QCOMPARE(lineNames(*form), lines.join(QStringLiteral(", ")));
    }
}

// Counts the events of one kind a widget gets.
class TEventCount : public QObject
{
public:
    TEventCount(QWidget *widget, QEvent::Type type) : m_type(type) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == m_type ? 1 : 0;
        return false;
    }

private:
    QEvent::Type m_type;
};

void tst_OrdersManagementForm::addShowsItsWaitOnlyWhenItLasts()
{
    // An item's add waits for the server a few milliseconds: the wait box does not flash and the commands are not
    // drawn disabled and enabled again. An add that waits for a server gone quiet shows the wait box and disables
    // the commands until it is done.
    TcpProxy proxy(m_tdb->params().host, m_tdb->params().port);
    QVERIFY(proxy.isListening());
    const QString name = QStringLiteral("screen-and-engine-through-proxy");
    {
        QString error;
        QSqlDatabase db = connectThrough(proxy, name, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        TSharedOrderFunctionsHelper engine;
        engine.setConnection(db);
        engine.setContextProvider([this] {
            TOrderEngineContext c = m_context;
            c.MyRoles = m_roles;
            return c;
        });
        TTerminalScope through = scope();
        through.Connection = db;
        ScriptedDialogs dialogs;
        TOrdersManagementOptions options;
        options.settings.Currency_Symbol_PL = QStringLiteral("SAR");
        options.settings.serverUtcClock = [] { return Noon; };
        auto form = TOrdersManagementForm::CreateWithOrderKind(TOrderKind::Takeaway, through, &engine, options);
        form->setWindowFlags(Qt::Widget);
        form->resize(1024, 768);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseClick(form->btn_Open, Qt::LeftButton);
        QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Category_104")), Qt::LeftButton);
        auto *cola = form->findChild<TMenuTile *>(QStringLiteral("tile_Item_1303"));
        QVERIFY(cola);

        TEventCount shown(form->waitForm(), QEvent::Show);
        TEventCount disabled(form->btn_Kitchen, QEvent::EnabledChange);
        dialogs.answerNext(chooseAddOns({}));
        // The wait box and the disabled commands come from a timer only: an add answered before the event loop was
        // let in shows neither. (On a loaded machine the add may last long enough for the timer; then the box shows
        // with the commands disabled, never the commands alone.)
        StallMeter loop(1);
        const int ticks = loop.ticks();
        QTest::mouseClick(cola, Qt::LeftButton);
        QCOMPARE(form->grd_Lines->model()->rowCount(), 1);
        if (loop.ticks() == ticks)
            QCOMPARE(shown.count, 0);
        QCOMPARE(disabled.count, 2 * shown.count);

        // The server says nothing once the item is chosen, until the wait box has shown.
        bool waitShown = false, commandsDisabled = false;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!form->waitForm()->isVisible())
                return;
            waitShown = true;
            commandsDisabled = !form->btn_Kitchen->isEnabled();
            look.stop();
            proxy.setMode(TcpProxy::Mode::Forward);
        });
        dialogs.answerNext([&](QDialog &dialog) {
            proxy.setMode(TcpProxy::Mode::Silent);
            look.start();
            return chooseAddOns({})(dialog);
        });
        QTest::mouseClick(cola, Qt::LeftButton);
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
        QCOMPARE(form->grd_Lines->model()->rowCount(), 2);
        QVERIFY(waitShown);
        QVERIFY(commandsDisabled);
        QVERIFY(!form->waitForm()->isVisible());
        QVERIFY(form->btn_Kitchen->isEnabled());
    }
    DbConnection::close(name);
}

// Where a widget was painted, and how often, while it counts.
class TPaintedRegion : public QObject
{
public:
    explicit TPaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    QRegion region;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

// Every cell of the grid as it shows it, row by row.
QStringList gridTexts(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 1; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

// The texts of the order's totals on the screen.
QStringList totalsTexts(const TOrdersManagementForm &form)
{
    QStringList texts{form.lbl_TotalWithTips->text()};
    for (const QLabel *label : form.pnl_Summary->findChildren<QLabel *>())
        texts << label->objectName() + u'=' + label->text();
    return texts;
}

void tst_OrdersManagementForm::addRepaintsTheLinesThatChanged_data()
{
    // The order holds a cola and `mints` lemon mints, in the order of their names, when a drink is tapped.
    QTest::addColumn<int>("mints");
    QTest::addColumn<qint64>("item");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("at");         // the row the new lines go to
    QTest::addColumn<bool>("meanwhile"); // another terminal added a line after the screen showed the order
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    // What follows the add: nothing, the new line voided, the price column widened, or another line tapped.
    QTest::addColumn<QString>("then");
    const QSize small(1024, 768), large(1920, 1080);
    QTest::newRow("at the end") << 2 << qint64(1304) << 1 << 3 << false << small << Qt::LeftToRight << QString();
    QTest::newRow("in the middle") << 2 << qint64(1301) << 1 << 1 << false << small << Qt::LeftToRight << QString();
    QTest::newRow("in the middle, 1920x1080")
        << 2 << qint64(1301) << 1 << 1 << false << large << Qt::LeftToRight << QString();
    QTest::newRow("at the top") << 2 << qint64(1305) << 1 << 0 << false << small << Qt::LeftToRight << QString();
    QTest::newRow("two units at once") << 2 << qint64(1301) << 2 << 1 << false << small << Qt::LeftToRight << QString();
    QTest::newRow("below the lines in sight, scrolled to")
        << 14 << qint64(1304) << 1 << 15 << false << small << Qt::LeftToRight << QString();
    QTest::newRow("in the middle of more lines than fit")
        << 14 << qint64(1301) << 1 << 1 << false << small << Qt::LeftToRight << QString();
    QTest::newRow("in the middle, right to left")
        << 2 << qint64(1301) << 1 << 1 << false << small << Qt::RightToLeft << QString();
    QTest::newRow("below the lines in sight, scrolled to, right to left")
        << 14 << qint64(1304) << 1 << 15 << false << small << Qt::RightToLeft << QString();
    QTest::newRow("another terminal added a line meanwhile")
        << 2 << qint64(1301) << 1 << -1 << true << small << Qt::LeftToRight << QString();
    const QString voided = QStringLiteral("void"), widened = QStringLiteral("widen"),
                  tapped = QStringLiteral("tap another line");
    QTest::newRow("in the middle, then voided")
        << 2 << qint64(1301) << 1 << 1 << false << small << Qt::LeftToRight << voided;
    QTest::newRow("in the middle of more lines than fit, then voided")
        << 14 << qint64(1301) << 1 << 1 << false << small << Qt::LeftToRight << voided;
    QTest::newRow("below the lines in sight, then voided")
        << 14 << qint64(1304) << 1 << 15 << false << small << Qt::LeftToRight << voided;
    QTest::newRow("in the middle, then voided, right to left")
        << 2 << qint64(1301) << 1 << 1 << false << small << Qt::RightToLeft << voided;
    QTest::newRow("in the middle, then a column widened")
        << 2 << qint64(1301) << 1 << 1 << false << small << Qt::LeftToRight << widened;
    QTest::newRow("in the middle, then a column widened, right to left")
        << 2 << qint64(1301) << 1 << 1 << false << small << Qt::RightToLeft << widened;
    QTest::newRow("in the middle, then another line tapped")
        << 2 << qint64(1301) << 1 << 1 << false << small << Qt::LeftToRight << tapped;
    QTest::newRow("in the middle of more lines than fit, then another line tapped, right to left")
        << 14 << qint64(1301) << 1 << 1 << false << small << Qt::RightToLeft << tapped;
}

void tst_OrdersManagementForm::addRepaintsTheLinesThatChanged()
{
    // An add repaints the lines that came and those it moved, not the grid's whole viewport; a line the grid showed
    // before is not drawn anew unless its look changed (the selection). What the screen shows afterwards, lines and
    // totals, is what a screen opened afresh shows, also when the order changed elsewhere meanwhile.
    QFETCH(int, mints);
    QFETCH(qint64, item);
    QFETCH(int, units);
    QFETCH(int, at);
    QFETCH(bool, meanwhile);
    QFETCH(QSize, size);
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(QString, then);
    QApplication::setLayoutDirection(direction);
    const auto leftToRight = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    ScriptedDialogs dialogs;
    auto form = openScreen(TOrderKind::Takeaway, size);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Category_104")), Qt::LeftButton);
    const auto tap = [&](qint64 id, int quantity) {
        auto *tile = form->findChild<TMenuTile *>(QStringLiteral("tile_Item_%1").arg(id));
        QVERIFY(tile);
        dialogs.answerNext(chooseAddOns({}, quantity));
        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
    };
    tap(1303, 1);
    tap(1302, mints);
    if (meanwhile) {
        addDemoLine(form->controller()->SelectedOrder_ID(), 900001, 1302, 104, QStringLiteral("Lemon Mint"),
                    QStringLiteral("14"));
    }
    QTableView *grid = form->grd_Lines;
    auto *lines = qobject_cast<TOrderLinesGrid *>(grid);
    QVERIFY(lines);
    QHeaderView *header = grid->horizontalHeader();
    QCOMPARE(grid->model()->rowCount(), 1 + mints);
    const auto settle = [] {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    };
    // Everything on screen painted and settled before the tap.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    settle();
    const auto sectionSizes = [header] {
        QList<int> sizes{header->width()};
        for (int section = 0; section < header->count(); ++section)
            sizes << header->sectionSize(section);
        return sizes;
    };

    const auto drawn = [grid] {
        // The line's button has a delegate of its own, every other column the grid's.
        return dynamic_cast<TCachedCellDelegate &>(*grid->itemDelegate()).drawn() +
               dynamic_cast<TCachedCellDelegate &>(*grid->itemDelegateForColumn(0)).drawn();
    };
    const int drawnBefore = drawn();
    const QPersistentModelIndex selectedBefore = grid->selectionModel()->currentIndex();
    const int scrolledBefore = grid->verticalScrollBar()->value();
    const QList<int> sizesBefore = sectionSizes();
    const int linesDrawnBefore = lines->linesDrawn();
    TPaintedRegion painted(grid->viewport());
    TPaintedRegion headerPainted(header->viewport());
    TPaintedRegion totals(form->lbl_TotalWithTips);
    tap(item, units);
    QCOMPARE(grid->model()->rowCount(), 1 + mints + units + (meanwhile ? 1 : 0));
    // The totals are painted in the same pass as the grid; a layout the grid put off comes right after.
    QTRY_VERIFY(totals.paints > 0);
    settle();

    if (!meanwhile) {
        // The new lines and every line below them (moved down) in sight, and the line that was current before;
        // nothing else. A grid that scrolled to the new current line moved every line.
        const QRect viewport = grid->viewport()->rect();
        const int top = grid->verticalScrollBar()->value() != scrolledBefore ? 0 : grid->rowViewportPosition(at);
        QRegion changed = QRect(0, top, viewport.width(), viewport.height() - top).intersected(viewport);
        // The frame's rounded corners at the viewport's bottom are painted again once pixels moved under them.
        const int corner = 8;
        const QRegion corners = QRegion(0, viewport.height() - corner, corner, corner) +
                                QRegion(viewport.width() - corner, viewport.height() - corner, corner, corner);
        changed += corners;
        QVERIFY(selectedBefore.isValid());
        changed += QRect(0, grid->rowViewportPosition(selectedBefore.row()), viewport.width(),
                         grid->rowHeight(selectedBefore.row()));
        QStringList rects;
        for (const QRect &r : painted.region)
            rects << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        QVERIFY2((painted.region - changed).isEmpty(), qPrintable(QStringLiteral("painted ") + rects.join(u' ')));
        const QRect newLines = grid->visualRect(grid->model()->index(at, 0))
                                   .united(grid->visualRect(grid->model()->index(at + units - 1, 0)))
                                   .intersected(viewport);
        QVERIFY(painted.region.contains(newLines) || newLines.isEmpty());
        // Lines in sight that only moved down keep their pixels, moved; only the new lines and the line that was
        // current are painted (a grid that scrolled to the new line moves its pixels as well).
        if (grid->verticalScrollBar()->value() == scrolledBefore) {
            const int newTop = grid->rowViewportPosition(at);
            const int newBottom = grid->rowViewportPosition(at + units - 1) + grid->rowHeight(at + units - 1);
            QRegion fresh = corners + QRect(0, newTop, viewport.width(), newBottom - newTop);
            fresh += QRect(0, grid->rowViewportPosition(selectedBefore.row()), viewport.width(),
                           grid->rowHeight(selectedBefore.row()));
            QVERIFY2((painted.region - fresh).isEmpty(), qPrintable(QStringLiteral("painted ") + rects.join(u' ')));
        }
        // Only the new lines' cells are drawn anew, and those of the line that is no longer current.
        const int looksChanged = (newLines.isEmpty() ? 0 : units) + 1;
        QVERIFY2(drawn() - drawnBefore <= looksChanged * grid->model()->columnCount(),
                 qPrintable(QStringLiteral("%1 cells drawn anew").arg(drawn() - drawnBefore)));
        // Each line is one picture, drawn once: a grid that did not scroll draws no other line anew.
        if (grid->verticalScrollBar()->value() == scrolledBefore)
            QVERIFY2(lines->linesDrawn() - linesDrawnBefore <= looksChanged,
                     qPrintable(QStringLiteral("%1 lines drawn anew").arg(lines->linesDrawn() - linesDrawnBefore)));
        // The selection moved from one line to another: the header shows the same, and is not painted again
        // unless a column's width changed.
        if (sectionSizes() == sizesBefore)
            QCOMPARE(headerPainted.paints, 0);
    }

    // What the window shows now, painted a piece at a time, is what it shows drawn whole, and what it shows drawn
    // whole as a plain table view draws its lines (no line's kept picture): nothing stale is left.
    const auto looksAsDrawnWhole = [&](const QString &step) {
        const QImage shown = form->screen()->grabWindow(form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        lines->setLinePicturesKept(false);
        const QImage plain = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        lines->setLinePicturesKept(true);
        settle();
        const QString name =
            QStringLiteral("orders-screen-after-%1-%2").arg(step, QString::fromLatin1(QTest::currentDataTag()));
        shown.save(TestOutputFolder(QStringLiteral("screens")) + u'/' + QString(name).replace(u' ', u'-') + ".png");
        QCOMPARE(shown.size(), whole.size());
        for (QWidget *part :
             {static_cast<QWidget *>(grid->viewport()), static_cast<QWidget *>(header->viewport()),
              static_cast<QWidget *>(form->pnl_Summary), static_cast<QWidget *>(form->lbl_TotalWithTips)}) {
            const QRect area(part->mapTo(form.get(), QPoint()) * shown.devicePixelRatio(),
                             part->size() * shown.devicePixelRatio());
            QVERIFY2(shown.copy(area) == whole.copy(area), qPrintable(step + u' ' + part->objectName()));
            QVERIFY2(shown.copy(area) == plain.copy(area),
                     qPrintable(step + QStringLiteral(", plain, ") + part->objectName()));
        }
    };
    looksAsDrawnWhole(QStringLiteral("add"));
    if (QTest::currentTestFailed())
        return;

    if (!then.isEmpty()) {
        const QRect viewport = grid->viewport()->rect();
        const int rows = grid->model()->rowCount();
        const int scrolledThen = grid->verticalScrollBar()->value();
        const QList<int> sizesThen = sectionSizes();
        const int wasCurrent = grid->currentIndex().row();
        const QRect wasCurrentLine(0, grid->rowViewportPosition(wasCurrent), viewport.width(),
                                   grid->rowHeight(wasCurrent));
        TPaintedRegion after(grid->viewport());
        TPaintedRegion headerAfter(header->viewport());
        const auto currentLine = [&] {
            const int row = grid->currentIndex().row();
            return QRect(0, grid->rowViewportPosition(row), viewport.width(), grid->rowHeight(row));
        };
        QStringList rects;
        const auto paintedRects = [&] {
            rects.clear();
            for (const QRect &r : after.region)
                rects << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            return QStringLiteral("painted ") + rects.join(u' ');
        };
        if (then == QStringLiteral("void")) {
            // The lines below the voided one move up; nothing above it is painted but the line made current.
            QVERIFY(form->controller()->commands()->Execute(TOrderCommand::VoidItem));
            QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
            QCOMPARE(grid->model()->rowCount(), rows - 1);
            settle();
            if (grid->verticalScrollBar()->value() == scrolledThen && wasCurrentLine.top() >= 0) {
                const int corner = 8;
                QRegion changed =
                    QRect(0, wasCurrentLine.top(), viewport.width(), viewport.height() - wasCurrentLine.top());
                changed += QRegion(0, viewport.height() - corner, corner, corner) +
                           QRegion(viewport.width() - corner, viewport.height() - corner, corner, corner);
                changed += currentLine();
                QVERIFY2((after.region - changed).isEmpty(), qPrintable(paintedRects()));
            }
        } else if (then == QStringLiteral("widen")) {
            header->resizeSection(6, header->sectionSize(6) + 24);
            settle();
        } else {
            // A tap on the line beside the current one, in sight: the two lines are painted, the header is not.
            const int row =
                wasCurrent > 0 && grid->rowViewportPosition(wasCurrent - 1) >= 0 ? wasCurrent - 1 : wasCurrent + 1;
            QVERIFY(row < rows);
            const QRect cell = grid->visualRect(grid->model()->index(row, TOrderLinesGrid::NameColumn));
            QVERIFY(viewport.contains(cell));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            settle();
            QCOMPARE(grid->currentIndex().row(), row);
            QVERIFY2((after.region - wasCurrentLine - currentLine()).isEmpty(), qPrintable(paintedRects()));
            if (sectionSizes() == sizesThen)
                QCOMPARE(headerAfter.paints, 0);
        }
        looksAsDrawnWhole(then);
        if (QTest::currentTestFailed())
            return;
    }

    // A screen opened afresh reads everything from the database: the same lines and totals.
    auto fresh = openScreen(TOrderKind::Takeaway);
    QCOMPARE(fresh->controller()->SelectedOrder_ID(), form->controller()->SelectedOrder_ID());
    QCOMPARE(gridTexts(*grid->model()), gridTexts(*fresh->grd_Lines->model()));
    QCOMPARE(totalsTexts(*form), totalsTexts(*fresh));
}

QTEST_MAIN(tst_OrdersManagementForm)
#include "tst_ordersmanagementform.moc"
