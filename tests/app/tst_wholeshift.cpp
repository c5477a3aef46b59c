// A whole shift through the terminal's own screens, started from the main window on the demo outlet, the test
// database and the sandbox back office: a cashier logs in by PIN and takes a dine-in order from the floor plan to
// the tax invoice (a modifier, the kitchen, a void after the kitchen with the manager's PIN, the check, a split with
// a tip, the digital receipt); the manager then takes a takeaway with a discount chosen from the list, force closes an
// empty order through the order's actions, takes a delivery (checked, then reopened through the order's actions) with
// a discount typed as an amount, and closes the day. Everything is done as a finger on a touch screen does it: taps on
// the screens, the on-screen keyboard and the keypad; a right click, a double click or a key press anywhere fails the
// test. Every document goes to a recording output sink; what the order screen, the printed invoices and the back office
// show is compared with what was stored.

#include "OutletSeed.h"
#include "app/MainUnit.h"
#include "app/TerminalWiring.h"
#include "backofficeforms/UploadOrdersRestUnit.h"
#include "controls/DialogFactory.h"
#include "controls/LightFloorPlanViewer.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"
#include "controls/UTouchCheckbox.h"
#include "controls/UTouchModifierList.h"
#include "core/RegistrySettingsUnit.h"
#include "core/TerminalConstants.h"
#include "loginforms/ApprovalHubUnit.h"
#include "loginforms/LogInNumbersUnit.h"
#include "loginforms/ReasonWithAuthorityUnit.h"
#include "loginforms/ReasonWithCobmoAndPasswordUnit.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportPainter.h"
#include "screenforms/ChangePersonsCountUnit.h"
#include "screenforms/ChooseTableFromMapUnit.h"
#include "screenforms/DiscountUnit.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrderKindDialogs.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screenforms/PaymentDialogs.h"
#include "screenforms/PostCloseDialogUnit.h"
#include "screens/OrderCommands.h"
#include "screens/PaymentDialogsController.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/SourceTree.h"
#include "support/StationSettings.h"
#include "support/TapDriver.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPainter>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <map>

using namespace TapDriver;

namespace {

const QDate ShiftDay(2025, 6, 14);
const QString Printer = QStringLiteral("Receipt_80");
const QString Waiter = QStringLiteral("Omar Khalil");
const QString WaiterPin = QStringLiteral("2222");
const QString Manager = QStringLiteral("Layla Haddad");
const QString ManagerPin = QStringLiteral("1234");
const QString GuestMobile = QStringLiteral("0559870011");

// Keeps every document the printing modules hand over; the station's printer is installed.
class TShiftSink : public TReportOutputSink
{
public:
    struct TDocument {
        QString title;
        QString printer;
        QStringList texts;
        TPreparedReport report;
    };
    QStringList printerNames(TPrintBatch &) override { return {Printer}; }
    QString defaultPrinterName(TPrintBatch &) override { return Printer; }
    // The spooler's thread prints; the test reads what came once it is there.
    TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &job, TPrintBatch &) override
    {
        add({report.title, job.PrinterName, report.texts(), report});
        return TReportOutputResult::Done();
    }
    TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &job, TPrintSpooler *) override
    {
        add({report.title, QStringLiteral("preview ") + job.PrinterName, report.texts(), report});
        return TReportOutputResult::Done();
    }
    bool openDocument(const QString &) override { return true; }

    int count() const
    {
        QMutexLocker lock(&m_lock);
        return int(m_documents.size());
    }
    QList<TDocument> documents() const
    {
        QMutexLocker lock(&m_lock);
        return m_documents;
    }
    QStringList titlesFrom(int first) const
    {
        QStringList titles;
        const QList<TDocument> all = documents();
        for (int i = first; i < all.size(); ++i)
            titles << all.at(i).title;
        return titles;
    }

private:
    void add(TDocument document)
    {
        QMutexLocker lock(&m_lock);
        m_documents.append(std::move(document));
    }
    mutable QMutex m_lock;
    QList<TDocument> m_documents;
};

// Runs every dialog of the shift by its class: the handler of the class fills and closes it. Message boxes and
// questions are recorded; a dialog without a handler is recorded as unexpected and rejected.
class TShiftDialogs : public TDialogFactory
{
public:
    using THandler = std::function<int(QDialog &)>;

    TShiftDialogs() { m_previous = TDialogFactory::install(this); }
    ~TShiftDialogs() override { TDialogFactory::install(m_previous); }

    void on(const QString &className, THandler handler) { m_handlers[className] = std::move(handler); }

    int exec(QDialog &dialog) override
    {
        const QString name = QString::fromLatin1(dialog.metaObject()->className());
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            messages << box->text();
            return QMessageBox::Ok;
        }
        log << name;
        const auto handler = m_handlers.find(name);
        if (handler == m_handlers.end()) {
            unexpected << name + u' ' + dialog.windowTitle();
            return QDialog::Rejected;
        }
        const int result = handler->second(dialog);
        dialog.hide();
        return result;
    }
    void message(QWidget *, const QString &text, QMessageBox::Icon) override { messages << text; }
    bool confirm(QWidget *, const QString &text) override
    {
        questions << text;
        return true;
    }

    QStringList log;
    QStringList messages;
    QStringList questions;
    QStringList unexpected;

private:
    TDialogFactory *m_previous = nullptr;
    std::map<QString, THandler> m_handlers;
};

// Every line the program logs while it lives, on every thread, passed on to the handler before it.
class TLogCollector
{
public:
    TLogCollector()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&TLogCollector::handle);
    }
    ~TLogCollector()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList lines() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (TLogCollector *self = s_self) {
            {
                const QMutexLocker lock(&self->m_mutex);
                self->m_lines << QString::fromLatin1(context.category ? context.category : "") + u' ' + message;
            }
            if (self->m_previous)
                self->m_previous(type, context, message);
        }
    }
    static inline TLogCollector *s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

QString outputFolder()
{
    const QString folder = qEnvironmentVariable("PELVORO_TEST_OUTPUT", QDir::tempPath()) + QStringLiteral("/app");
    QDir().mkpath(folder);
    return folder;
}

