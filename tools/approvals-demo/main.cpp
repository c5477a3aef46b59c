// approvals-demo: logs a user in and asks for a manager's approval of a void, against a sandbox back office that
// runs inside it with the demo data (demo/backoffice.json), so the forms can be tried before the orders screen
// exists; or renders the card logins and the approval forms to PNG files.
//
//   approvals-demo [--login pin|card|card-pin] [--wait SECONDS] [--decline]
//   QT_QPA_PLATFORM=offscreen approvals-demo --pictures FOLDER

#include "api/ApiHttp.h"
#include "controls/DialogFactory.h"
#include "controls/ReasonListWidget.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UPosTouchKeyboard.h"
#include "core/RegistrySettingsUnit.h"
#include "core/TerminalConstants.h"
#include "core/TickSource.h"
#include "data/DataUnit1.h"
#include "login/LoginState.h"
#include "login/RemoteApprovalController.h"
#include "loginforms/AddNewReasonUnit.h"
#include "loginforms/ApprovalHubUnit.h"
#include "loginforms/GeneralApprovalDialogUnit.h"
#include "loginforms/GetApproval.h"
#include "loginforms/LogInNumbersUnit.h"
#include "loginforms/LoginByCardAndPasswordUnit.h"
#include "loginforms/LoginByCardUnit.h"
#include "loginforms/ReasonByCardUnit.h"
#include "loginforms/ReasonWithAuthorityUnit.h"
#include "loginforms/ReasonWithCobmoAndPasswordUnit.h"
#include "support/SandboxBackOffice.h"
#include "support/StationSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>
#include <iostream>

namespace {

// The role every approval in this demo asks for.
const QString VoidRole = TRoleIds::Supervisor_VoidAfterKitchen;

void printHelp()
{
    std::cout << "Usage: approvals-demo [--login pin|card|card-pin] [--wait SECONDS] [--decline]\n"
                 "       QT_QPA_PLATFORM=offscreen approvals-demo --pictures FOLDER\n"
                 "\n"
                 "Starts the sandbox back office inside itself (127.0.0.1, a free port, the demo data of the source\n"
                 "tree), logs a user in with the terminal's login form and asks for a manager's approval of a void\n"
                 "after the kitchen send (\"Void Reasons\", Supervisor_VoidAfterKitchen), as the orders screen will.\n"
                 "Log in as a waiter (Sami Nasser, PIN 3333) to get the approval hub; a manager (Layla Haddad) only\n"
                 "gives a reason. The demo users, their PINs and their card texts are printed first.\n"
                 "\n"
                 "  --login M      the login form: pin (default), card (card only) or card-pin (card and PIN)\n"
                 "  --wait S       how long a remote approval waits for the manager (default 180 s); the sandbox\n"
                 "                 approves every request 9 s after it arrives\n"
                 "  --decline      the sandbox declines remote approvals instead, after 5 s\n"
                 "  --pictures F   renders the card logins and the approval forms at 1024x768 and 1920x1080 into F\n";
}

// Members are destroyed in reverse order, so the data module goes before the sandbox back office
// it talks to.
struct TDemo {
    SandboxBackOffice sandbox;
    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dm;

    bool start(int waitSeconds)
    {
        // The sandbox starts in its own constructor; this only checks that it did and that the
        // temporary folder exists.
        if (!sandbox.isRunning() || !dir.isValid()) {
            std::cerr << "approvals-demo: the sandbox back office did not start: "
                      << sandbox.errorString().toStdString() << "\n";
            return false;
        }
        // The settings file lives in the temporary folder, so the demo reads and writes no real
        // station settings.
        const QString settings = dir.filePath(QStringLiteral("Corvane RMS.ini"));
        {
            TSettingsTree tree(settings);
            StationSettings::write(tree, TDbConnectionParams(), sandbox);
        }
        // The braces above end the settings tree before the data module reads the same file.
        TDataModuleOptions o;
        o.settingsFileName = settings;
        // The data module is told the internet is reachable whatever the machine's network.
        o.internetProbe = [] { return true; };
        dm = std::make_unique<TDataModule1>(o);
        dm->LoadRegistrySettings();
        // Set after LoadRegistrySettings so the loaded value does not replace it.
        dm->Remote_Approval_Waiting_Period = waitSeconds;
        return dm->ConfigureApiClients();
    }

