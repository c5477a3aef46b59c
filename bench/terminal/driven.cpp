// The terminal's program with a finger beside it, for bench_terminal: corvane-pelvoro's own main (the same start-up,
// wiring and output sink, the station's settings from the user's settings file) linked with what the program links,
// and a driver that taps its way through it from the main window on. bench_terminal starts it once per run:
//
//     bench_terminal_driven start   log in by PIN, open the orders screen by "Dine-In", log out, exit
//     bench_terminal_driven shift N  log in, N rounds of a dine-in, a takeaway and a delivery, then close the day
//
// It prints "mark <name> <CLOCK_MONOTONIC ns>" at the steps, "value <name> <number>" for counts and memory (KiB),
// "failure <text>" for anything that went wrong, and exits 0 only when everything went as scripted.
#include "app/MainUnit.h"
#include "app/TerminalStartup.h"
#include "app/TerminalWiring.h"
#include "backofficeforms/UploadOrdersRestUnit.h"
#include "controls/DialogFactory.h"
#include "controls/LightFloorPlanViewer.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"
#include "controls/UTouchCheckbox.h"
#include "controls/UTouchModifierList.h"
#include "loginforms/LogInNumbersUnit.h"
#include "printdialogs/QtReportOutputSink.h"
#include "reporting/ReportOutputService.h"
#include "screenforms/ChangePersonsCountUnit.h"
#include "screenforms/ChooseTableFromMapUnit.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrderKindDialogs.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screenforms/PaymentDialogs.h"
#include "screenforms/PostCloseDialogUnit.h"
#include "screens/PaymentDialogsController.h"
#include "support/TapDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

using namespace TapDriver;

namespace {

const QString Manager = QStringLiteral("Layla Haddad");
const QString ManagerPin = QStringLiteral("1234");
const QString GuestMobile = QStringLiteral("0559870011");

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A value of /proc/self/status in KiB ("VmHWM", "VmRSS").
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QStringList g_failures;

// What went wrong is noted and printed; the driver goes on with what it can still do.
void noteFailure(const QString &what)
{
    g_failures << what;
    say(QStringLiteral("failure ") + what);
}

bool showAndSettle(QWidget &w)
{
    w.show();
    const bool exposed = waitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }, 5000);
    settle();
    return check(exposed, QStringLiteral("%1 was not shown").arg(QString::fromLatin1(w.metaObject()->className())));
}

// Runs each dialog of the terminal by its class: its handler fills it in by taps and closes it. Message boxes are
// noted; a dialog without a handler is noted and rejected.
class TShiftDialogs : public TDialogFactory
{
public:
    using THandler = std::function<int(QDialog &)>;

    TShiftDialogs() { TDialogFactory::install(this); }
    ~TShiftDialogs() override { TDialogFactory::install(nullptr); }

    void on(const QString &className, THandler handler) { m_handlers[className] = std::move(handler); }

    int exec(QDialog &dialog) override
    {
        const QString name = QString::fromLatin1(dialog.metaObject()->className());
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            messages << box->text();
            return QMessageBox::Ok;
        }
        const auto handler = m_handlers.find(name);
        if (handler == m_handlers.end()) {
            check(false, QStringLiteral("unexpected window %1 \"%2\"").arg(name, dialog.windowTitle()));
            return QDialog::Rejected;
        }
        handling << &dialog;
        const int result = handler->second(dialog);
        handling.removeAll(&dialog);
        dialog.hide();
        return result;
    }
    void message(QWidget *, const QString &text, QMessageBox::Icon) override { messages << text; }
    bool confirm(QWidget *, const QString &) override { return true; }

    QStringList messages;
    QList<QPointer<QDialog>> handling;

private:
    std::map<QString, THandler> m_handlers;
};

enum class TMode { Start, Shift };