// The screen as it is, or with `dialog` over it (dimmed behind, the dialog in the middle), held to the fit rules.
void savePicture(QWidget *screen, const QString &name, QWidget *dialog = nullptr)
{
    QCoreApplication::processEvents();
    PELVORO_VERIFY_PICTURE(screen, QStringLiteral("app"), name, dialog);
}

// What a finger cannot do, seen anywhere in the program while the shift runs: a click of another button than the
// left, a double click, a context-menu request, a key pressed on a keyboard.
class TFingerOnly : public QObject
{
public:
    TFingerOnly() { qApp->installEventFilter(this); }
    ~TFingerOnly() override { qApp->removeEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QString what;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
                what = QStringLiteral("a click of another button than the left");
            break;
        case QEvent::MouseButtonDblClick:
            what = QStringLiteral("a double click");
            break;
        case QEvent::ContextMenu:
            what = QStringLiteral("a context menu");
            break;
        case QEvent::KeyPress:
            what = QStringLiteral("a key press (%1)").arg(static_cast<QKeyEvent *>(event)->text());
            break;
        default:
            break;
        }
        if (!what.isEmpty())
            seen << what + QStringLiteral(" on ") + QString::fromLatin1(watched->metaObject()->className()) + u' ' +
                        watched->objectName();
        return false;
    }
};

// Taps the entry `caption` of a shown menu.
void tapMenuEntry(QMenu *menu, const QString &caption)
{
    QTRY_VERIFY(menu->isVisible());
    QAction *entry = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->text() == caption)
            entry = a;
    }
    QVERIFY2(entry, qPrintable(caption));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
}

QPoint centreOf(TLightFloorPlanViewer *plan, qint64 shape)
{
    return plan->PlanRectToView(plan->ItemById(shape)->Bounds()).center();
}

// An amount as a label shows it ("1,234.50 SAR"); nothing when the label holds no amount.
std::optional<TMoney> money(const QString &text)
{
    QString plain;
    for (const QChar c : text) {
        if (c.isDigit() || c == u'.' || c == u'-')
            plain += c;
    }
    return TMoney::parse(plain);
}

TMoney jsonMoney(const sandbox::Json &value)
{
    return value.is_number() ? *TMoney::parse(QString::number(value.get<double>(), 'f', 3)) : TMoney();
}

} // namespace

class tst_WholeShift : public QObject
{
    Q_OBJECT
public:
    // The terminal's screen: 1024 x 768 (the offscreen platform's own is smaller).
    static void initMain() { UseOffscreenScreen(QSize(1024, 768)); }

private Q_SLOTS:
    void init();
    void cleanup();
    void wholeShift();

private:
    // What one order went through on the screens.
    struct TOrderSeen {
        qint64 masterId = 0;
        int kind = 0;
        QString total;      // the screen's total with tips before the close
        QString closedWith; // the total the payment dialog showed
        TMoney discount;    // the discount the dialog showed when it was confirmed
    };

    // The stages, each on the screens the one before left.
    void logIn(const QString &user, const QString &pin);
    void dineIn();
    void takeaway();
    void delivery();
    void closeTheDay();

    // On the orders screen: the category and item tiles, with the add-ons ticked in the add-item dialog.
    void addItem(TOrdersManagementForm &screen, qint64 category, qint64 item, const QStringList &addOns = {});
    // Closes the selected order: single (card) or split (cash then card), the post-close with the tax invoice and
    // the receipt by SMS.
    void closeOrder(TOrdersManagementForm &screen, bool split, TMoney cash = TMoney());
    // The discount dialog: `entry` chosen from its list, and for "Amount Discount" the amount typed.
    void giveDiscount(TOrdersManagementForm &screen, const QString &entry, std::optional<TMoney> typed = {});
    // The printed figures of a tax invoice add up, and are the order's as stored.
    void checkInvoice(const TPreparedReport &invoice, const TOrderSeen &seen);
    void runOnOrdersScreen(QAbstractButton *kindButton, const std::function<void(TOrdersManagementForm &)> &work);
    // A tap on the kind icon of the current order's card: its actions open below it.
    void tapKindIcon(TOrdersManagementForm &screen);
    QVariant scalar(const QString &sql) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    std::unique_ptr<TestDatabase> m_db;
    QSqlDatabase m_check;
    QString m_settingsFile;
    std::shared_ptr<TShiftSink> m_sink;
    std::unique_ptr<TShiftDialogs> m_dialogs;
    QPointer<TMainForm> m_window;
    QStringList m_mainMessages;
    QList<TOrderSeen> m_orders;
    qint64 m_forcedClosed = 0;
    int m_picturesTaken = 0;
};

void tst_WholeShift::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settingsFile = m_dir->filePath(QStringLiteral("Corvane RMS.ini"));
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    m_sink = std::make_shared<TShiftSink>();
    m_orders.clear();
    m_forcedClosed = 0;
    m_mainMessages.clear();
}

void tst_WholeShift::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    m_dialogs.reset();
    m_check = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("shift-check"));
    m_db.reset();
    m_sandbox.reset();
    m_dir.reset();
}

QVariant tst_WholeShift::scalar(const QString &sql) const
{
    QSqlQuery q(m_check);
    if (!q.exec(sql) || !q.next()) {
        qWarning().noquote() << sql << q.lastError().text();
        return QVariant();
    }
    return q.value(0);
}

void tst_WholeShift::logIn(const QString &user, const QString &pin)
{
    m_dialogs->on(QStringLiteral("TLogInNumbersForm"), [this, user, pin](QDialog &d) {
        auto &form = static_cast<TLogInNumbersForm &>(d);
        if (!QTest::qWaitFor([&] { return !form.isBusy() && form.cb_Users->count() >= 2; }, 10000))
            return int(QDialog::Rejected);
        pick(form.cb_Users, user);
        for (const QChar c : pin)
            tap(form.btn_Digits.at(c.digitValue()));
        if (user == Waiter) {
            d.resize(480, 640);
            savePicture(m_window, QStringLiteral("first-order-1-login"), &d);
        }
        tap(form.btn_Save);
        (void)QTest::qWaitFor([&] { return form.result() == QDialog::Accepted; }, 10000);
        return form.result();
    });
    tap(m_window->btn_Login);
    QVERIFY2(m_window->LoggedIn(), qPrintable(m_dialogs->messages.join(u'|') + m_mainMessages.join(u'|')));
    QCOMPARE(m_window->lbl_LoggedIn_Waiter_Name->text(), user);
}