    // The text a card reader would send: id "7", customer "C", restaurant "R" give "%7?;C?+R?".
    QString card(const QString &id) const
    {
        return QStringLiteral("%") + id + QStringLiteral("?;") + sandbox.customerId() + QStringLiteral("?+") +
               sandbox.restaurantId() + QStringLiteral("?");
    }
};

// ---- Pictures ---------------------------------------------------------------------------------------

bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    // Runs the event loop in 20 ms slices until done() holds; false once more than ms milliseconds
    // have passed.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The dialog as it stands on a terminal screen of `screen`: centred over the terminal's background.
bool saveOnScreen(QDialog &dialog, const QSize &screen, const QString &path)
{
    // Lets pending layout and paint events land before the grab.
    QCoreApplication::processEvents();
    const QPixmap picture = dialog.grab();
    QImage image(screen, QImage::Format_ARGB32);
    image.fill(QColor(0x1F, 0x29, 0x37));
    QPainter p(&image);
    // The logical size, so a grab made at a higher device pixel ratio is placed and checked by the
    // dialog's size, not its pixel count.
    const QSize size = picture.deviceIndependentSize().toSize();
    // Centred: a 600x400 dialog on 1024x768 is drawn at (212, 184).
    const QPoint at((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2);
    // Drawn first and offset by (6, 8), so the dialog covers all of it but a lower-right edge.
    p.fillRect(QRect(at + QPoint(6, 8), size), QColor(0, 0, 0, 90)); // its shadow
    p.drawPixmap(at, picture);
    p.end();
    // A picture counts as failed when the dialog does not fit the screen, even if the file was
    // written.
    const bool ok = image.save(path) && size.width() <= screen.width() && size.height() <= screen.height();
    QTextStream(stdout) << (ok ? "wrote " : "FAILED (or larger than the screen) ") << path << " (" << size.width()
                        << "x" << size.height() << ")\n";
    return ok;
}

bool save(QDialog &dialog, const QString &folder, const QString &name)
{
    bool ok = true;
    // Writes <name>-1024x768.png and <name>-1920x1080.png; the call comes before "&& ok", so the
    // second screen is still saved after a failure.
    for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080)})
        ok = saveOnScreen(dialog, screen,
                          QDir(folder).filePath(
                              QStringLiteral("%1-%2x%3.png").arg(name).arg(screen.width()).arg(screen.height()))) &&
             ok;
    return ok;
}