// Drives the terminal from its main window on: found when it is first shown, then the login, the orders screen and
// in a shift the orders and the day close. Prints "mark <name> <monotonic ns>" and "value <name> <number>" lines
// for the benchmark's parent process.
class TDriver : public QObject
{
public:
    TDriver(TMode mode, int rounds) : m_mode(mode), m_rounds(rounds)
    {
        qApp->installEventFilter(this);
        // A window that came up outside the dialog factory (a print preview, a box of Qt's own) would wait for a
        // finger forever: it is noted and closed.
        m_watch.setInterval(100);
        connect(&m_watch, &QTimer::timeout, this, [this] {
            auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (modal && !m_dialogs.handling.contains(modal)) {
                check(false, QStringLiteral("a window of its own: %1 \"%2\"")
                                 .arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle()));
                modal->reject();
            }
        });
        m_watch.start();
    }

    static void mark(const char *name)
    {
        say(QStringLiteral("mark %1 %2").arg(QLatin1String(name)).arg(monotonicNs()));
    }
    static void value(const QString &name, double v) { say(QStringLiteral("value %1 %2").arg(name).arg(v, 0, 'f', 3)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_window) {
            if (auto *window = qobject_cast<TMainForm *>(watched)) {
                mark("window");
                m_window = window;
                QTimer::singleShot(0, this, [this] { run(); });
            }
        }
        return false;
    }

