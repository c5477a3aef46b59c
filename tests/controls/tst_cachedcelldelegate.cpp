// The delegate that keeps its cells' pictures: a grid painted through it looks exactly as one painted by the style,
// whether a cell is drawn or copied, and a changed value or selection is never shown from an old picture.

#include "controls/CachedCellDelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>
#include <memory>

namespace {

// A grid like the orders screen's lines: a wrapped name, numbers to the right, a selected row.
struct TGrid {
    QStandardItemModel model;
    QTableView view;

    TGrid(Qt::LayoutDirection direction, const QString &sheet)
    {
        model.setColumnCount(4);
        const QList<QStringList> rows = {
            {QStringLiteral("Classic Beef Burger\nAdd-Ons:\nWell Done\nExtra Cheese"), QStringLiteral("1"),
             QStringLiteral("51.00"), QStringLiteral("Y")},
            {QStringLiteral("A name long enough to wrap in the column it is given here"), QStringLiteral("2"),
             QStringLiteral("1,234.50"), QStringLiteral("N")},
            {QStringLiteral("برجر دجاج مقرمش"), QStringLiteral("3"), QStringLiteral("37.00"), QStringLiteral("N")},
            {QStringLiteral("Cola"), QStringLiteral("12"), QStringLiteral("6.00"), QStringLiteral("a text too long")},
        };
        for (const QStringList &texts : rows) {
            QList<QStandardItem *> items;
            for (int c = 0; c < texts.size(); ++c) {
                auto *item = new QStandardItem(texts[c]);
                item->setTextAlignment(Qt::AlignVCenter | (c == 1 || c == 2 ? Qt::AlignTrailing : Qt::AlignLeading));
                items << item;
            }
            model.appendRow(items);
        }
        view.setLayoutDirection(direction);
        view.setStyleSheet(sheet);
        view.setModel(&model);
        view.setWordWrap(true);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setFocusPolicy(Qt::NoFocus);
        view.verticalHeader()->hide();
        view.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < 4; ++c)
            view.setColumnWidth(c, 60);
        view.resize(420, 330);
        view.verticalHeader()->setDefaultSectionSize(48);
        view.setRowHeight(0, 96);
        view.setRowHeight(1, 70);
        view.selectRow(1);
        view.show();
    }

    // The cells and the frame around them (the headers are the view's own).
    QImage picture()
    {
        const int top = view.horizontalHeader()->geometry().bottom() + 1;
        return view.grab(QRect(0, top, view.width(), view.height() - top)).toImage();
    }
};

const QString OrdersSheet = QStringLiteral(
    "QTableView { background: white; gridline-color: #e3e7ec; font-size: 14px; selection-background-color: #d7e3f1;"
    "  selection-color: #1b222c; }"
    "QHeaderView::section { background: #37474f; color: white; font-weight: 600; padding: 4px 2px; border: 0; }");

} // namespace

class tst_CachedCellDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void looksAsTheStyleDraws_data();
    void looksAsTheStyleDraws();
};

void tst_CachedCellDelegate::looksAsTheStyleDraws_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("the orders screen's sheet") << Qt::LeftToRight << OrdersSheet;
    QTest::newRow("right to left") << Qt::RightToLeft << OrdersSheet;
    QTest::newRow("no style sheet") << Qt::LeftToRight << QString();
    // A rounded frame leaves its corners to the frame: the cells there are not one colour underneath.
    const QString rounded =
        OrdersSheet +
        QStringLiteral(
            "QTableView { border: 2px solid #6B7280; border-radius: 6px; background: #FFFFFF; color: #111827; }");
    QTest::newRow("a rounded frame") << Qt::LeftToRight << rounded;
    QTest::newRow("a rounded frame, right to left") << Qt::RightToLeft << rounded;
}

void tst_CachedCellDelegate::looksAsTheStyleDraws()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(QString, sheet);
    TGrid plain(direction, sheet);
    TGrid cached(direction, sheet);
    auto *delegate = new TCachedCellDelegate(&cached.view);
    cached.view.setItemDelegate(delegate);
    QVERIFY(QTest::qWaitForWindowExposed(&plain.view));
    QVERIFY(QTest::qWaitForWindowExposed(&cached.view));

    // Drawn into pictures the first time, copied from them the second: both as the style draws the cells.
    QCOMPARE(cached.picture(), plain.picture());
    const int drawn = delegate->drawn();
    QVERIFY(drawn > 0);
    QVERIFY(delegate->kept() > 0);
    QCOMPARE(cached.picture(), plain.picture());
    QCOMPARE(delegate->drawn(), drawn);

    // A changed value, another selected row and a row added above: what shows is never an old picture.
    for (TGrid *grid : {&plain, &cached}) {
        grid->model.item(2, 2)->setText(QStringLiteral("74.00"));
        grid->model.item(3, 0)->setText(QStringLiteral("Cola\nNotes: no ice"));
        grid->view.selectRow(3);
        grid->model.insertRow(0, {new QStandardItem(QStringLiteral("Water")), new QStandardItem(QStringLiteral("1")),
                                  new QStandardItem(QStringLiteral("3.00")), new QStandardItem(QStringLiteral("N"))});
    }
    QCOMPARE(cached.picture(), plain.picture());
    QVERIFY(delegate->drawn() > drawn);

    // A new font is a new look.
    for (TGrid *grid : {&plain, &cached}) {
        QFont font = grid->view.font();
        font.setPixelSize(18);
        grid->view.setFont(font);
    }
    QCOMPARE(cached.picture(), plain.picture());
}

QTEST_MAIN(tst_CachedCellDelegate)
#include "tst_cachedcelldelegate.moc"
