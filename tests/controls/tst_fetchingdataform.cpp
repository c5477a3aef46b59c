/*
 * Checks the fixed layout of the wait form and how it behaves when shown over a parent window. The
 * first test reads size, flags and label texts from a default-constructed form. The second shows a
 * parent, calls ShowAndPaint and expects the form centred on the parent's frame, with its activity
 * indicator running until the form is hidden.
 */
#include "controls/UFetchingDataForm.h"

#include <QLabel>
#include <QtTest>

class tst_FetchingDataForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textsAndSize();
    void showsCentredOnTheMainWindowAndAnimates();
};

void tst_FetchingDataForm::textsAndSize()
{
    TFetchingDataForm form;
    QCOMPARE(form.size(), QSize(280, 121));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!form.isModal());
    QCOMPARE(form.lbl_PleaseWait->text(), QStringLiteral("Please Wait..."));
    QCOMPARE(form.lbl_Message->text(), QStringLiteral("Trying to get data from the  server..."));
    QVERIFY(form.lbl_Message->wordWrap());
    QCOMPARE(form.lbl_Message->pos(), QPoint(9, 42));
    QCOMPARE(form.lbl_Message->width(), 232);
    // The message is not cut off at the bottom.
    const QFontMetrics fm(form.lbl_Message->font());
    // The 1000-pixel height leaves only the 232-pixel width to force wrapping, so the measured
    // height is what the wrapped message needs.
    QVERIFY(fm.boundingRect(QRect(0, 0, 232, 1000), Qt::TextWordWrap, form.lbl_Message->text()).height() <=
            form.lbl_Message->height());
    // The label must end more than 8 pixels above the form's 121-pixel bottom.
    QVERIFY(form.lbl_Message->geometry().bottom() < 121 - 8);
}

void tst_FetchingDataForm::showsCentredOnTheMainWindowAndAnimates()
{
    QWidget main;
    main.setGeometry(100, 80, 600, 400);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TFetchingDataForm form(&main);
    form.setWindowTitle(QStringLiteral("Please Wait"));
    form.lbl_Message->setText(QStringLiteral("Loading orders..."));
    form.ShowAndPaint();
    QVERIFY(form.isVisible());
    // Up to 2 pixels of difference allows for rounding when a size with an odd difference is
    // centred.
    QVERIFY((form.geometry().center() - main.frameGeometry().center()).manhattanLength() <= 2);
    QVERIFY(form.ActivityIndicator1->Animate());
    const int frame = form.ActivityIndicator1->Frame();
    // QTRY_VERIFY keeps processing events while it polls, so the indicator's timer gets the chance
    // to move the frame on.
    QTRY_VERIFY(form.ActivityIndicator1->Frame() != frame);
    form.hide();
    QVERIFY(!form.ActivityIndicator1->Animate());
}

QTEST_MAIN(tst_FetchingDataForm)
#include "tst_fetchingdataform.moc"