private:
    void run()
    {
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(1024, 768);
        settle();
        value(QStringLiteral("rss-window"), double(statusKiB("VmRSS")));
        if (logIn()) {
            if (m_mode == TMode::Start)
                openScreenOnce();
            else
                shift();
        }
        value(QStringLiteral("hwm"), double(statusKiB("VmHWM")));
        value(QStringLiteral("rss-end"), double(statusKiB("VmRSS")));
        value(QStringLiteral("rss-anon"), double(statusKiB("RssAnon")));
        value(QStringLiteral("rss-file"), double(statusKiB("RssFile")));
        // Where the memory is, mapping by mapping, for a closer look.
        if (const QByteArray dump = qgetenv("PELVORO_BENCH_SMAPS"); !dump.isEmpty()) {
            QFile smaps(QStringLiteral("/proc/self/smaps"));
            QFile out(QString::fromLocal8Bit(dump));
            if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                out.write(smaps.readAll());
        }
        value(QStringLiteral("messages"), double(m_dialogs.messages.size()));
        for (const QString &text : std::as_const(m_dialogs.messages))
            say(QStringLiteral("message ") + text);
        if (m_window && m_window->LoggedIn())
            tap(m_window->btn_LogOut);
        if (m_window)
            m_window->close();
    }

    bool logIn()
    {
        m_dialogs.on(QStringLiteral("TLogInNumbersForm"), [](QDialog &d) {
            auto &form = static_cast<TLogInNumbersForm &>(d);
            d.resize(480, 640);
            showAndSettle(d);
            if (!check(waitFor([&] { return !form.isBusy() && form.cb_Users->count() >= 2; }, 20000),
                       QStringLiteral("the login form has no users")))
                return int(QDialog::Rejected);
            if (!pick(form.cb_Users, Manager))
                return int(QDialog::Rejected);
            for (const QChar c : ManagerPin)
                tap(form.btn_Digits.at(c.digitValue()));
            mark("pin");
            tap(form.btn_Save);
            waitFor([&] { return form.result() == QDialog::Accepted; }, 20000);
            return form.result();
        });
        tap(m_window->btn_Login);
        const bool in = waitFor([this] { return m_window && m_window->LoggedIn(); }, 20000);
        settle();
        mark("logged-in");
        value(QStringLiteral("rss-logged-in"), double(statusKiB("VmRSS")));
        return check(in, QStringLiteral("not logged in"));
    }

    // The orders screen from a tap on a kind: shown, then `work` on it, then "Home".
    void onOrdersScreen(QAbstractButton *kindButton, const char *markName,
                        const std::function<void(TOrdersManagementForm &)> &work)
    {
        bool ran = false;
        m_dialogs.on(QStringLiteral("TOrdersManagementForm"), [&](QDialog &d) {
            auto &screen = static_cast<TOrdersManagementForm &>(d);
            ran = true;
            screen.setWindowState(Qt::WindowNoState);
            screen.resize(1024, 768);
            showAndSettle(screen);
            if (markName)
                mark(markName);
            work(screen);
            tap(screen.btn_Home);
            return int(QDialog::Rejected);
        });
        tap(kindButton);
        check(ran, QStringLiteral("the orders screen did not open"));
    }

    void openScreenOnce()
    {
        onOrdersScreen(m_window->btn_DineIn, "screen", [](TOrdersManagementForm &screen) {
            value(QStringLiteral("tiles"), screen.grd_Items->count());
            value(QStringLiteral("orders-listed"), screen.lst_Orders->model()->rowCount());
            value(QStringLiteral("rss-screen"), double(statusKiB("VmRSS")));
        });
    }

    void addItem(TOrdersManagementForm &screen, qint64 category, qint64 item, const QStringList &addOns = {})
    {
        tap(screen.findChild<TMenuTile *>(QStringLiteral("tile_Category_%1").arg(category)));
        addTile(screen, screen.findChild<TMenuTile *>(QStringLiteral("tile_Item_%1").arg(item)), addOns);
    }

    // A tile of the big category the screen opens on: the `index`th, as the grid shows it.
    void addFromOpeningCategory(TOrdersManagementForm &screen, qint64 category, int index)
    {
        tap(screen.findChild<TMenuTile *>(QStringLiteral("tile_Category_%1").arg(category)));
        addTile(screen, screen.grd_Items->tileOf(index % std::max(1, std::min(24, screen.grd_Items->count()))));
    }

    void addTile(TOrdersManagementForm &screen, TMenuTile *tile, const QStringList &addOns = {})
    {
        if (!check(tile != nullptr, QStringLiteral("no item tile")))
            return;
        m_dialogs.on(QStringLiteral("TNeoQtyForm"), [&](QDialog &d) {
            auto &form = static_cast<TNeoQtyForm &>(d);
            showAndSettle(d);
            for (int page = 0; page < qMax(1, int(form.Sets().size())); ++page) {
                TTouchModifierList *list = form.lst_Modifiers;
                for (int row = 0; row < list->Items().Count(); ++row) {
                    if (!addOns.contains(list->Items()[row]->AddOn_Name_PL()))
                        continue;
                    const QRect area = list->ListRect();
                    const QPoint at(area.center().x(), area.top() + row * list->RowHeight() + list->RowHeight() / 2);
                    if (list->ItemAtPoint(at) == row)
                        tap(list->viewport(), at);
                }
                if (form.btn_Next->isEnabled())
                    tap(form.btn_Next);
            }
            tap(form.btn_Confirm);
            return form.result();
        });
        const int before = screen.grd_Lines->model()->rowCount();
        const qint64 start = monotonicNs();
        tap(tile);
        m_taps.push_back(double(monotonicNs() - start) / 1e6);
        check(screen.grd_Lines->model()->rowCount() == before + 1, QStringLiteral("the item's line did not show"));
    }

    void closeOrder(TOrdersManagementForm &screen, bool split)
    {
        m_dialogs.on(QStringLiteral("TPaymentTypeForm"), [=](QDialog &d) {
            auto &form = static_cast<TPaymentTypeForm &>(d);
            tap(split ? form.btn_Split : form.btn_Single);
            return form.result();
        });
        m_dialogs.on(QStringLiteral("TCloseTableForm"), [](QDialog &d) {
            auto &form = static_cast<TCloseTableForm &>(d);
            showAndSettle(d);
            pick(form.cb_Payment_Method, PaymentTenders::all().at(PaymentTenders::CardIndex));
            if (form.cb_Accounts->currentIndex() < 0 && form.cb_Accounts->count() > 0)
                pick(form.cb_Accounts, form.cb_Accounts->itemText(0));
            tap(form.btn_Confirm);
            return form.result();
        });
        m_dialogs.on(QStringLiteral("TSplitPaymentForm"), [](QDialog &d) {
            auto &form = static_cast<TSplitPaymentForm &>(d);
            showAndSettle(d);
            pick(form.cb_Payment_Method, PaymentTenders::all().at(PaymentTenders::CashIndex));
            if (form.cb_Accounts->currentIndex() < 0 && form.cb_Accounts->count() > 0)
                pick(form.cb_Accounts, form.cb_Accounts->itemText(0));
            typeOnKeypad(form.edt_Amount, *TMoney::parse(QStringLiteral("5")));
            tap(form.btn_Add);
            pick(form.cb_Payment_Method, PaymentTenders::all().at(PaymentTenders::CardIndex));
            if (form.cb_Accounts->currentIndex() < 0 && form.cb_Accounts->count() > 0)
                pick(form.cb_Accounts, form.cb_Accounts->itemText(0));
            tap(form.btn_Add);
            tap(form.btn_Confirm);
            return form.result();
        });
        m_dialogs.on(QStringLiteral("TPostCloseDialogForm"), [](QDialog &d) {
            auto &form = static_cast<TPostCloseDialogForm &>(d);
            showAndSettle(d);
            if (!form.chk_TaxInvoice->Checked())
                tap(form.chk_TaxInvoice);
            tap(form.btn_Proceed);
            return form.result();
        });
        tap(screen.btn_Close);
        ++m_closed;
    }

    // The order just opened on the screen, noted.
    bool opened(TOrdersManagementForm &screen, const char *kind)
    {
        const qint64 id = screen.controller()->SelectedOrder_ID;
        if (!check(id > 0 && !m_orders.contains(id), QStringLiteral("no new %1 order").arg(QLatin1String(kind))))
            return false;
        m_orders << id;
        return true;
    }

    void dineIn(int round)
    {
        onOrdersScreen(m_window->btn_DineIn, nullptr, [&](TOrdersManagementForm &screen) {
            const qint64 table = 2003 + round % 4;
            m_dialogs.on(QStringLiteral("TChooseTableFromMapForm"), [table](QDialog &d) {
                auto &picker = static_cast<TChooseTableFromMapForm &>(d);
                picker.resize(1024, 768);
                showAndSettle(picker);
                TLightFloorPlanItem *item = picker.FloorPlan->ItemById(table);
                if (!check(item != nullptr, QStringLiteral("no table %1 on the plan").arg(table)))
                    return int(QDialog::Rejected);
                QTest::mouseClick(picker.FloorPlan, Qt::LeftButton, Qt::NoModifier,
                                  picker.FloorPlan->PlanRectToView(item->Bounds()).center());
                settle();
                tap(picker.btn_Confirm);
                return picker.result();
            });
            m_dialogs.on(QStringLiteral("TChangePersonsCountForm"), [](QDialog &d) {
                auto &persons = static_cast<TChangePersonsCountForm &>(d);
                showAndSettle(d);
                tap(persons.btn_Plus);
                tap(persons.btn_Confirm);
                return d.result();
            });
            tap(screen.btn_Open);
            if (!opened(screen, "dine-in"))
                return;
            addItem(screen, 103, 1201, {QStringLiteral("Medium"), QStringLiteral("Extra Cheese")});
            addItem(screen, 103, 1202);
            addItem(screen, 104, 1301);
            addFromOpeningCategory(screen, 101, 2 * round);
            addFromOpeningCategory(screen, 101, 2 * round + 1);
            tap(screen.btn_Kitchen);
            tap(screen.btn_Check);
            closeOrder(screen, false);
        });
    }

    void takeaway(int round)
    {
        onOrdersScreen(m_window->btn_Takeaway, nullptr, [&](TOrdersManagementForm &screen) {
            m_dialogs.on(QStringLiteral("TTakeawayRemarksForm"), [](QDialog &d) {
                auto &form = static_cast<TTakeawayRemarksForm &>(d);
                showAndSettle(d);
                typeOnKeyboard(form.edt_Mobile_Number, GuestMobile);
                tap(form.btn_Confirm);
                return form.result();
            });
            tap(screen.btn_Open);
            if (!opened(screen, "takeaway"))
                return;
            addItem(screen, 103, 1201, {QStringLiteral("Well Done")});
            addItem(screen, 104, 1301);
            addFromOpeningCategory(screen, 101, 2 * round + 7);
            addFromOpeningCategory(screen, 101, 2 * round + 8);
            tap(screen.btn_Kitchen);
            closeOrder(screen, true);
        });
    }

    void delivery(int round)
    {
        onOrdersScreen(m_window->btn_DirectDelivery, nullptr, [&](TOrdersManagementForm &screen) {
            m_dialogs.on(QStringLiteral("TChooseDeliveryAddressForm"), [](QDialog &d) {
                auto &form = static_cast<TChooseDeliveryAddressForm &>(d);
                showAndSettle(d);
                typeOnKeyboard(form.edt_Phone, QStringLiteral("0501234567"));
                tap(form.btn_Search);
                if (!check(waitFor(
                               [&] {
                                   return form.btn_Search->isEnabled() && form.grd_Addresses->model() &&
                                          form.grd_Addresses->model()->rowCount() > 0;
                               },
                               20000),
                           QStringLiteral("no address found")))
                    return int(QDialog::Rejected);
                tapRow(form.grd_Addresses, 0);
                tap(form.btn_Confirm);
                return form.result();
            });
            tap(screen.btn_Open);
            if (!opened(screen, "delivery"))
                return;
            addItem(screen, 103, 1202);
            addItem(screen, 104, 1301);
            addFromOpeningCategory(screen, 101, 2 * round + 14);
            addFromOpeningCategory(screen, 101, 2 * round + 15);
            tap(screen.btn_Kitchen);
            tap(screen.btn_Check);
            closeOrder(screen, false);
        });
    }

    void closeTheDay()
    {
        QString success;
        m_dialogs.on(QStringLiteral("TUploadOrdersRestForm"), [&](QDialog &d) {
            auto &form = static_cast<TUploadOrdersRestForm &>(d);
            showAndSettle(d);
            tap(form.btnPrepare);
            waitFor([&] { return form.btnUpload->isEnabled(); }, 20000);
            tap(form.btnUpload);
            waitFor([&] { return form.btnClose->isEnabled() && form.btnPrepare->isEnabled(); }, 120000);
            success = form.lblSuccess->text();
            tap(form.btnClose);
            return form.result();
        });
        tap(m_window->btn_Func_Close_Working_Day);
        say(QStringLiteral("day close: ") + success);
        check(success == QStringLiteral("Success: %1").arg(m_closed),
              QStringLiteral("the day close said \"%1\" for %2 orders").arg(success).arg(m_closed));
    }

    void shift()
    {
        for (int round = 0; round < m_rounds && g_failures.isEmpty(); ++round) {
            dineIn(round);
            takeaway(round);
            delivery(round);
            value(QStringLiteral("rss-round-%1").arg(round + 1), double(statusKiB("VmRSS")));
        }
        value(QStringLiteral("orders"), m_closed);
        value(QStringLiteral("hwm-orders"), double(statusKiB("VmHWM")));
        std::sort(m_taps.begin(), m_taps.end());
        if (!m_taps.empty())
            value(QStringLiteral("tap-median"), m_taps[m_taps.size() / 2]);
        if (g_failures.isEmpty())
            closeTheDay();
    }

    TMode m_mode;
    int m_rounds;
    TShiftDialogs m_dialogs;
    QTimer m_watch;
    QPointer<TMainForm> m_window;
    QList<qint64> m_orders;
    int m_closed = 0;
    std::vector<double> m_taps;
};

// The terminal's process: the program's own main with the driver beside it.
int runTerminal(int argc, char **argv, TMode mode, int rounds)
{
    TDriver::mark("main");
    setFailureHandler(noteFailure);
    QApplication app(argc, argv);
    TReportOutputService::installSink(std::make_shared<TQtReportOutputSink>());
    TDriver driver(mode, rounds);
    // A shift that hangs ends the process with what it has.
    QTimer::singleShot(600000, [] {
        say(QStringLiteral("failure the run took longer than ten minutes"));
        std::fflush(stdout);
        std::_Exit(3);
    });
    const int code = TerminalStartup(TerminalWiring::MakeStartupHooks()).run({});
    if (code != 0)
        check(false, QStringLiteral("the terminal ended with %1").arg(code));
    say(g_failures.isEmpty() ? QStringLiteral("done") : QStringLiteral("failed"));
    return g_failures.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 2) {
        std::fprintf(stderr, "usage: bench_terminal_driven start | shift <rounds>\n");
        return 2;
    }
    const bool shift = qstrcmp(argv[1], "shift") == 0;
    return runTerminal(argc, argv, shift ? TMode::Shift : TMode::Start, argc == 3 ? std::atoi(argv[2]) : 0);
}