int pictures(const QString &folder)
{
    // The wait period is fixed here; the --wait option applies only to byHand.
    TDemo demo;
    if (!demo.start(180))
        return 1;
    QDir().mkpath(folder);
    bool ok = true;
    // Ids of demo users in the sandbox data, used only to build card texts.
    const QString layla = QStringLiteral("5f0e7c1a-3b2d-4c8e-9a61-0d4b7e2f8c11");
    const QString rana = QStringLiteral("1b3c5d7e-9f0a-4b2c-8d4e-6f8a0c2e4d44");

    {
        TLoginByCardForm form(demo.dm->Scope(), CommitLoginTo(demo.dm.get()), [](QWidget *, const QString &) {});
        form.show();
        form.edt_Card_Info->setText(demo.card(layla));
        // The card is checked and the form waited on until AllIsOK, so the picture shows the user
        // it found.
        form.CheckCardInfo();
        waitUntil([&form] { return form.AllIsOK(); });
        ok = save(form, folder, QStringLiteral("login-by-card")) && ok;
    }
    {
        TLoginByCardAndPasswordForm form(demo.dm->Scope(), CommitLoginTo(demo.dm.get()),
                                         [](QWidget *, const QString &) {});
        form.show();
        form.edt_Card_Info->setText(demo.card(rana));
        form.CheckCardInfo();
        waitUntil([&form] { return form.AllIsOK(); });
        // Two digit presses, so the PIN field shows entered digits in the picture.
        form.btn_Digits.at(4)->click();
        form.btn_Digits.at(4)->click();
        ok = save(form, folder, QStringLiteral("login-by-card-and-pin")) && ok;
    }

    // A waiter asks; the managers approve.
    demo.dm->LoggedIn_Waiter_ID = QStringLiteral("103");
    demo.dm->LoggedIn_Waiter_Name = QStringLiteral("Sami Nasser");
    const TTerminalScope scope = demo.dm->Scope();
    // The hub and the manager-PIN form are drawn left-to-right and then right-to-left, the second
    // set named with "-rtl".
    for (const bool rtl : {false, true}) {
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const QString suffix = rtl ? QStringLiteral("-rtl") : QString();
        {
            TApprovalHubForm hub(scope, VoidRole, Approvals::VoidReasons);
            hub.show();
            ok = save(hub, folder, QStringLiteral("approval-hub") + suffix) && ok;
        }
        {
            TReasonWithCobmoAndPasswordForm form(scope, VoidRole, Approvals::VoidReasons);
            form.show();
            // Waits until the form is no longer busy before picking a user; findText gives -1 for
            // a name not in the list, which clears the selection.
            waitUntil([&form] { return !form.isBusy(); });
            form.cb_Users->setCurrentIndex(form.cb_Users->findText(QStringLiteral("Layla Haddad")));
            for (int d : {1, 2, 3, 4})
                form.btn_Digits.at(d)->click();
            form.ReasonList->pick(QStringLiteral("Item returned cold"));
            ok = save(form, folder, QStringLiteral("approval-manager-pin") + suffix) && ok;
        }
    }
    // Back to left-to-right for the remaining forms.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    {
        TReasonByCardForm form(scope, VoidRole, Approvals::VoidReasons);
        form.show();
        waitUntil([&form] { return !form.isBusy(); });
        form.edt_Card_Info->setText(demo.card(layla));
        form.CheckCardInfo();
        // Waits as well for the card's user name to show, not just for the lookup to end.
        waitUntil([&form] { return !form.isBusy() && !form.edt_User_On_Card->text().isEmpty(); });
        ok = save(form, folder, QStringLiteral("approval-manager-card")) && ok;
    }
    {
        // Time on the form moves only when fire is called, so the picture shows the same waiting
        // state however long the real run takes.
        TManualTickSource ticks;
        TGeneralApprovalDialog form(scope, VoidRole, Approvals::VoidReasons, &ticks);
        form.show();
        waitUntil([&form] { return !form.isBusy(); });
        form.cb_Users->setCurrentIndex(form.cb_Users->findText(QStringLiteral("Rana Aziz")));
        form.ReasonList->pick(QStringLiteral("Wrong item ordered"));
        form.btn_Request_Approval->click();
        // The request must have reached the Waiting state before ticks are fired and the form
        // drawn.
        waitUntil([&form] { return form.controller()->state() == TRemoteApprovalState::Waiting; });
        ticks.fire(2); // not yet the first status check
        ok = save(form, folder, QStringLiteral("approval-remote-waiting")) && ok;
        form.reject();
    }
    {
        TReasonWithAuthorityForm form(scope, Approvals::VoidReasons);
        form.show();
        waitUntil([&form] { return !form.isBusy(); });
        ok = save(form, folder, QStringLiteral("approval-reason")) && ok;
    }
    {
        TAddNewReasonForm form(scope, Approvals::VoidReasons, nullptr);
        form.show();
        form.edt_Reason->setText(QStringLiteral("Guest allergy"));
        ok = save(form, folder, QStringLiteral("approval-add-reason")) && ok;
    }
    // Lets requests still in flight finish, up to 10 s, before the demo and its sandbox are
    // destroyed on return.
    TApiHttp::WaitForPendingRequests(10000);
    return ok ? 0 : 1;
}

// ---- By hand ----------------------------------------------------------------------------------------

