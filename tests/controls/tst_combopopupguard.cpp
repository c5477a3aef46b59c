// The guard that lets the style sheet forget a combo box's pop-up frame with it: the pop-up looks as without it.

#include "controls/ComboPopupGuard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

// A dialog with a combo box of the terminal's kind (touch sized, its list styled by the sheet), its list open.
struct TComboDialog {
    QDialog dialog;
    QComboBox *combo = nullptr;

    explicit TComboDialog(Qt::LayoutDirection direction)
    {
        dialog.setLayoutDirection(direction);
        auto *layout = new QVBoxLayout(&dialog);
        combo = new QComboBox(&dialog);
        for (const char *text : {"No Seat Number", "Seat 01", "Seat 02", "Seat 03", "مقعد ٤"})
            combo->addItem(QString::fromUtf8(text));
        layout->addWidget(combo);
        dialog.setStyleSheet(QStringLiteral("QDialog { background: #eef1f5; } QComboBox { min-height: 44px; }"));
        dialog.resize(320, 120);
        dialog.show();
    }

    QImage openList()
    {
        combo->showPopup();
        QWidget *frame = combo->view()->window();
        if (!QTest::qWaitForWindowExposed(frame))
            return {};
        QCoreApplication::processEvents();
        const QImage picture = frame->grab().toImage();
        combo->hidePopup();
        return picture;
    }
};

} // namespace

class tst_ComboPopupGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void listLooksTheSame();
};

void tst_ComboPopupGuard::initTestCase()
{
    qApp->setStyleSheet(QStringLiteral(
        "QComboBox { border: 2px solid #6B7280; border-radius: 6px; background: #FFFFFF; padding: 0px 12px; }"
        "QComboBox QAbstractItemView { border: 2px solid #0B3D91; selection-background-color: #0B3D91; }"
        "QComboBox QAbstractItemView::item { min-height: 48px; }"));
}

void tst_ComboPopupGuard::listLooksTheSame()
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        TComboDialog before(direction);
        QVERIFY(QTest::qWaitForWindowExposed(&before.dialog));
        const QImage unguarded = before.openList();
        QVERIFY(!unguarded.isNull());

        InstallComboPopupGuard(*qApp);
        InstallComboPopupGuard(*qApp);
        TComboDialog after(direction);
        QVERIFY(QTest::qWaitForWindowExposed(&after.dialog));
        // The guard gave the frame a sheet of its own, which names nothing: the list is drawn as before.
        QVERIFY(!after.combo->view()->parentWidget()->styleSheet().isEmpty());
        QCOMPARE(after.openList(), unguarded);
        QCOMPARE(after.combo->view()->window()->size(), before.combo->view()->window()->size());
    }
}

QTEST_MAIN(tst_ComboPopupGuard)
#include "tst_combopopupguard.moc"
