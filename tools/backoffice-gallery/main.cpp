// Renders the back-office screens (cash vouchers, cash management, the subscription bills, the credit customers and
// the delivery address book) to PNG files at 1024 x 768 and at 1920 x 1080 (and right to left at 1024 x 768), filled
// from a sandbox back office of its own on loopback, for the README and for review:
//   QT_QPA_PLATFORM=offscreen backoffice-gallery [folder]        (default: docs/images)
#include "BackOfficeSandbox.h"
#include "api/ApiHttp.h"
#include "backofficeforms/CashManagementUnit.h"
#include "backofficeforms/CashVoucherUnit.h"
#include "backofficeforms/CreditCustomersManagementUnit.h"
#include "backofficeforms/CreditCustomersReportsUnit.h"
#include "backofficeforms/SubscriptionInvoicesUnit.h"
#include "controls/DialogFactory.h"
#include "controls/UTouchCalcEdit.h"
#include "controls/UTouchCheckbox.h"
#include "core/RecordsetTableModel.h"
#include "screenforms/DeliveryAddressesUnit.h"
#include "support/SourceTree.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextStream>
#include <functional>

namespace {

// The folder the pictures go to. main sets it once, from the first argument, before any form is
// drawn, and saveImage reads it for every file.
QString g_folder;

// Nothing the screens would ask or tell is shown while they are drawn.
class TSilentDialogs : public TDialogFactory
{
public:
    // Every modal dialog a form opens ends at once as rejected, so no screen waits on a click
    // while the gallery runs unattended.
    int exec(QDialog &) override { return QDialog::Rejected; }
    void message(QWidget *, const QString &text, QMessageBox::Icon) override
    {
        // Messages are not shown but still go to standard error, so a screen that complains while
        // it loads can be traced from the run's output.
        QTextStream(stderr) << "message: " << text << '\n';
    }
    // Every question is answered no, so no screen goes on to an action that a confirmation guards.
    bool confirm(QWidget *, const QString &) override { return false; }
};

// Pumps the event loop in slices of up to 20 ms until done holds or 10 seconds have passed, so the
// forms' network answers can arrive on this thread. The result is done() checked once more, so a
// timeout yields false. Callers fold that into ok, and the picture is still taken with whatever
// has loaded.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool saveImage(const QImage &image, const QString &name)
{
    // The file is the folder joined with the name and ".png", for example
    // docs/images/cash-increase-1024x768.png with the default folder.
    const QString path = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    const bool ok = image.save(path);
    // Each file is reported on standard output as written or failed, and a failure makes the exit
    // code 1.
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << '\n';
    return ok;
}

// A dialog at its own size, centred on a screen of `screen`; a list screen (`fill`) takes the whole screen.
bool saveOnScreen(QWidget &form, const QSize &screen, const QString &name, bool fill)
{
    // The form is shown before it is sized, so its size hint comes from a polished widget.
    form.show();
    // A list screen takes exactly the screen's size. A dialog takes its size hint, grown to at
    // least its minimum and cut down to the screen. For example, a hint of 500 x 300 with a
    // minimum of 600 x 200 on 1024 x 768 gives 600 x 300.
    form.resize(fill ? screen : form.sizeHint().expandedTo(form.minimumSize()).boundedTo(screen));
    // Lets the resize and the layout settle before the grab.
    QCoreApplication::processEvents();
    QImage image(screen, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x41, 0x55));
    QPainter p(&image);
    // The form is centred: a 600 x 300 dialog on 1024 x 768 lands at (212, 234). A list screen of
    // the screen's own size lands at (0, 0) and covers the background.
    p.drawPixmap((screen.width() - form.width()) / 2, (screen.height() - form.height()) / 2, form.grab());
    p.end();
    form.hide();
    return saveImage(image, name);
}

