// Where windows go on a screen without a window manager: a dialog over the screen it belongs to, a window larger
// than its screen, a maximised one.
#include "controls/WindowPlacement.h"
#include "support/ScreenPicture.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTimer>
#include <QtTest>

class tst_WindowPlacement : public QObject
{
    Q_OBJECT
public:
    // The terminal's screen.
    static void initMain() { UseOffscreenScreen(QSize(1024, 768)); }

private Q_SLOTS:
    void init() { qApp->installEventFilter(&m_filter); }
    void cleanup() { qApp->removeEventFilter(&m_filter); }
    void dialogShowsInTheMiddleOfItsScreen();
    void largerThanTheScreenIsShrunkInside();

private:
    TWindowPlacementFilter m_filter;
};

// A dialog of a full-screen window opens in the middle of it, as the toolkit centres it, not in the corner.
void tst_WindowPlacement::dialogShowsInTheMiddleOfItsScreen()
{
    QWidget screen;
    screen.setWindowState(Qt::WindowMaximized);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QDialog dialog(&screen);
    dialog.resize(600, 500);
    QRect shown;
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.frameGeometry();
        dialog.accept();
    });
    dialog.exec();
    const QRect area = screen.screen()->availableGeometry();
    QVERIFY2(area.contains(shown), qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));
    QVERIFY2(
        qAbs(shown.center().x() - area.center().x()) <= 4 && qAbs(shown.center().y() - area.center().y()) <= 4,
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
}

void tst_WindowPlacement::largerThanTheScreenIsShrunkInside()
{
    QWidget window;
    window.setGeometry(300, 200, 1400, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    QVERIFY(area.contains(window.frameGeometry()));

    QWidget maximised;
    maximised.setWindowState(Qt::WindowMaximized);
    maximised.show();
    QVERIFY(QTest::qWaitForWindowExposed(&maximised));
    QCOMPARE(maximised.frameGeometry(), area);
}

QTEST_MAIN(tst_WindowPlacement)
#include "tst_windowplacement.moc"
