/*
 * Checks MessagePorts, which turns a dialog, plus optional TMessagePortOptions or
 * TControllerPorts, into a TControllerPorts whose tell(), ask() and approval() show messages,
 * questions and approvals for that dialog. One group of rows closes or deletes the owner after the
 * ports are built, then checks which widget the message box comes up over and which icon it gets.
 * Other tests check the yes/no answer, the showText sink with errorsInOwnBox, and that ports
 * already given are kept. MessageBoxCatcher and ScriptedDialogs record what is shown, so the tests
 * compare text, icon, parent and answers.
 */
#include "controls/MessagePorts.h"
#include "support/MessageBoxCatcher.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QtTest>
#include <memory>

class tst_MessagePorts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void messageComesUpOverALivingWindow_data();
    void messageComesUpOverALivingWindow();
    void confirmMapsYesAndNo_data();
    void confirmMapsYesAndNo();
    void textSinkTakesItsKinds_data();
    void textSinkTakesItsKinds();
    void givenPortsAreKept();
};

namespace {

// The four ways the owner is left before the message is told: still on screen, rejected, deleted
// on its own, or deleted together with its parent widget.
enum class TOwnerState { Shown, Closed, Gone, GoneWithParent };

} // namespace

Q_DECLARE_METATYPE(TOwnerState)
Q_DECLARE_METATYPE(TMessageKind)

void tst_MessagePorts::messageComesUpOverALivingWindow_data()
{
    QTest::addColumn<TOwnerState>("state");
    QTest::addColumn<TMessageKind>("kind");
    // errorIcon only matters for Error messages: with Warning, an Error row expects Warning, while
    // an Information row expects Information whatever errorIcon holds.
    QTest::addColumn<QMessageBox::Icon>("errorIcon");
    QTest::addColumn<QString>("expectedOver");
    QTest::addColumn<QMessageBox::Icon>("expectedIcon");

    const auto info = TMessageKind::Information;
    const auto error = TMessageKind::Error;
    QTest::newRow("on screen: over the form")
        << TOwnerState::Shown << info << QMessageBox::Critical << "owner" << QMessageBox::Information;
    QTest::newRow("a failure: the error icon")
        << TOwnerState::Shown << error << QMessageBox::Critical << "owner" << QMessageBox::Critical;
    QTest::newRow("a failure with a form's own icon")
        << TOwnerState::Shown << error << QMessageBox::Warning << "owner" << QMessageBox::Warning;
    QTest::newRow("closed: over its parent")
        << TOwnerState::Closed << error << QMessageBox::Critical << "parent" << QMessageBox::Critical;
    QTest::newRow("gone: over its parent")
        << TOwnerState::Gone << info << QMessageBox::Critical << "parent" << QMessageBox::Information;
    // Deleting the parent also deletes the owner as its Qt child, so neither can host the box and
    // the expected fallback is the window made active.
    QTest::newRow("gone with its parent: over the active window")
        << TOwnerState::GoneWithParent << error << QMessageBox::Critical << "active" << QMessageBox::Critical;
}

// A late reply must neither crash on a closed form nor come up over a window nobody sees.
void tst_MessagePorts::messageComesUpOverALivingWindow()
{
    QFETCH(TOwnerState, state);
    QFETCH(TMessageKind, kind);
    QFETCH(QMessageBox::Icon, errorIcon);
    QFETCH(QString, expectedOver);
    QFETCH(QMessageBox::Icon, expectedIcon);

    QWidget active;
    active.setWindowTitle(QStringLiteral("Main"));
    active.show();
    auto parent = std::make_unique<QWidget>();
    parent->show();
    // A QPointer, so owner reads as null once the dialog is deleted, whether directly or through
    // its parent.
    QPointer<QDialog> owner = new QDialog(parent.get());
    owner->show();
    TMessagePortOptions options;
    options.errorIcon = errorIcon;
    // The ports are built while the owner is alive and shown; the switch below then closes or
    // deletes it, so tell() has to cope with an owner that changed after the ports were made.
    const TControllerPorts ports = MessagePorts(owner, options);

    switch (state) {
    case TOwnerState::Shown:
        break;
    case TOwnerState::Closed:
        owner->reject();
        break;
    case TOwnerState::Gone:
        delete owner;
        break;
    case TOwnerState::GoneWithParent:
        parent.reset();
        // Fixes which window counts as active once both the owner and its parent are gone.
        QApplication::setActiveWindow(&active);
        break;
    }
    // Worked out after the switch. A "parent" row yields the still-living parent, and an "active"
    // row the main window. In the GoneWithParent row parent.get() is already null, which is why
    // that row names "active".
    QWidget *const expected = expectedOver == QLatin1String("owner")    ? static_cast<QWidget *>(owner.data())
                              : expectedOver == QLatin1String("parent") ? parent.get()
                                                                        : &active;

    // The catcher is created just before tell(), so it records only the box this message brings
    // up.
    MessageBoxCatcher catcher;
    ports.tell(QStringLiteral("The back office did not answer."), kind);
    QCOMPARE(catcher.text(), QStringLiteral("The back office did not answer."));
    QCOMPARE(catcher.icon(), expectedIcon);
    QCOMPARE(catcher.boxParent(), expected);
}

