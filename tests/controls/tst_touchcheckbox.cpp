/*
 * Tests TTouchCheckbox through its public setters, simulated mouse and key input, and a rendered
 * image. The checks cover its defaults, how clicks cycle through the states, how many OnChange and
 * OnClick signals fire, the choice of caption between a primary and a secondary language, and
 * where the box sits under right-to-left layout. Each slot builds its own checkbox, so no state
 * carries from one test to the next. Each data-driven slot has a `_data` function that adds
 * columns and rows, and its test function QFETCHes them with the same names and types.
 */
#include "controls/UTouchCheckbox.h"

#include <QSignalSpy>
#include <QtTest>

using StateList = QList<int>;

class tst_TouchCheckbox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaults();
    void clickCycle_data();
    void clickCycle();
    void tapMustEndOnTheBox();
    void spaceKeyClicks();
    void stateChangesFireOnce();
    void turningGrayedOffUnchecksTheBox();
    void caption_data();
    void caption();
    void rightToLeftPutsTheBoxOnTheRight();
};

void tst_TouchCheckbox::defaults()
{
    TTouchCheckbox box;
    // The widget starts at 200 x 40, but its size hint must still ask for at least 48 px of
    // height, so both are checked separately.
    QCOMPARE(box.size(), QSize(200, 40));
    QVERIFY(box.sizeHint().height() >= 48);
    QCOMPARE(box.State(), cbUnchecked);
    QVERIFY(!box.AllowGrayed());
    QCOMPARE(box.PrimaryLanguage(), plPrimary);
    QCOMPARE(box.BoxSize(), 30);
    QCOMPARE(box.CornerRadius(), 6);
    QCOMPARE(box.Spacing(), 12);
    QCOMPARE(box.TickWidth(), 4);
    QCOMPARE(box.BoxFillColor(), QColor(255, 255, 255));
    QCOMPARE(box.BoxBorderColor(), QColor(0x60, 0x60, 0x60));
    QCOMPARE(box.TickColor(), QColor(0xFF, 0xA2, 0x00));
    QCOMPARE(box.GrayedColor(), QColor(0xC0, 0xC0, 0xC0));
    QVERIFY(box.focusPolicy() & Qt::TabFocus);
}

void tst_TouchCheckbox::clickCycle_data()
{
    QTest::addColumn<bool>("allowGrayed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<StateList>("states");
    // Worked cycle with grayed allowed: Unchecked, then Checked, Grayed, Unchecked and Checked
    // again, so four clicks give four OnChange and four OnClick signals.
    QTest::newRow("grayed allowed") << true << true << StateList{cbChecked, cbGrayed, cbUnchecked, cbChecked};
    QTest::newRow("two states") << false << true << StateList{cbChecked, cbUnchecked, cbChecked};
    // A disabled box ignores clicks: it stays Unchecked and neither signal fires.
    QTest::newRow("disabled") << false << false << StateList{cbUnchecked, cbUnchecked};
}

void tst_TouchCheckbox::clickCycle()
{
    QFETCH(bool, allowGrayed);
    QFETCH(bool, enabled);
    QFETCH(StateList, states);
    TTouchCheckbox box;
    box.SetAllowGrayed(allowGrayed);
    box.setEnabled(enabled);
    // The box is shown so that the simulated mouse events reach a visible widget.
    box.show();
    QSignalSpy changed(&box, &TTouchCheckbox::OnChange);
    QSignalSpy clicked(&box, &TTouchCheckbox::OnClick);
    for (int expected : states) {
        // With no position given, QTest clicks the centre of the widget.
        QTest::mouseClick(&box, Qt::LeftButton);
        QCOMPARE(int(box.State()), expected);
    }
    // Each click on an enabled box must change the state and report it exactly once, so both
    // counts equal the number of rows' clicks.
    QCOMPARE(changed.count(), enabled ? states.size() : 0);
    QCOMPARE(clicked.count(), enabled ? states.size() : 0);
}

void tst_TouchCheckbox::tapMustEndOnTheBox()
{
    TTouchCheckbox box;
    box.show();
    // The press at (20, 20) lands on the box, but the release at y = 200 falls outside the 40 px
    // high widget, so no toggle is expected.
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(20, 200));
    QCOMPARE(box.State(), cbUnchecked);
    // Only the left button toggles the box; a right click leaves it Unchecked.
    QTest::mouseClick(&box, Qt::RightButton);
    QCOMPARE(box.State(), cbUnchecked);
}