void tst_WholeShift::runOnOrdersScreen(QAbstractButton *kindButton,
                                       const std::function<void(TOrdersManagementForm &)> &work)
{
    bool ran = false;
    m_dialogs->on(QStringLiteral("TOrdersManagementForm"), [&](QDialog &d) {
        auto &screen = static_cast<TOrdersManagementForm &>(d);
        ran = true;
        // The screen as a 1024 x 768 terminal shows it.
        screen.setWindowState(Qt::WindowNoState);
        screen.resize(1024, 768);
        screen.show();
        (void)QTest::qWaitForWindowExposed(&screen);
        settle();
        work(screen);
        tap(screen.btn_Home);
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(kindButton, Qt::LeftButton);
    QVERIFY2(ran, qPrintable(m_mainMessages.join(u'|')));
}

void tst_WholeShift::tapKindIcon(TOrdersManagementForm &screen)
{
    const QRect icon = screen.KindIconRect(screen.controller()->currentOrderRow());
    QVERIFY2(!icon.isEmpty(), "the current order's card is not shown");
    tap(screen.lst_Orders->viewport(), icon.center());
}

void tst_WholeShift::addItem(TOrdersManagementForm &screen, qint64 category, qint64 item, const QStringList &addOns)
{
    auto *categoryTile = screen.findChild<TMenuTile *>(QStringLiteral("tile_Category_%1").arg(category));
    QVERIFY2(categoryTile, qPrintable(QString::number(category)));
    QTest::mouseClick(categoryTile, Qt::LeftButton);
    auto *itemTile = screen.findChild<TMenuTile *>(QStringLiteral("tile_Item_%1").arg(item));
    QVERIFY2(itemTile, qPrintable(QString::number(item)));
    TTouchKeyboard *keyboard = nullptr;
    m_dialogs->on(QStringLiteral("TNeoQtyForm"), [&](QDialog &d) {
        auto &form = static_cast<TNeoQtyForm &>(d);
        keyboard = form.keyboard();
        // Shown, as a finger finds it.
        d.show();
        (void)QTest::qWaitForWindowExposed(&d);
        for (int page = 0; page < qMax(1, int(form.Sets().size())); ++page) {
            TTouchModifierList *list = form.lst_Modifiers;
            for (int row = 0; row < list->Items().Count(); ++row) {
                if (!addOns.contains(list->Items()[row]->AddOn_Name_PL()))
                    continue;
                const QRect area = list->ListRect();
                const QPoint at(area.center().x(), area.top() + row * list->RowHeight() + list->RowHeight() / 2);
                if (list->ItemAtPoint(at) != row)
                    return int(QDialog::Rejected);
                tap(list->viewport(), at);
            }
            if (form.btn_Next->isEnabled())
                tap(form.btn_Next);
        }
        if (!addOns.isEmpty() && m_picturesTaken == 0) {
            ++m_picturesTaken;
            d.show();
            settle();
            savePicture(&screen, QStringLiteral("first-order-3-modifiers"), &d);
        }
        tap(form.btn_Confirm);
        return form.result();
    });
    const int before = screen.grd_Lines->model()->rowCount();
    QTest::mouseClick(itemTile, Qt::LeftButton);
    QCOMPARE(screen.grd_Lines->model()->rowCount(), before + 1);
    // The program's keyboard reaches the kitchen notes through the wiring.
    QVERIFY(keyboard);
    QCOMPARE(keyboard, TouchKeyboard1);
}

void tst_WholeShift::closeOrder(TOrdersManagementForm &screen, bool split, TMoney cash)
{
    TOrderSeen &seen = m_orders.last();
    seen.total = screen.lbl_TotalWithTips->text();
    m_dialogs->on(QStringLiteral("TPaymentTypeForm"), [=](QDialog &d) {
        auto &form = static_cast<TPaymentTypeForm &>(d);
        tap(split ? form.btn_Split : form.btn_Single);
        return form.result();
    });
    m_dialogs->on(QStringLiteral("TCloseTableForm"), [&](QDialog &d) {
        auto &form = static_cast<TCloseTableForm &>(d);
        seen.closedWith = form.lbl_Total->text();
        pick(form.cb_Payment_Method, PaymentTenders::all().at(PaymentTenders::CardIndex));
        if (form.cb_Accounts->currentIndex() < 0 && form.cb_Accounts->count() > 0)
            pick(form.cb_Accounts, form.cb_Accounts->itemText(0));
        tap(form.btn_Confirm);
        return form.result();
    });
    m_dialogs->on(QStringLiteral("TSplitPaymentForm"), [&, cash](QDialog &d) {
        auto &form = static_cast<TSplitPaymentForm &>(d);
        seen.closedWith = form.lbl_Total->text();
        pick(form.cb_Payment_Method, PaymentTenders::all().at(PaymentTenders::CashIndex));
        if (form.cb_Accounts->currentIndex() < 0 && form.cb_Accounts->count() > 0)
            pick(form.cb_Accounts, form.cb_Accounts->itemText(0));
        typeOnKeypad(form.edt_Amount, cash);
        tap(form.btn_Add);
        pick(form.cb_Payment_Method, PaymentTenders::all().at(PaymentTenders::CardIndex));
        if (form.cb_Accounts->currentIndex() < 0 && form.cb_Accounts->count() > 0)
            pick(form.cb_Accounts, form.cb_Accounts->itemText(0));
        tap(form.btn_Add);
        d.show();
        settle();
        savePicture(&screen, QStringLiteral("first-order-7-split"), &d);
        tap(form.btn_Confirm);
        return form.result();
    });
    m_dialogs->on(QStringLiteral("TPostCloseDialogForm"), [&](QDialog &d) {
        auto &form = static_cast<TPostCloseDialogForm &>(d);
        for (TTouchCheckbox *box : {form.chk_TaxInvoice, form.chk_SMS}) {
            if (!box->Checked())
                tap(box);
        }
        typeOnKeyboard(form.edt_Mobile, GuestMobile);
        if (seen.kind == TOrderKind::DineIn) {
            d.show();
            settle();
            savePicture(&screen, QStringLiteral("first-order-8-post-close"), &d);
        }
        tap(form.btn_Proceed);
        return form.result();
    });
    QTest::mouseClick(screen.btn_Close, Qt::LeftButton);
    QCOMPARE(scalar(QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID = %1").arg(seen.masterId))
                 .toString()
                 .trimmed(),
             QString(TFinancialStatus::Closed));
}

void tst_WholeShift::giveDiscount(TOrdersManagementForm &screen, const QString &entry, std::optional<TMoney> typed)
{
    TOrderSeen &seen = m_orders.last();
    m_dialogs->on(QStringLiteral("TDiscountForm"), [&](QDialog &d) {
        auto &form = static_cast<TDiscountForm &>(d);
        if (form.cb_Discounts->findText(entry) < 0)
            return int(QDialog::Rejected);
        pick(form.cb_Discounts, entry);
        if (typed)
            typeOnKeypad(form.edt_Discount, *typed);
        seen.discount = form.edt_Discount->ExactValue();
        typeOnKeyboard(form.edt_Discount_Remarks, QStringLiteral("Regular guest"));
        if (!typed) {
            d.show();
            settle();
            savePicture(&screen, QStringLiteral("shift-discount"), &d);
        }
        tap(form.btn_Save);
        return form.result();
    });
    QTest::mouseClick(screen.btn_Discount, Qt::LeftButton);
    const QString where = QStringLiteral(" FROM OrdersMaster WHERE Master_ID = %1").arg(seen.masterId);
    // The discount is visible: whole currency units taken off the order, as the dialog showed them.
    QVERIFY2(seen.discount > TMoney(), qPrintable(entry));
    QCOMPARE(TMoney::fromVariant(scalar(QStringLiteral("SELECT Discount") + where)), seen.discount);
    // The order's details on the screen say the same.
    QCOMPARE(money(screen.detailValue(QStringLiteral("Discount"))->text()).value_or(TMoney()), seen.discount);
    QCOMPARE(money(screen.detailValue(QStringLiteral("Net"))->text()).value_or(TMoney()),
             TMoney::fromVariant(scalar(QStringLiteral("SELECT Value_Net") + where)));
}

void tst_WholeShift::checkInvoice(const TPreparedReport &invoice, const TOrderSeen &seen)
{
    // Every amount the object `name` prints, read back from the page.
    auto printed = [&invoice](const char *name) {
        QList<TMoney> amounts;
        for (const TPreparedPage &page : invoice.pages) {
            for (const QString &text : page.textsOf(QString::fromLatin1(name)))
                amounts << money(text).value_or(TMoney::fromUnits(-1));
        }
        return amounts;
    };
    auto one = [&printed](const char *name) {
        const QList<TMoney> amounts = printed(name);
        return amounts.size() == 1 ? amounts.first() : TMoney::fromUnits(-1);
    };
    auto sum = [](const QList<TMoney> &amounts) {
        TMoney total;
        for (const TMoney a : amounts)
            total += a;
        return total;
    };
    const QString where = QStringLiteral(" FROM OrdersMaster WHERE Master_ID = %1").arg(seen.masterId);
    auto stored = [&](const char *column) {
        return TMoney::fromVariant(scalar(QStringLiteral("SELECT %1").arg(QLatin1String(column)) + where));
    };
    QCOMPARE(one("Mem_Subtotal"), stored("Value_Grand"));
    QCOMPARE(sum(printed("Mem_ItemPrice")), one("Mem_Subtotal"));
    QCOMPARE(one("Mem_Discount"), seen.discount);
    QCOMPARE(one("Mem_Subtotal") + one("Mem_Delivery") - one("Mem_Discount") + one("Mem_ExtraFees"), one("Mem_Net"));
    QCOMPARE(one("Mem_Net"), stored("Value_Net"));
    QCOMPARE(one("Mem_Tips"), stored("COALESCE(Order_Tips, 0)"));
    QCOMPARE(one("Mem_Net") + one("Mem_Tips"), one("Mem_TotalWithTips"));
    QCOMPARE(sum(printed("Mem_PaymentAmount")), one("Mem_TotalWithTips"));
    QCOMPARE(money(seen.total).value_or(TMoney()), one("Mem_TotalWithTips"));
}

void tst_WholeShift::dineIn()
{
    runOnOrdersScreen(m_window->btn_DineIn, [&](TOrdersManagementForm &screen) {
        // The floor plan: table T3 of the Main Hall, two guests.
        m_dialogs->on(QStringLiteral("TChooseTableFromMapForm"), [&](QDialog &d) {
            auto &picker = static_cast<TChooseTableFromMapForm &>(d);
            picker.resize(1024, 768);
            picker.show();
            (void)QTest::qWaitForWindowExposed(&picker);
            settle();
            QTest::mouseClick(picker.FloorPlan, Qt::LeftButton, Qt::NoModifier, centreOf(picker.FloorPlan, 2003));
            settle();
            savePicture(&picker, QStringLiteral("first-order-2-table"));
            tap(picker.btn_Confirm);
            return picker.result();
        });
        // The guests counted on the on-screen keyboard: what is typed there is what the order keeps.
        m_dialogs->on(QStringLiteral("TChangePersonsCountForm"), [](QDialog &d) {
            auto &persons = static_cast<TChangePersonsCountForm &>(d);
            typeOnKeyboard(persons.edt_Persons, QStringLiteral("3"));
            tap(persons.btn_Confirm);
            return persons.result();
        });
        QTest::mouseClick(screen.btn_Open, Qt::LeftButton);
        const qint64 masterId = screen.controller()->SelectedOrder_ID();
        QVERIFY2(masterId > 0, qPrintable(m_dialogs->messages.join(u'|')));
        QCOMPARE(
            scalar(QStringLiteral("SELECT Order_Covers FROM OrdersMaster WHERE Master_ID = %1").arg(masterId)).toInt(),
            3);
        m_orders.append({masterId, TOrderKind::DineIn, {}, {}, {}});

        // A burger with its cooking level and cheese, fries and a drink.
        addItem(screen, 103, 1201, {QStringLiteral("Medium"), QStringLiteral("Extra Cheese")});
        addItem(screen, 103, 1202);
        addItem(screen, 104, 1301);
        settle();
        savePicture(&screen, QStringLiteral("first-order-4-items"));

        // The kitchen: the chit reaches the printer.
        const int beforeKitchen = m_sink->count();
        QTest::mouseClick(screen.btn_Kitchen, Qt::LeftButton);
        QTRY_VERIFY2(m_sink->count() > beforeKitchen, qPrintable(m_dialogs->messages.join(u'|')));
        QCOMPARE(screen.grd_Lines->model()->index(0, 2).data().toString(), QStringLiteral("Y"));
        settle();
        savePicture(&screen, QStringLiteral("first-order-5-kitchen"));
        // The same screen on a large display.
        screen.resize(1920, 1080);
        settle();
        savePicture(&screen, QStringLiteral("orders-screen-1920x1080"));
        screen.resize(1024, 768);
        settle();

        // The drink was a mistake: voided after the kitchen with the manager's PIN.
        const int lines = screen.grd_Lines->model()->rowCount();
        const int drinkRow = lines - 1;
        const QRect drinkCell = screen.grd_Lines->visualRect(screen.grd_Lines->model()->index(drinkRow, 4));
        QTest::mouseClick(screen.grd_Lines->viewport(), Qt::LeftButton, Qt::NoModifier, drinkCell.center());
        QCOMPARE(screen.controller()->commands()->currentLine(), drinkRow);
        m_dialogs->on(QStringLiteral("TApprovalHubForm"), [](QDialog &d) {
            tap(static_cast<TApprovalHubForm &>(d).btn_Manager_Password);
            return d.result();
        });
        m_dialogs->on(QStringLiteral("TReasonWithCobmoAndPasswordForm"), [](QDialog &d) {
            auto &f = static_cast<TReasonWithCobmoAndPasswordForm &>(d);
            (void)QTest::qWaitFor([&f] { return !f.isBusy(); }, 10000);
            pick(f.cb_Users, Manager);
            for (const QChar c : ManagerPin)
                tap(f.btn_Digits.at(c.digitValue()));
            tap(f.btn_Confirm);
            (void)QTest::qWaitFor([&f] { return !f.isBusy(); }, 10000);
            if (f.result() != QDialog::Accepted)
                f.reject();
            return f.result();
        });
        const int beforeVoid = m_sink->count();
        // The "⋯" of the current line opens its actions.
        tap(screen.grd_Lines->viewport(),
            screen.grd_Lines->visualRect(screen.grd_Lines->model()->index(drinkRow, 0)).center());
        tapMenuEntry(screen.ItemActionsMenu(), TOrderCommands::Row(TOrderCommand::VoidItem)->Caption);
        QTRY_VERIFY2(m_sink->count() > beforeVoid, qPrintable(m_dialogs->messages.join(u'|')));
        QCOMPARE(
            scalar(QStringLiteral("SELECT COUNT(*) FROM AfterKitchenVoids WHERE Master_ID = %1").arg(masterId)).toInt(),
            1);

        // The check.
        const int beforeCheck = m_sink->count();
        QTest::mouseClick(screen.btn_Check, Qt::LeftButton);
        QTRY_COMPARE(m_sink->count(), beforeCheck + 1);
        QCOMPARE(scalar(QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID = %1").arg(masterId))
                     .toString()
                     .trimmed(),
                 TFinancialStatus::Check);

        // A tip of 5, then the close: 5 in cash and the rest by card.
        m_dialogs->on(QStringLiteral("TRegisterTipsForm"), [](QDialog &d) {
            auto &form = static_cast<TRegisterTipsForm &>(d);
            typeOnKeypad(form.edt_Tip, *TMoney::parse(QStringLiteral("5")));
            tap(form.btn_Confirm);
            return form.result();
        });
        QTest::mouseClick(screen.btn_Tip, Qt::LeftButton);
        settle();
        savePicture(&screen, QStringLiteral("first-order-6-check"));
        closeOrder(screen, true, *TMoney::parse(QStringLiteral("5")));
    });
}

void tst_WholeShift::takeaway()
{
    runOnOrdersScreen(m_window->btn_Takeaway, [&](TOrdersManagementForm &screen) {
        m_dialogs->on(QStringLiteral("TTakeawayRemarksForm"), [](QDialog &d) {
            auto &form = static_cast<TTakeawayRemarksForm &>(d);
            typeOnKeyboard(form.edt_Mobile_Number, GuestMobile);
            tap(form.btn_Confirm);
            return form.result();
        });
        QTest::mouseClick(screen.btn_Open, Qt::LeftButton);
        const qint64 masterId = screen.controller()->SelectedOrder_ID();
        QVERIFY2(masterId > 0, qPrintable(m_dialogs->messages.join(u'|')));
        m_orders.append({masterId, TOrderKind::Takeaway, {}, {}, {}});
        addItem(screen, 103, 1201, {QStringLiteral("Well Done")});
        addItem(screen, 104, 1301);
        QTest::mouseClick(screen.btn_Kitchen, Qt::LeftButton);
        // A loyalty card: ten percent, brought to whole riyals.
        giveDiscount(screen, QStringLiteral("Loyalty (10%)"));
        closeOrder(screen, false);

        // An order opened by mistake, with nothing on it: force closed through its actions.
        QTest::mouseClick(screen.btn_Open, Qt::LeftButton);
        m_forcedClosed = screen.controller()->SelectedOrder_ID();
        QVERIFY(m_forcedClosed > 0 && m_forcedClosed != masterId);
        tapKindIcon(screen);
        tapMenuEntry(screen.OrderActionsMenu(), TOrderCommands::Row(TOrderCommand::ForceClose)->Caption);
        const QString forced = QStringLiteral(" FROM OrdersMaster WHERE Master_ID = %1").arg(m_forcedClosed);
        QTRY_COMPARE(scalar(QStringLiteral("SELECT Financial_Status") + forced).toString().trimmed(),
                     QString(TFinancialStatus::Closed));
        QCOMPARE(scalar(QStringLiteral("SELECT Order_PayOption") + forced).toString().trimmed(),
                 QStringLiteral("Forced Closed"));
    });
}

void tst_WholeShift::delivery()
{
    runOnOrdersScreen(m_window->btn_DirectDelivery, [&](TOrdersManagementForm &screen) {
        m_dialogs->on(QStringLiteral("TChooseDeliveryAddressForm"), [](QDialog &d) {
            auto &form = static_cast<TChooseDeliveryAddressForm &>(d);
            typeOnKeyboard(form.edt_Phone, QStringLiteral("0501234567"));
            tap(form.btn_Search);
            (void)QTest::qWaitFor(
                [&] {
                    return form.btn_Search->isEnabled() && form.grd_Addresses->model() &&
                           form.grd_Addresses->model()->rowCount() > 0;
                },
                10000);
            tapRow(form.grd_Addresses, 0);
            tap(form.btn_Confirm);
            return form.result();
        });
        QTest::mouseClick(screen.btn_Open, Qt::LeftButton);
        const qint64 masterId = screen.controller()->SelectedOrder_ID();
        QVERIFY2(masterId > 0, qPrintable(m_dialogs->messages.join(u'|') + m_dialogs->unexpected.join(u'|')));
        m_orders.append({masterId, TOrderKind::DirectDelivery, {}, {}, {}});
        addItem(screen, 103, 1202);
        addItem(screen, 104, 1301);
        QTest::mouseClick(screen.btn_Kitchen, Qt::LeftButton);
        // The check goes out with the driver, then the guest calls about the delay: the order is reopened through its
        // actions, opened by a tap on its kind icon, with a reason from the list.
        QTest::mouseClick(screen.btn_Check, Qt::LeftButton);
        const QString where = QStringLiteral(" FROM OrdersMaster WHERE Master_ID = %1").arg(masterId);
        QCOMPARE(scalar(QStringLiteral("SELECT Financial_Status") + where).toString().trimmed(),
                 TFinancialStatus::Check);
        m_dialogs->on(QStringLiteral("TReasonWithAuthorityForm"), [](QDialog &d) {
            auto &form = static_cast<TReasonWithAuthorityForm &>(d);
            if (!QTest::qWaitFor([&] { return !form.isBusy() && form.grid_Reasons->rowCount() > 0; }, 10000))
                return int(QDialog::Rejected);
            tapRow(form.grid_Reasons, 0);
            tap(form.btn_Confirm);
            return form.result();
        });
        tapKindIcon(screen);
        tapMenuEntry(screen.OrderActionsMenu(), TOrderCommands::Row(TOrderCommand::Reopen)->Caption);
        QTRY_COMPARE(scalar(QStringLiteral("SELECT Financial_Status") + where).toString().trimmed(),
                     TFinancialStatus::Open);
        // A late delivery: the manager takes 7.50 off.
        giveDiscount(screen, QStringLiteral("Amount Discount"), TMoney::fromRaw(75000));
        closeOrder(screen, false);
    });
}

void tst_WholeShift::closeTheDay()
{
    QStringList shown;
    m_dialogs->on(QStringLiteral("TUploadOrdersRestForm"), [&](QDialog &d) {
        auto &form = static_cast<TUploadOrdersRestForm &>(d);
        form.show();
        QTest::mouseClick(form.btnPrepare, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return form.btnUpload->isEnabled(); }, 10000);
        shown << form.lblTotal->text();
        QTest::mouseClick(form.btnUpload, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return form.btnClose->isEnabled() && form.btnPrepare->isEnabled(); }, 30000);
        shown << form.lblSuccess->text() << form.lblFailed->text();
        savePicture(&form, QStringLiteral("shift-day-closed"));
        QTest::mouseClick(form.btnClose, Qt::LeftButton);
        return form.result();
    });
    tap(m_window->btn_Func_Close_Working_Day);
    // The force-closed order is counted and skipped, not uploaded.
    QCOMPARE(shown, QStringList({"Total: 4", "Success: 3", "Failed: 0"}));
}

void tst_WholeShift::wholeShift()
{
    m_db = TestDatabase::create();
    if (!m_db)
        QSKIP("no test database server");
    m_db->applySchema();
    m_check = m_db->connect(QStringLiteral("shift-check"));
    {
        TDemoOutlet demo;
        QString error;
        QVERIFY2(loadDemoOutlet(SourceTreePath(QStringLiteral("demo/outlet.json")), &demo, &error), qPrintable(error));
        QCOMPARE(QString::number(demo.customerId), m_sandbox->customerId());
        TSeedResult seeded;
        QVERIFY2(seedDemoOutlet(m_check, demo, ShiftDay, &seeded, &error), qPrintable(error));
        TSettingsTree tree(m_settingsFile);
        StationSettings::write(tree, m_db->params(), *m_sandbox);
        TStationSetup setup;
        setup.dbHost = m_db->params().host;
        setup.dbPort = m_db->params().port;
        setup.dbName = m_db->params().database;
        setup.dbUser = m_db->params().user;
        setup.dbPassword = m_db->params().password;
        setup.apiUrl = m_sandbox->baseUrl();
        QStringList written;
        QVERIFY(tree.set(TSetting::Restaurant_Name_PL, demo.restaurantName));
        QVERIFY(tree.set(TSetting::Outlet_Name_PL, demo.outletName));
        QVERIFY2(writeStationSettings(tree, demo, setup, &written, &error), qPrintable(error));
        QVERIFY(tree.set(TSetting::This_Station_Printer, Printer));
    }

    m_dialogs = std::make_unique<TShiftDialogs>();
    TTerminalWiringOptions options;
    options.dataModule.settingsFileName = m_settingsFile;
    options.dataModule.silentSyncRunner = [](const TSilentSyncJob &) {};
    options.dataModule.internetProbe = [] { return true; };
    options.openDatabaseSettings = [](TDataModule1 &, const QString &) { QFAIL("the database was reachable"); };
    options.mainForm.showMessage = [this](QWidget *, const QString &text) { m_mainMessages << text; };
    options.outputSink = [sink = m_sink] { return sink; };
    TStartupHooks hooks = TerminalWiring::MakeStartupHooks(std::move(options));
    hooks.lockFilePath = m_dir->filePath(QStringLiteral("terminal.lock"));
    hooks.showMessage = [this](const QString &t, const QString &c) { m_mainMessages << t + u' ' + c; };
    hooks.restartGuard.waitMs = 300;

    TFingerOnly fingers;
    bool shiftRan = false;
    QTimer finder;
    finder.setInterval(20);
    connect(&finder, &QTimer::timeout, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *f = qobject_cast<TMainForm *>(w); f && f->isVisible())
                m_window = f;
        }
        if (!m_window)
            return;
        finder.stop();
        QTimer::singleShot(100, m_window, [&] {
            shiftRan = true;
            m_window->setWindowState(Qt::WindowNoState);
            m_window->resize(1024, 768);
            [&] {
                logIn(Waiter, WaiterPin);
                if (QTest::currentTestFailed())
                    return;
                dineIn();
                if (QTest::currentTestFailed())
                    return;
                // Discounts and the day close are the manager's.
                tap(m_window->btn_LogOut);
                logIn(Manager, ManagerPin);
                if (QTest::currentTestFailed())
                    return;
                takeaway();
                if (QTest::currentTestFailed())
                    return;
                delivery();
                if (QTest::currentTestFailed())
                    return;
                closeTheDay();
            }();
            if (m_window)
                m_window->close();
        });
    });
    finder.start();
    // The deployment guide's debug recipe for the whole shift.
    QLoggingCategory::setFilterRules(QStringLiteral("pelvoro.*.debug=true"));
    auto logged = std::make_unique<TLogCollector>();
    QCOMPARE(TerminalStartup(hooks).run({}), 0);
    QThreadPool::globalInstance()->waitForDone();
    const QStringList lines = logged->lines();
    logged.reset();
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(shiftRan);
    // The log holds none of the guests' data: the delivery guest's name, mobile, address and remarks as the back
    // office gave them, the mobile typed for the takeaway and its receipt, a discount's remark.
    QVERIFY(lines.size() > 10);
    QVERIFY2(lines.join(u'\n').contains(QLatin1String("pelvoro.")), "no debug line of the terminal was logged");
    for (const QString &guest :
         {QStringLiteral("0501234567"), QStringLiteral("Ahmed Ali"), QStringLiteral("King Fahd"),
          QStringLiteral("Al Olaya"), QStringLiteral("Al Malqa"), QStringLiteral("Anas Ibn Malik"),
          QStringLiteral("Ring twice"), GuestMobile, QStringLiteral("Regular guest")})
        for (const QString &line : lines)
            QVERIFY2(!line.contains(guest), qPrintable(guest + QStringLiteral(" is in the log: ") + line));
    // Nothing on the way needed more than a finger.
    QVERIFY2(fingers.seen.isEmpty(), qPrintable(fingers.seen.join(u'\n')));
    if (QTest::currentTestFailed()) {
        qInfo() << "dialogs:" << m_dialogs->log << "messages:" << m_dialogs->messages << m_mainMessages
                << "unexpected:" << m_dialogs->unexpected;
        return;
    }
    QVERIFY2(m_dialogs->unexpected.isEmpty(), qPrintable(m_dialogs->unexpected.join(u'|')));
    QVERIFY2(m_mainMessages.isEmpty(), qPrintable(m_mainMessages.join(u'|')));
    // Nothing went wrong on the way: the only message is the day close's.
    QCOMPARE(m_dialogs->messages, QStringList{"End of Day Complete. System Date Updated."});
    QVERIFY2(m_dialogs->questions.isEmpty(), qPrintable(m_dialogs->questions.join(u'|')));

    // Every document went to the station's printer: the dine-in's chit, void chit, check and tax invoice, then a chit
    // and a tax invoice for each of the other two.
    // The delivery's check came before it was reopened.
    QTRY_COMPARE(m_sink->titlesFrom(0),
                 QStringList({"Kitchen Order", "Kitchen Void", "Pro-Forma Check", "Tax Invoice", "Kitchen Order",
                              "Tax Invoice", "Kitchen Order", "Pro-Forma Check", "Tax Invoice"}));
    const QList<TShiftSink::TDocument> documents = m_sink->documents();
    for (const TShiftSink::TDocument &document : documents)
        QCOMPARE(document.printer, Printer);
    const QString chit = documents.at(0).texts.join(u'\n');
    for (const char *line :
         {"Classic Beef Burger", "Medium", "Extra Cheese", "Crispy Chicken Burger", "Fresh Orange Juice"})
        QVERIFY2(chit.contains(QLatin1String(line)), qPrintable(line + QStringLiteral(" not in\n") + chit));
    // The dine-in's tax invoice as the guest gets it.
    const TPreparedReport &invoice = documents.at(3).report;
    QVERIFY(!invoice.pages.isEmpty());
    const QString invoicePath = QDir(outputFolder()).filePath(QStringLiteral("first-order-9-tax-invoice.png"));
    QVERIFY(RenderPreparedPage(invoice.pages.first(), 110).save(invoicePath));
    const QString invoiceText = documents.at(3).texts.join(u'\n');
    QVERIFY2(invoiceText.contains(QLatin1String("Classic Beef Burger")) &&
                 !invoiceText.contains(QLatin1String("Fresh Orange Juice")),
             qPrintable(invoiceText));
    // Each tax invoice adds up: its lines, fees and discount to its total, its total and tip to its payments.
    QList<int> invoices;
    for (int i = 0; i < documents.size(); ++i) {
        if (documents.at(i).title == QLatin1String("Tax Invoice"))
            invoices << i;
    }
    QCOMPARE(invoices.size(), m_orders.size());
    for (int i = 0; i < m_orders.size(); ++i) {
        checkInvoice(documents.at(invoices.at(i)).report, m_orders.at(i));
        if (QTest::currentTestFailed())
            return;
    }
    const QString voidChit = documents.at(1).texts.join(u'\n');
    QVERIFY2(voidChit.contains(QLatin1String("Fresh Orange Juice")), qPrintable(voidChit));
    QVERIFY2(!voidChit.contains(QLatin1String("Classic Beef Burger")), qPrintable(voidChit));

    // The database: three orders closed, each paid exactly its total with tips, and the empty one force closed with
    // nothing paid; nothing left half-written.
    QCOMPARE(m_orders.size(), 3);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersMaster")).toInt(), 4);
    QCOMPARE(
        scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersPayments WHERE Master_ID = %1").arg(m_forcedClosed)).toInt(),
        0);
    for (const TOrderSeen &seen : std::as_const(m_orders)) {
        const QString where = QStringLiteral(" WHERE Master_ID = %1").arg(seen.masterId);
        QCOMPARE(scalar(QStringLiteral("SELECT Financial_Status FROM OrdersMaster") + where).toString().trimmed(),
                 QString(TFinancialStatus::Closed));
        const TMoney withTips = TMoney::fromVariant(
            scalar(QStringLiteral("SELECT Value_Net + COALESCE(Order_Tips, 0) FROM OrdersMaster") + where));
        const TMoney paid =
            TMoney::fromVariant(scalar(QStringLiteral("SELECT COALESCE(SUM(Amount), 0) FROM OrdersPayments") + where));
        QCOMPARE(paid, withTips);
        // What the screen and the payment dialog showed is what was stored.
        QVERIFY2(money(seen.total).has_value(), qPrintable(seen.total));
        QCOMPARE(*money(seen.total), withTips);
        QCOMPARE(money(seen.closedWith).value_or(TMoney()), withTips);
    }
    const qint64 dineIn = m_orders.at(0).masterId;
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(Order_PayOption, ',' ORDER BY Payment_ID) FROM OrdersPayments "
                                   "WHERE Master_ID = %1")
                        .arg(dineIn))
                 .toString(),
             QStringLiteral("Cash,Card"));
    QCOMPARE(TMoney::fromVariant(
                 scalar(QStringLiteral("SELECT Order_Tips FROM OrdersMaster WHERE Master_ID = %1").arg(dineIn))),
             *TMoney::parse(QStringLiteral("5")));
    // The voided juice left the order and was recorded with the manager who approved it.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE Master_ID = %1").arg(dineIn)).toInt(), 2);
    QCOMPARE(
        scalar(QStringLiteral("SELECT Void_By FROM AfterKitchenVoids WHERE Master_ID = %1").arg(dineIn)).toString(),
        Manager);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM DinnerTables WHERE isOccupied <> 0")).toInt(), 0);
    // Nothing half-written: no line or payment without its order, every payment on the shift's day.
    for (const char *table : {"OrdersDetails", "OrdersPayments"}) {
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 t WHERE NOT EXISTS (SELECT 1 FROM OrdersMaster m "
                                       "WHERE m.Master_ID = t.Master_ID)")
                            .arg(QLatin1String(table)))
                     .toInt(),
                 0);
    }
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersPayments WHERE Working_Date <> '%1'")
                        .arg(ShiftDay.toString(Qt::ISODate)))
                 .toInt(),
             0);
    // The day is closed: the working date moved on.
    QCOMPARE(scalar(QStringLiteral("SELECT Working_Date FROM POSGeneralSettings")).toDate(), ShiftDay.addDays(1));

    // The back office holds the three orders with the totals the screens showed, and the guest's three receipts.
    const sandbox::Json stored = m_sandbox->stored();
    {
        QFile dump(QDir(outputFolder()).filePath(QStringLiteral("shift-backoffice.json")));
        if (dump.open(QIODevice::WriteOnly))
            dump.write(QByteArray::fromStdString(stored.dump(2)));
    }
    QVERIFY(stored.contains("orders"));
    QCOMPARE(int(stored["orders"].size()), 3);
    for (const TOrderSeen &seen : std::as_const(m_orders)) {
        const std::string key = std::to_string(seen.masterId);
        QVERIFY2(stored["orders"].contains(key), key.c_str());
        const sandbox::Json &order = stored["orders"][key]["Order"];
        const sandbox::Json &master = order["Master"];
        QCOMPARE(master.value("Financial_Status", std::string()), std::string("Closed"));
        QCOMPARE(master.value("Order_Kind", 0), seen.kind);
        const TMoney total = jsonMoney(master["Value_Net"]) + jsonMoney(master["Order_Tips"]);
        QCOMPARE(total, *money(seen.total));
        TMoney payments;
        for (const sandbox::Json &payment : order["Payments"])
            payments = payments + jsonMoney(payment["Amount"]);
        QCOMPARE(payments, total);
    }
    QCOMPARE(int(stored["orders"][std::to_string(dineIn)]["Order"]["AfterKitchenVoids"].size()), 1);
    QVERIFY(stored.contains("guest_messages"));
    QCOMPARE(int(stored["guest_messages"].size()), 3);
    // The force-closed order took the third sequence number of the day.
    const int sequences[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        const sandbox::Json &sms = stored["guest_messages"][size_t(i)];
        QCOMPARE(sms.value("Kind", std::string()), std::string("SMS"));
        QCOMPARE(QString::fromStdString(sms["Mobile_Numbers"][0].get<std::string>()), GuestMobile);
        const QString text = QString::fromStdString(sms.value("SMS_Text", std::string()));
        QVERIFY2(text.contains(QStringLiteral("Order #%1 ").arg(sequences[i])), qPrintable(text));
    }
}

QTEST_MAIN(tst_WholeShift)
#include "tst_wholeshift.moc"