void tst_MessagePorts::confirmMapsYesAndNo_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void tst_MessagePorts::confirmMapsYesAndNo()
{
    QFETCH(bool, yes);
    ScriptedDialogs dialogs;
    QDialog owner;
    const TControllerPorts ports = MessagePorts(&owner);
    // Scripts the answer the next question receives; ask() is expected to return true for a yes
    // and false for a no.
    dialogs.confirmNext(yes);
    QCOMPARE(ports.ask(QStringLiteral("Void this item?")), yes);
    QCOMPARE(dialogs.questions(), QStringList{QStringLiteral("Void this item?")});
}

void tst_MessagePorts::textSinkTakesItsKinds_data()
{
    // errorsInOwnBox keeps Error messages in a Critical message box while Information still goes
    // to showText; without it the sink takes both kinds.
    QTest::addColumn<bool>("errorsInOwnBox");
    QTest::addColumn<TMessageKind>("kind");
    QTest::addColumn<bool>("toSink");
    QTest::newRow("a sink alone takes a failure") << false << TMessageKind::Error << true;
    QTest::newRow("a sink alone takes information") << false << TMessageKind::Information << true;
    QTest::newRow("failures in the box") << true << TMessageKind::Error << false;
    QTest::newRow("information still to the sink") << true << TMessageKind::Information << true;
}

void tst_MessagePorts::textSinkTakesItsKinds()
{
    QFETCH(bool, errorsInOwnBox);
    QFETCH(TMessageKind, kind);
    QFETCH(bool, toSink);
    ScriptedDialogs dialogs;
    QWidget parent;
    QDialog owner(&parent);
    QStringList sunk;
    QWidget *sunkOver = nullptr;
    TMessagePortOptions options;
    options.showText = [&](QWidget *over, const QString &text) {
        sunk << text;
        sunkOver = over;
    };
    options.errorsInOwnBox = errorsInOwnBox;
    const TControllerPorts ports = MessagePorts(&owner, options);
    ports.tell(QStringLiteral("Wrong PIN."), kind);
    QCOMPARE(sunk, toSink ? QStringList{QStringLiteral("Wrong PIN.")} : QStringList());
    // In each row the message lands in exactly one of the two places: the sink or a message box.
    QCOMPARE(dialogs.messages(), toSink ? QStringList() : QStringList{QStringLiteral("Wrong PIN.")});
    if (toSink)
        QCOMPARE(sunkOver, &parent); // the form is not on screen
    else
        QCOMPARE(dialogs.messageIcons(), QList<QMessageBox::Icon>{QMessageBox::Critical});
}

// A form handed some ports (a test's, the terminal's approvals) fills only what is missing.
void tst_MessagePorts::givenPortsAreKept()
{
    ScriptedDialogs dialogs;
    QDialog owner;
    QStringList told;
    TControllerPorts given;
    // Only message and approve are given; ask is left empty, so MessagePorts has to fill it with
    // its own question dialog.
    given.message = [&](const QString &text, TMessageKind) { told << text; };
    given.approve = [](const QString &, const QString &) { return TApprovalAnswer{true, QStringLiteral("Ana"), {}}; };
    const TControllerPorts ports = MessagePorts(&owner, given);
    ports.tell(QStringLiteral("Saved."));
    QCOMPARE(told, QStringList{QStringLiteral("Saved.")});
    QVERIFY(dialogs.messages().isEmpty());
    // The approval comes from the given approve port, and its AuthorizedBy is returned unchanged.
    QCOMPARE(ports.approval(QStringLiteral("Void Reasons"), QStringLiteral("1")).AuthorizedBy, QStringLiteral("Ana"));
    dialogs.confirmNext(true);
    QVERIFY(ports.ask(QStringLiteral("Close the day?")));
    QCOMPARE(dialogs.questions(), QStringList{QStringLiteral("Close the day?")});
}

// QTEST_MAIN builds the QApplication the widgets need and runs every private slot; the moc include
// is required because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_MessagePorts)
#include "tst_messageports.moc"