// Builds the scope the forms run under from the sandbox's own tenant ids. The Customer_ID,
// Restaurant_ID and Outlet_ID the forms send then match the ones the sandbox compares on cloud
// routes, where a mismatch is refused with 403.
TBackOfficeScope demoScope(const sandbox::BackOfficeSandbox &server)
{
    const sandbox::Json tenant = server.tenant();
    TBackOfficeScope scope;
    scope.Terminal.Tenant = TTenant::fromText(QString::fromStdString(tenant["Customer_ID"].get<std::string>()),
                                              QString::fromStdString(tenant["Restaurant_ID"].get<std::string>()),
                                              QString::fromStdString(tenant["Outlet_ID"].get<std::string>()));
    scope.Terminal.LoggedIn_Waiter_ID = QStringLiteral("1");
    scope.Terminal.LoggedIn_Waiter_Name = QStringLiteral("Layla Haddad");
    scope.Terminal.MyRoles = {QStringLiteral("Cashier_IncreaseDecreaseCashBox"),
                              QStringLiteral("Cashier_CreditCustomersPayments"),
                              QStringLiteral("Cashier_ModifyCreditCustomersPayments")};
    scope.Terminal.ThisStationCashBox = QStringLiteral("10102001");
    scope.Terminal.Currency_Decimals = 2;
    scope.Terminal.Report_Header = QStringLiteral("Olive & Ember Grill - Marina Walk");
    // A fixed working date keeps every date-dependent figure the same from run to run, whatever
    // day the gallery runs on.
    scope.Terminal.WorkingDateReader = [] { return QDateTime(QDate(2025, 1, 31), QTime(0, 0)); };
    scope.Receipt_Header = scope.Terminal.Report_Header;
    scope.Currency_Symbol = QStringLiteral("SAR");
    return scope;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // With no argument the pictures go to docs/images, relative to the working directory. mkpath
    // creates the folder and any missing parents.
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/images");
    QDir().mkpath(g_folder);
    TSilentDialogs dialogs;
    // Installed before any form is built, so every dialog any form opens goes through the silent
    // factory.
    TDialogFactory::install(&dialogs);
    TApiHttp::InitialiseUnit();

    sandbox::SandboxOptions options;
    // The demo outlet file is found in the source tree. With no backOfficePath option, the sandbox
    // reads backoffice.json from the same folder.
    options.demoPath = SourceTreePath(QStringLiteral("demo/outlet.json")).toStdString();
    sandbox::BackOfficeSandbox server(options);
    std::string error;
    // start is tried only after a successful load. start returns the port, or 0 on failure, so
    // here it reads as true or false.
    if (!server.load(&error) || !server.start(&error)) {
        QTextStream(stderr) << "the sandbox back office did not start: " << QString::fromStdString(error) << '\n';
        return 1;
    }
    const sandbox::Json station = server.station();
    // Points the API client at the sandbox. It uses the first station's license code and device
    // token and the sandbox's service id, which are the three values the sandbox matches before it
    // answers a cloud route.
    TApiHttp::Shared()->Configure(QString::fromStdString(server.baseUrl()),
                                  QString::fromStdString(station["License_Code"].get<std::string>()),
                                  QString::fromStdString(station["Device_Token"].get<std::string>()),
                                  QString::fromStdString(server.serviceId()), 5000, 5000);
    const TBackOfficeScope scope = demoScope(server);
    const QList<QPair<QSize, QString>> screens = {{QSize(1024, 768), QStringLiteral("1024x768")},
                                                  {QSize(1920, 1080), QStringLiteral("1920x1080")}};
    bool ok = true;

    // Each screen size is drawn left to right, and 1024 x 768 also right to left. That gives three
    // passes, tagged "-1024x768", "-rtl-1024x768" and "-1920x1080".
    for (const auto &[size, suffix] : screens) {
        for (const bool rtl : {false, true}) {
            if (rtl && size.width() > 1024)
                continue;
            // Set before the pass's forms are built, so each form is laid out in that direction
            // from the start.
            QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            const QString tag = (rtl ? QStringLiteral("-rtl-") : QStringLiteral("-")) + suffix;

            TIncreaseCashForm increase(scope, nullptr);
            // After the source of funds is chosen, the wait ends once the account combo holds more
            // than one entry and the controller is no longer loading accounts, so index 1 exists
            // when it is chosen.
            increase.cb_SourceOfFund->setCurrentIndex(1);
            ok &= waitFor(
                [&] { return increase.cb_Account->count() > 1 && !increase.controller()->isLoadingAccounts(); });
            increase.cb_Account->setCurrentIndex(1);
            increase.edt_Amount->SetExactValue(TMoney::fromUnits(250));
            increase.edt_Reference_ID->setText(QStringLiteral("DEP-2025-0131"));
            increase.mem_Remarks->setPlainText(QStringLiteral("Change float from the bank for the evening shift"));
            ok &= saveOnScreen(increase, size, QStringLiteral("cash-increase") + tag, false);

            TDecreaseCashForm decrease(scope, nullptr);
            decrease.cb_SourceOfFund->setCurrentIndex(6);
            ok &= waitFor(
                [&] { return decrease.cb_Account->count() > 1 && !decrease.controller()->isLoadingAccounts(); });
            ok &= saveOnScreen(decrease, size, QStringLiteral("cash-decrease") + tag, false);

            TCashManagementForm cash(scope);
            cash.dtp_Start_Date->setDate(QDate(2025, 1, 1));
            cash.RefreshSOA();
            // The wait lasts while the controller's guard reports busy after RefreshSOA, or for at
            // most 10 seconds.
            ok &= waitFor([&] { return !cash.controller()->guard()->isBusy(); });
            ok &= saveOnScreen(cash, size, QStringLiteral("cash-management") + tag, true);

            // Each of the three invoice lists is built, drawn and destroyed in turn, and its
            // picture is named after the list.
            for (const auto &[list, name] :
                 {std::pair{TInvoiceList::UnPaidBills, "unpaid-bills"}, std::pair{TInvoiceList::AllBills, "all-bills"},
                  std::pair{TInvoiceList::AllPayments, "all-payments"}}) {
                TInvoicesListForm form(list, scope.Terminal.Tenant.Customer_ID, nullptr,
                                       [](const QUrl &) { return true; });
                form.show(); // the list loads when first shown
                ok &= waitFor([&] { return !form.controller()->guard()->isBusy(); });
                ok &= saveOnScreen(form, size, QLatin1String(name) + tag, true);
            }

            TCreditCustomersManagementForm customers(scope);
            customers.show(); // the list loads when it first shows
            // Both the check box and the controller's filter are set to false, so the box that is
            // drawn agrees with the controller's setting for the list.
            customers.chk_ShowNonZeroOnly->SetChecked(false);
            customers.controller()->setShowNonZeroOnly(false);
            ok &= waitFor([&] { return !customers.controller()->listGuard()->isBusy(); });
            ok &= saveOnScreen(customers, size, QStringLiteral("credit-customers") + tag, true);

            // This dialog is filled directly through setDetails and is drawn without waiting on
            // the network.
            TCustomerDetailsForm details;
            details.setWindowTitle(CreditCustomersTexts::ModifyCaption);
            details.setDetails({QStringLiteral("Al Noor Trading"), QStringLiteral("0509876543"),
                                QStringLiteral("Company"), QStringLiteral("Monthly invoice"), true});
            ok &= saveOnScreen(details, size, QStringLiteral("credit-customer-details") + tag, false);

            // Without an outlet database the accounts are filled by hand, as the chart would list them.
            TCustomerPaymentForm payment(scope);
            TCustomerPaymentValues values;
            values.PaymentDate = QDate(2025, 1, 31);
            values.Amount = *TMoney::parse(u"1250.75");
            values.PaymentMethod = QStringLiteral("Bank Transfer");
            payment.setValues(values);
            // The combo's entries are replaced by a single account whose item data is its account
            // number, and the combo is enabled so it is drawn as usable.
            payment.cb_Accounts->clear();
            payment.cb_Accounts->addItem(QStringLiteral("Al Rajhi Bank"), 10201001);
            payment.cb_Accounts->setEnabled(true);
            payment.mem_Remarks->setPlainText(QStringLiteral("January invoice"));
            ok &= saveOnScreen(payment, size, QStringLiteral("credit-customer-payment") + tag, false);

            TStatementOfAcountForm statement(scope);
            // The account and the start date are set before show and RefreshSOA, so the statement
            // asked for is for this account from that date.
            statement.Selected_Account_ID = 10390001;
            statement.Selected_Account_Name = QStringLiteral("Al Noor Trading");
            statement.dtp_Start_Date->setDate(QDate(2025, 1, 1));
            statement.show();
            statement.RefreshSOA();
            ok &= waitFor([&] { return !statement.controller()->guard()->isBusy(); });
            ok &= saveOnScreen(statement, size, QStringLiteral("credit-statement") + tag, true);

            TCreditCustomersPaymentsForm payments(scope);
            payments.dtp_Start->setDate(QDate(2025, 1, 1));
            payments.RefreshPayments();
            ok &= waitFor([&] { return !payments.controller()->guard()->isBusy(); });
            ok &= saveOnScreen(payments, size, QStringLiteral("credit-payments") + tag, true);

            TCreditCustomerPaymentInfoForm info;
            // Every field here is set as ready-formatted text, so the picture needs no loading and
            // no wait.
            info.edt_Payment_Date->setText(QStringLiteral("20/01/2025"));
            info.edt_Payment_Amount->setText(QStringLiteral("200.00"));
            info.edt_Payment_Method->setText(QStringLiteral("Bank Transfer"));
            info.edt_Account_Name->setText(QStringLiteral("Al Rajhi Bank"));
            info.edt_Payment_Kind->setText(QStringLiteral("Against Balance"));
            info.mem_Remarks->setPlainText(QStringLiteral("Part payment"));
            ok &= saveOnScreen(info, size, QStringLiteral("credit-payment-info") + tag, false);

            TRepCreditCustomersOutstandingBalancesForm balances(scope);
            balances.RefreshBalances();
            ok &= waitFor([&] { return !balances.controller()->guard()->isBusy(); });
            ok &= saveOnScreen(balances, size, QStringLiteral("credit-balances") + tag, true);

            TDeliveryAddressesManagementForm book(scope.Terminal, {});
            book.show();
            // The address book loads when it is shown, and hasLoaded rather than a busy guard
            // marks the end of that load.
            ok &= waitFor([&] { return book.controller()->hasLoaded(); });
            ok &= saveOnScreen(book, size, QStringLiteral("delivery-addresses") + tag, true);

            TDeliveryAddressesFullListForm list(scope.Terminal);
            list.RefreshList();
            ok &= waitFor([&] { return list.controller()->hasLoaded(); });
            ok &= saveOnScreen(list, size, QStringLiteral("delivery-addresses-list") + tag, true);
        }
    }
    // Restores the default direction once every pass is done.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    TApiHttp::ShutDown(3000);
    // Stopping the sandbox joins its threads and writes out any state not yet saved.
    server.stop();
    // The exit code is 1 when any wait timed out or any picture failed to save.
    return ok ? 0 : 1;
}