void tst_TouchCheckbox::spaceKeyClicks()
{
    TTouchCheckbox box;
    box.show();
    // A single Space press toggles the box once, from Unchecked to Checked.
    QTest::keyClick(&box, Qt::Key_Space);
    QVERIFY(box.Checked());
}

void tst_TouchCheckbox::stateChangesFireOnce()
{
    TTouchCheckbox box;
    QSignalSpy changed(&box, &TTouchCheckbox::OnChange);
    box.SetChecked(true);
    // The repeated SetChecked(true) is not a change, so OnChange has still fired only once.
    box.SetChecked(true);
    QCOMPARE(changed.count(), 1);
    box.SetState(cbGrayed); // code may set any state
    QCOMPARE(changed.count(), 2);
    // Grayed does not count as checked, so Checked() is false here even though the state is not
    // Unchecked.
    QVERIFY(!box.Checked());
    box.SetChecked(false);
    QCOMPARE(box.State(), cbUnchecked);
    QCOMPARE(changed.count(), 3);
}

void tst_TouchCheckbox::turningGrayedOffUnchecksTheBox()
{
    TTouchCheckbox box;
    box.SetAllowGrayed(true);
    box.SetState(cbGrayed);
    QSignalSpy changed(&box, &TTouchCheckbox::OnChange);
    // Turning AllowGrayed off while the box is Grayed forces it to Unchecked and reports that
    // change.
    box.SetAllowGrayed(false);
    QCOMPARE(box.State(), cbUnchecked);
    QCOMPARE(changed.count(), 1); // a real change of state, so it is reported
    box.SetAllowGrayed(true);
    box.SetChecked(true);
    // Turning AllowGrayed off while the box is Checked leaves it Checked, because only the Grayed
    // state is dropped.
    box.SetAllowGrayed(false);
    QCOMPARE(box.State(), cbChecked);
}

void tst_TouchCheckbox::caption_data()
{
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("shown");
    // DisplayCaption shows the caption of the selected language and falls back to the other
    // caption when that one is empty. With both empty, it shows an empty string.
    QTest::newRow("primary") << "Tax invoice"
                             << "فاتورة" << int(plPrimary) << "Tax invoice";
    QTest::newRow("secondary") << "Tax invoice"
                               << "فاتورة" << int(plSecondary) << "فاتورة";
    QTest::newRow("secondary empty falls back") << "Tax invoice"
                                                << "" << int(plSecondary) << "Tax invoice";
    QTest::newRow("primary empty falls back") << ""
                                              << "فاتورة" << int(plPrimary) << "فاتورة";
    QTest::newRow("both empty") << ""
                                << "" << int(plSecondary) << "";
}

void tst_TouchCheckbox::caption()
{
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    QFETCH(int, language);
    QFETCH(QString, shown);
    TTouchCheckbox box;
    box.SetCaption_PL(primary);
    box.SetCaption_SL(secondary);
    // The language travels through the table as an int and is cast back to TPrimaryLanguage here.
    box.SetPrimaryLanguage(TPrimaryLanguage(language));
    QCOMPARE(box.DisplayCaption(), shown);
}

void tst_TouchCheckbox::rightToLeftPutsTheBoxOnTheRight()
{
    // The tick is drawn in the tick colour: find it on the picture to see which side the box is on.
    auto tickSide = [](Qt::LayoutDirection direction) {
        TTouchCheckbox box;
        // The 300 px width is the figure the right-to-left bounds below are computed from.
        box.resize(300, 48);
        box.SetCaption_SL(QStringLiteral("طباعة"));
        box.SetPrimaryLanguage(plSecondary);
        box.SetChecked(true);
        box.setLayoutDirection(direction);
        const QImage image = box.grab().toImage();
        int minX = image.width(), maxX = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == box.TickColor())
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
        return std::make_pair(minX, maxX);
    };
    const auto ltr = tickSide(Qt::LeftToRight);
    const auto rtl = tickSide(Qt::RightToLeft);
    // Both renderings must contain tick pixels, otherwise the side checks would pass vacuously.
    QVERIFY(ltr.second >= 0 && rtl.second >= 0);
    // With the box 8 px in from the near edge and BoxSize 30, a left-to-right tick must lie in [8,
    // 38), and a right-to-left tick in [262, 292).
    QVERIFY(ltr.first >= 8 && ltr.second < 8 + 30);
    QVERIFY(rtl.first >= 300 - 8 - 30 && rtl.second < 300 - 8);
}

QTEST_MAIN(tst_TouchCheckbox)
#include "tst_touchcheckbox.moc"
