/*
 * Checks the terminal's start-up and information dialogs and its style manager with Qt Test: the
 * version and last-updated texts, the splash form's labels, layout and progress painting, the
 * About form, the list and switching of styles, and the form for choosing a style. initTestCase
 * turns any style-manager message box into a test failure and switches to the touch style, which
 * the later tests expect. The tests that switch to another style switch back to the touch style
 * before they end, so a plain style is not left for the next test function. Each dialog's picture
 * is checked against one 1024 by 768 screen.
 */
#include "app/AboutUnit.h"
#include "app/AppVersionUnit.h"
#include "app/SplashUnit.h"
#include "app/StyleUnit.h"
#include "controls/StyleManagerUnit.h"
#include "support/ScreenPicture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A dialog of the terminal over its 1024 x 768 screen, held to the fit rules.
void savePicture(QWidget *widget, const QString &name)
{
    // Every dialog picture is checked against the same 1024 by 768 screen, whichever test takes
    // it; only the picture's name changes between calls.
    PELVORO_VERIFY_DIALOG_PICTURE(widget, QSize(1024, 768), QStringLiteral("app"), name);
}

// Counts the paints a widget receives.
class TPaintCounter : public QObject
{
public:
    // Incremented by eventFilter. Tests read it before and after an action to see whether a
    // repaint happened without an event loop running in between.
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the paint event through, so counting never stops the widget from
        // painting.
        return false;
    }
};

QString expectedLastUpdated()
{
    // Built from the running test binary's own modification time, in the same day/month/year
    // hour:minute pattern the forms use. The expected text therefore follows whichever build
    // produced the binary.
    return QStringLiteral("Last updated on ") + QFileInfo(QCoreApplication::applicationFilePath())
                                                    .lastModified()
                                                    .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

class tst_Dialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void versionText_data();
    void versionText();
    void lastUpdated();
    void splash();
    void splashProgressPaintsAtOnce();
    void about();
    void styleManager();
    void styleForm();
    void pictures();
};

void tst_Dialogs::initTestCase()
{
    // Any text the style manager would show in a box fails the current test, so a style that
    // cannot load does not go unnoticed. styleManager replaces this handler for a while and puts
    // it back.
    TStyleManager::instance().setMessageBox([](const QString &text, const QString &) { QFAIL(qPrintable(text)); });
    // Every later test starts from the touch style.
    QVERIFY(TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5));
}

void tst_Dialogs::versionText_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("expected");
    // Each row gives the version string, the build number and the exact text expected back.
    QTest::newRow("release build") << "5.0.0" << 1500 << "5.0.0 Build 1500";
    QTest::newRow("developer build") << "5.0.0" << 0 << "5.0.0 Build 0";
    // A two-part version is padded with a zero third part: "6.1" with build 7 becomes "6.1.0 Build
    // 7".
    QTest::newRow("two parts") << "6.1" << 7 << "6.1.0 Build 7";
    QTest::newRow("four parts: the fourth is not the build") << "5.2.3.9" << 12 << "5.2.3 Build 12";
}

void tst_Dialogs::versionText()
{
    QFETCH(QString, version);
    QFETCH(int, build);
    QFETCH(QString, expected);
    QCOMPARE(formatAppVersion(version, build), expected);
}