int byHand(const QString &login, int waitSeconds, bool decline, TTouchKeyboard *keyboard)
{
    TDemo demo;
    if (!demo.start(waitSeconds))
        return 1;
    // The demo users, their PINs and card texts are printed before any form opens, so the user
    // knows what to enter.
    std::cout << "sandbox back office on " << demo.sandbox.baseUrl().toStdString() << "\ndemo users:\n";
    for (const std::string &line : demo.sandbox.server().demoLogins())
        std::cout << "  " << line << "\n";
    // The sandbox's own endpoint switches remote approvals to a decline after 5 s with a note;
    // without --decline the sandbox keeps its default of approving after 9 s.
    if (decline) {
        const THttpResult told = TApiHttp::Shared()->PostMultipartSync(
            QStringLiteral("Sandbox/AnswerApproval"),
            {{QStringLiteral("Answer"), QStringLiteral("Declined")},
             {QStringLiteral("After_Seconds"), QStringLiteral("5")},
             {QStringLiteral("Notes"), QStringLiteral("Not now, come to the office.")}});
        std::cout << "remote approvals: " << (told.Ok() ? "declined after 5 s" : "could not be told") << "\n";
    } else {
        std::cout << "remote approvals: approved 9 s after they arrive\n";
    }
    std::cout.flush();

    std::unique_ptr<QDialog> form;
    // main has already checked the option, so anything but "card" or "card-pin" here is "pin".
    if (login == QLatin1String("card"))
        form = std::make_unique<TLoginByCardForm>(demo.dm->Scope(), CommitLoginTo(demo.dm.get()));
    else if (login == QLatin1String("card-pin"))
        form = std::make_unique<TLoginByCardAndPasswordForm>(demo.dm->Scope(), CommitLoginTo(demo.dm.get()));
    else
        form = std::make_unique<TLogInNumbersForm>(demo.dm->Scope(), CommitLoginTo(demo.dm.get()));
    // A cancelled login ends the demo with 0.
    if (Dialogs().exec(*form) != QDialog::Accepted)
        return 0;
    // The login form is destroyed before the approval forms open.
    form.reset();
    std::cout << "logged in: " << demo.dm->LoggedIn_Waiter_Name.toStdString() << "\n";

    // Asks again for as long as the user confirms; each outcome goes both to standard output and
    // to a message dialog.
    do {
        const TApprovalAnswer answer =
            Approvals::getApproval(demo.dm->Scope(), Approvals::VoidReasons, VoidRole, nullptr, nullptr, keyboard);
        const QString outcome =
            answer.Approved
                ? QStringLiteral("The void is approved by %1.\nReason: %2").arg(answer.AuthorizedBy, answer.Reason)
                : QStringLiteral("The void is not approved.");
        std::cout << outcome.toStdString() << "\n";
        std::cout.flush();
        Dialogs().message(nullptr, outcome);
    } while (Dialogs().confirm(nullptr, QStringLiteral("Ask for another approval?")));
    // Gives requests still in flight up to 5 s before the demo and its sandbox go.
    TApiHttp::WaitForPendingRequests(5000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString login = QStringLiteral("pin");
    QString folder;
    int waitSeconds = 180;
    bool decline = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Takes the next argument and advances i past it, so a value is never read as an option; a
        // missing value ends the program with exit code 2.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                std::cerr << arg.toStdString() << " needs a value (see --help)\n";
                std::exit(2);
            }
            return args.at(++i);
        };
        // Help returns at once, whatever options follow it.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            printHelp();
            return 0;
        } else if (arg == QLatin1String("--login")) {
            login = value();
            if (login != QLatin1String("pin") && login != QLatin1String("card") && login != QLatin1String("card-pin")) {
                std::cerr << "--login is pin, card or card-pin\n";
                return 2;
            }
        } else if (arg == QLatin1String("--wait")) {
            bool ok = false;
            // toInt fails on anything but a number, and "--wait 0" is refused too, so at least one
            // second is required.
            waitSeconds = value().toInt(&ok);
            if (!ok || waitSeconds < 1) {
                std::cerr << "--wait needs a number of seconds\n";
                return 2;
            }
        } else if (arg == QLatin1String("--decline")) {
            decline = true;
        } else if (arg == QLatin1String("--pictures")) {
            // A pictures folder selects the pictures path; --login, --wait, --decline and the
            // touch keyboard then go unused.
            folder = value();
        } else {
            std::cerr << "unknown option " << arg.toStdString() << " (see --help)\n";
            return 2;
        }
    }
    // The HTTP unit is set up before any demo runs and shut down, waiting up to 3 s, only after
    // the demo's objects are gone.
    TApiHttp::InitialiseUnit();
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    // Created once here and passed on only to the approvals asked for by hand.
    const std::unique_ptr<TTouchKeyboard> keyboard = CreateTouchKeyboard1();
    const int result = folder.isEmpty() ? byHand(login, waitSeconds, decline, keyboard.get()) : pictures(folder);
    TApiHttp::ShutDown(3000);
    return result;
}
