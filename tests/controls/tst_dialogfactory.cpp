/*
 * Tests the process-wide dialog factory returned by Dialogs(), through which dialogs, yes/no
 * questions and messages are run. With no scripted factory alive, the terminal's factory runs the
 * dialog's own modal loop. While a ScriptedDialogs object exists it stands in as the factory: it
 * answers dialogs from queued callbacks without showing them and records titles, questions,
 * messages and icons. Scripted factories nest, and each one is current from its construction until
 * it is destroyed, when the one before it returns. The last test shows that the Excel export's
 * save dialog is also routed through the factory.
 */
#include "controls/DialogFactory.h"
#include "controls/ExcelExportUnit.h"
#include "support/ScriptedDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class tst_DialogFactory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void terminalFactoryRunsTheDialog();
    void scriptedAnswersWithoutShowing();
    void messagesAndQuestions_data();
    void messagesAndQuestions();
    void installedUntilGone();
    void excelExportAsksThroughTheFactory();
};

// Without a test's factory the dialog runs its own modal loop, as the terminal does.
void tst_DialogFactory::terminalFactoryRunsTheDialog()
{
    QDialog dialog;
    bool wasShown = false;
    // The zero-delay timer fires only once exec has entered its event loop, so it sees the dialog
    // shown and accepts it to end that loop.
    QTimer::singleShot(0, &dialog, [&] {
        wasShown = dialog.isVisible();
        dialog.accept();
    });
    QCOMPARE(Dialogs().exec(dialog), int(QDialog::Accepted));
    QVERIFY(wasShown);
}

void tst_DialogFactory::scriptedAnswersWithoutShowing()
{
    ScriptedDialogs dialogs;
    QDialog pin;
    pin.setWindowTitle(QStringLiteral("Manager PIN"));
    auto *edit = new QLineEdit(&pin);
    edit->setObjectName(QStringLiteral("edt_Pin"));
    // The script gets the real dialog, fills its line edit found by object name, and returns the
    // result exec should give.
    dialogs.answerNext([](QDialog &d) {
        d.findChild<QLineEdit *>(QStringLiteral("edt_Pin"))->setText(QStringLiteral("1234"));
        return int(QDialog::Accepted);
    });
    QCOMPARE(Dialogs().exec(pin), int(QDialog::Accepted));
    QCOMPARE(edit->text(), QStringLiteral("1234"));
    // Nothing scripted is left: the next dialog is cancelled.
    QCOMPARE(Dialogs().exec(pin), int(QDialog::Rejected));
    // One entry per dialog, made of class name and window title, the cancelled one included.
    QCOMPARE(dialogs.log(), QStringList({"QDialog Manager PIN", "QDialog Manager PIN"}));
    // Neither call may have made a dialog visible.
    QVERIFY(!dialogs.anyShown());
}

// Each row queues confirm answers. The expected answers show that a question with nothing left in
// the queue gets no.
void tst_DialogFactory::messagesAndQuestions_data()
{
    QTest::addColumn<QList<bool>>("scripted");
    QTest::addColumn<QList<bool>>("answers");
    QTest::newRow("yes then no") << QList<bool>{true, false} << QList<bool>{true, false};
    QTest::newRow("nothing scripted is no") << QList<bool>{} << QList<bool>{false, false};
    QTest::newRow("one scripted") << QList<bool>{true} << QList<bool>{true, false};
}

void tst_DialogFactory::messagesAndQuestions()
{
    QFETCH(QList<bool>, scripted);
    QFETCH(QList<bool>, answers);
    ScriptedDialogs dialogs;
    for (bool yes : scripted)
        dialogs.confirmNext(yes);
    QList<bool> got;
    // A message sits between the two questions, and the "yes then no" row shows that it does not
    // use up a queued answer.
    got << Dialogs().confirm(nullptr, QStringLiteral("Void this item?"));
    Dialogs().message(nullptr, QStringLiteral("Saved."));
    got << Dialogs().confirm(nullptr, QStringLiteral("Print the check?"));
    Dialogs().message(nullptr, QStringLiteral("The printer failed."), QMessageBox::Critical);
    QCOMPARE(got, answers);
    QCOMPARE(dialogs.questions(), QStringList({"Void this item?", "Print the check?"}));
    QCOMPARE(dialogs.messages(), QStringList({"Saved.", "The printer failed."}));
    // A message given no icon is recorded as Information.
    QCOMPARE(dialogs.messageIcons(), QList<QMessageBox::Icon>({QMessageBox::Information, QMessageBox::Critical}));
}

void tst_DialogFactory::installedUntilGone()
{
    // Keeps the factory in use before any scripted one exists, to check that it comes back at the
    // end.
    TDialogFactory *terminal = &Dialogs();
    {
        ScriptedDialogs outer;
        QCOMPARE(&Dialogs(), static_cast<TDialogFactory *>(&outer));
        {
            ScriptedDialogs inner;
            QCOMPARE(&Dialogs(), static_cast<TDialogFactory *>(&inner));
        }
        QCOMPARE(&Dialogs(), static_cast<TDialogFactory *>(&outer));
    }
    QCOMPARE(&Dialogs(), terminal);
}

// The export's own save dialog goes through the factory: a test picks the file, and a cancelled dialog
// writes nothing.
void tst_DialogFactory::excelExportAsksThroughTheFactory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("chosen.xlsx"));
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Tea")));

    // One answer is queued: it records the file name the dialog offered, then picks a path in the
    // temporary folder.
    ScriptedDialogs dialogs;
    QString offered;
    dialogs.answerNext([&](QDialog &d) {
        // The cast holds because the export hands a QFileDialog, as the log below confirms.
        auto &files = static_cast<QFileDialog &>(d);
        offered = files.selectedFiles().value(0);
        files.selectFile(path);
        return int(QDialog::Accepted);
    });
    QCOMPARE(ExportToExcel(&model, QStringLiteral("Sales 01/05/2024")), TExcelExportResult::Saved);
    QVERIFY(QFileInfo::exists(path));
    // The offered name is the title with its slashes turned into underscores, plus .xlsx.
    QVERIFY2(offered.endsWith(QStringLiteral("Sales 01_05_2024.xlsx")), qPrintable(offered));
    QCOMPARE(dialogs.log(), QStringList({"QFileDialog Save Excel File As"}));

    // Nothing is queued for the second export, so its dialog is cancelled and no file is written.
    QCOMPARE(ExportToExcel(&model, QStringLiteral("Again")), TExcelExportResult::Cancelled);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Again.xlsx"))));
    QVERIFY(!dialogs.anyShown());
}

QTEST_MAIN(tst_DialogFactory)
#include "tst_dialogfactory.moc"