void tst_Dialogs::lastUpdated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("program"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file gets a fixed modification time, so the expected text does not depend on the clock.
    QVERIFY(f.setFileTime(QDateTime(QDate(2024, 3, 9), QTime(7, 5)), QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(lastUpdatedText(file), QStringLiteral("Last updated on 09/03/2024 07:05"));
    // A path that does not exist still gives a text, with the fallback date, rather than an empty
    // string or an error.
    QCOMPARE(lastUpdatedText(dir.filePath(QStringLiteral("missing"))),
             QStringLiteral("Last updated on 30/12/1899 00:00"));

    // The program is found by its full path, whatever folder it was started from.
    const QString before = QDir::currentPath();
    // Moving into the temporary folder shows that the form without an argument finds the program
    // by its absolute path, not relative to the current folder.
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString text = lastUpdatedText();
    // The folder is restored before the comparison, so a failing QCOMPARE cannot leave the process
    // inside a folder that QTemporaryDir removes.
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(text, expectedLastUpdated());
    // The comparison above passes even if both sides fell back to the fallback date, so that date
    // is rejected explicitly.
    QVERIFY(!text.endsWith(QStringLiteral("30/12/1899 00:00")));
}

void tst_Dialogs::splash()
{
    TSplashForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Loading, Please Wait..."));
    // The splash has a fixed size and no close, minimize or maximize buttons, so it cannot be
    // dismissed while the terminal loads.
    QCOMPARE(form.size(), QSize(468, 226));
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(form.lbl_ProductName->text(), QStringLiteral("Corvane Restaurant Management System"));
    QCOMPARE(form.Label2->text(), QStringLiteral("POS Terminal Module"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Vantrel Edition"));
    // The version label is built from the compile-time version and build macros, in the same
    // pattern the About form uses.
    QCOMPARE(form.lbl_Version->text(), QStringLiteral("Version %1 Build %2").arg(PELVORO_VERSION).arg(PELVORO_BUILD));
    // The exact wording is pinned only for the developer build, whose macro values are known here.
    if (QStringLiteral(PELVORO_VERSION) == QLatin1String("5.0.0") && PELVORO_BUILD == 0)
        QCOMPARE(form.lbl_Version->text(), QStringLiteral("Version 5.0.0 Build 0"));
    QCOMPARE(form.lbl_LastUpdated->text(), expectedLastUpdated());
    QCOMPARE(form.lbl_CopyRight->text(), copyrightText(QDate::currentDate().year()));
    QVERIFY(form.lbl_CopyRight->text().contains(QString::number(QDate::currentDate().year())));
    QCOMPARE(form.Image1->size(), QSize(80, 80));
    QVERIFY(!form.Image1->pixmap().isNull());
    // The member pointer and the child found by object name must be the same widget.
    QCOMPARE(form.findChild<QProgressBar *>(QStringLiteral("ProgressBar1")), form.ProgressBar1);

    // No wait for exposure follows, so the centring and layout checks below depend on showNow
    // having placed and laid out the form already.
    form.showNow();
    QVERIFY(form.isVisible());
    // Centred on the screen; the bar runs along the bottom edge over the whole width.
    const QRect screen = form.screen()->availableGeometry();
    // A tolerance of one pixel absorbs the rounding when the free width or height is odd.
    QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 1);
    // With equal bottom edges and equal widths, the bar spans the whole bottom of the form.
    QCOMPARE(form.ProgressBar1->geometry().bottom(), form.rect().bottom());
    QCOMPARE(form.ProgressBar1->width(), form.width());
    // Every text fits.
    for (QLabel *label :
         {form.lbl_ProductName, form.Label2, form.Label1, form.lbl_Version, form.lbl_LastUpdated, form.lbl_CopyRight})
        QVERIFY2(label->width() >= label->sizeHint().width() && label->geometry().bottom() < form.ProgressBar1->y(),
                 qPrintable(label->objectName()));
}

void tst_Dialogs::splashProgressPaintsAtOnce()
{
    TSplashForm form;
    form.showNow();
    TPaintCounter counter;
    form.ProgressBar1->installEventFilter(&counter);
    for (const int step : {40, 50, 60, 100}) {
        // The count is taken before each step, so every step, including the last one to 100, must
        // add at least one paint of its own.
        const int before = counter.paints;
        form.setProgress(step); // no event loop in between, as during start-up
        QCOMPARE(form.progress(), step);
        // A repaint that was only scheduled would not arrive without an event loop, so a higher
        // count shows that setProgress painted the bar at once.
        QVERIFY2(counter.paints > before, qPrintable(QString::number(step)));
    }
}

void tst_Dialogs::about()
{
    QMainWindow owner;
    // The form is given a main-window owner so that the check below can show it is centred on the
    // screen whatever its owner's position.
    TAboutForm form(&owner);
    QCOMPARE(form.windowTitle(), QStringLiteral("About"));
    QCOMPARE(form.lbl_ProductName->text(), QStringLiteral("Corvane Restaurant Management System"));
    QCOMPARE(form.Label2->text(), QStringLiteral("POS Terminal Module"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Vantrels Edition"));
    QCOMPARE(form.lbl_Version->text(), QStringLiteral("Version %1 Build %2").arg(PELVORO_VERSION).arg(PELVORO_BUILD));
    QCOMPARE(form.lbl_LastUpdated->text(), expectedLastUpdated());
    QVERIFY(form.Memo1->isReadOnly());
    QVERIFY(!form.Memo1->toPlainText().isEmpty());
    QCOMPARE(form.btn_Close->text(), QStringLiteral("Close"));
    // Before the form is shown, the layout may not have run yet, so either the current height or
    // the minimum height may meet the 48 pixel touch size.
    QVERIFY(form.btn_Close->height() >= 48 || form.btn_Close->minimumHeight() >= 48);

    // Filled again whenever it is shown.
    form.lbl_Version->setText(QStringLiteral("stale"));
    form.lbl_LastUpdated->setText(QStringLiteral("stale"));
    // Showing the form must fill both labels again, overwriting the "stale" texts set just above.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.lbl_Version->text(), QStringLiteral("Version %1 Build %2").arg(PELVORO_VERSION).arg(PELVORO_BUILD));
    QCOMPARE(form.lbl_LastUpdated->text(), expectedLastUpdated());
    // Centred on the screen, not on its owner.
    const QRect screen = form.screen()->availableGeometry();
    // Only the horizontal centre is checked here.
    QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(form.btn_Close->height() >= 48);
    QTest::mouseClick(form.btn_Close, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // The Close button accepts the dialog rather than rejecting it.
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

void tst_Dialogs::styleManager()
{
    TStyleManager &manager = TStyleManager::instance();
    const QStringList names = manager.styleNames();
    QVERIFY(names.contains(QStringLiteral("Corvane Modern V5")));
    QVERIFY(names.contains(QStringLiteral("Fusion")));
    QVERIFY(names.contains(QStringLiteral("Windows")));

    // A lower-case name is accepted; activeStyleName then reports the manager's own spelling.
    QVERIFY(manager.setStyle(QStringLiteral("fusion")));
    QCOMPARE(manager.activeStyleName(), QStringLiteral("Fusion"));
    // Qt's application style object changes too, not only the name the manager keeps.
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    QVERIFY(qApp->styleSheet().isEmpty());
    // The font size under a plain style, kept so the test can see it restored after the touch
    // style is left.
    const int plainPointSize = QApplication::font().pointSize();

    QVERIFY(manager.setStyle(QStringLiteral("Corvane Modern V5")));
    QCOMPARE(manager.activeStyleName(), QStringLiteral("Corvane Modern V5"));
    QVERIFY(!qApp->styleSheet().isEmpty());
    // The touch style sets a 12 point application font and its own highlight colour.
    QCOMPARE(QApplication::font().pointSize(), 12);
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0x0B, 0x3D, 0x91));

    // Back to a plain style: nothing of the touch style stays behind.
    QVERIFY(manager.setStyle(QStringLiteral("Windows")));
    // Leaving the touch style clears its stylesheet and gives back the plain style's font size.
    QVERIFY(qApp->styleSheet().isEmpty());
    QCOMPARE(QApplication::font().pointSize(), plainPointSize);

    // A style that does not exist: the manager's own error box, and the style in use stays.
    QList<QStringList> shown;
    // Records the text and caption of each box instead of failing, so the error path can be
    // checked.
    manager.setMessageBox([&shown](const QString &t, const QString &c) { shown.append({t, c}); });
    // trySetStyle reports the failure by its return value and, by default, also shows exactly one
    // box with the style's name.
    QVERIFY(!manager.trySetStyle(QStringLiteral("Carbon Dark")));
    QCOMPARE(shown, QList<QStringList>({{"The style \"Carbon Dark\" could not be loaded.", "Style"}}));
    QCOMPARE(manager.activeStyleName(), QStringLiteral("Windows"));
    // Passing false suppresses the box, so the count stays at one.
    QVERIFY(!manager.trySetStyle(QStringLiteral("Carbon Dark"), false));
    QCOMPARE(shown.size(), 1);

    // The failing handler from initTestCase comes back before the test returns to the touch style.
    manager.setMessageBox([](const QString &text, const QString &) { QFAIL(qPrintable(text)); });
    QVERIFY(manager.setStyle(TStyleManager::CorvaneModernV5));
}

void tst_Dialogs::styleForm()
{
    QMainWindow owner;
    // The owner is shown at a known size so that the form's centring on it can be measured.
    owner.resize(1024, 768);
    owner.show();
    TStyleForm form(&owner);
    QCOMPARE(form.windowTitle(), QStringLiteral("Style Form"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Chose Style"));
    QCOMPARE(form.btn_SetStyle->text(), QStringLiteral("Set Style"));
    QCOMPARE(form.btn_Cancel->text(), QStringLiteral("Cancel"));
    QVERIFY(!form.ComboBox1->isEditable());

    QStringList expected = TStyleManager::instance().styleNames();
    // The combo box must list every style name, sorted without regard to letter case, with the
    // first one selected.
    expected.sort(Qt::CaseInsensitive);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QStringList listed;
    for (int i = 0; i < form.ComboBox1->count(); ++i)
        listed << form.ComboBox1->itemText(i);
    QCOMPARE(listed, expected);
    QCOMPARE(form.ComboBox1->currentIndex(), 0);
    // Centred on the main window.
    QVERIFY2(
        qAbs(form.frameGeometry().center().x() - owner.frameGeometry().center().x()) <= 1,
        qPrintable(
            QStringLiteral("%1 %2").arg(form.frameGeometry().center().x()).arg(owner.frameGeometry().center().x())));
    QVERIFY(form.ComboBox1->height() >= 48);
    QVERIFY(form.btn_SetStyle->height() >= 48);
    // Each row of the drop-down list must also be at least 48 pixels high, not only the closed
    // combo box.
    QVERIFY(form.ComboBox1->view()->sizeHintForRow(0) >= 48);

    form.ComboBox1->setCurrentText(QStringLiteral("Fusion"));
    // Set Style applies the selected name. The form stays open, and the selection stays the same.
    QTest::mouseClick(form.btn_SetStyle, Qt::LeftButton);
    QCOMPARE(TStyleManager::instance().activeStyleName(), QStringLiteral("Fusion"));
    QVERIFY(form.isVisible()); // stays open for the next try
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("Fusion"));

    form.ComboBox1->setCurrentText(QStringLiteral("Corvane Modern V5"));
    QTest::mouseClick(form.btn_SetStyle, Qt::LeftButton);
    QCOMPARE(TStyleManager::instance().activeStyleName(), QStringLiteral("Corvane Modern V5"));
    QVERIFY(!qApp->styleSheet().isEmpty());
    // Cancel closes the form as Rejected; the style applied just before is kept.
    QTest::mouseClick(form.btn_Cancel, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void tst_Dialogs::pictures()
{
    // The pictures are taken under the touch style, whatever an earlier test left active.
    QVERIFY(TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5));

    TSplashForm splash;
    splash.showNow();
    // A value part of the way along, so that the bar can be seen in the picture.
    splash.setProgress(60);
    savePicture(&splash, QStringLiteral("splash"));

    TAboutForm about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    savePicture(&about, QStringLiteral("about"));

    QMainWindow owner;
    // The owner is never shown; the style form is shown on its own.
    TStyleForm style(&owner);
    style.show();
    QVERIFY(QTest::qWaitForWindowExposed(&style));
    savePicture(&style, QStringLiteral("style"));

    // Qt's own style is not the terminal's touch style: these are pictures only.
    QVERIFY(TStyleManager::instance().setStyle(QStringLiteral("Fusion")));
    // Under Fusion a picture is only saved, without the fit checks; the test requires just a
    // non-empty result.
    QVERIFY(!SaveScreenPicture(&splash, QStringLiteral("app"), QStringLiteral("splash-fusion")).isEmpty());
    QVERIFY(!SaveScreenPicture(&style, QStringLiteral("app"), QStringLiteral("style-fusion")).isEmpty());
    // Back to the touch style for any test that runs after this one.
    QVERIFY(TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5));
}

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
