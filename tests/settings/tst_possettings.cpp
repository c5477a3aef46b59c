// The station settings form: what it shows of a station (also a new one), the live pole display test over a pty
// pair, the slideshow check, the test receipt through the output sink, and Apply (written owner-only, a failed
// write keeps the form open).

#include "core/RegistrySettingsUnit.h"
#include "core/SqlStatement.h"
#include "data/DataUnit1.h"
#include "displays/CustomerDisplayFacade.h"
#include "reporting/PrintSpooler.h"
#include "reporting/ReportOutputService.h"
#include "settingsforms/POSSettingsUnit.h"
#include "support/PtyPair.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Drives the station settings form against a test database, a fresh temporary settings file, a
// recording print sink and two fake monitors. initTestCase fills the chart of accounts once for
// customer 41 and restaurant 42. init builds a new directory, sink, inline spooler and slideshow
// helper before each test, so every test starts from an empty settings file. context() bundles
// these into what each form is built from. Tests seed the settings tree, open the form, then read
// the file back or watch the sink, the pty and the labels; the pole display tests build their own
// facade.
constexpr qint64 Customer = 41;
constexpr qint64 Restaurant = 42;

// Records the report output: it offers two printers with the second as default and accepts every
// print and preview. Print records the report only; preview records both the job and the report,
// so tests can inspect what the form sent.
class TRecordingSink : public TReportOutputSink
{
public:
    // The form's printer combo follows this order, so index 0 is Kitchen and index 1 is Front
    // Counter.
    QStringList printers{QStringLiteral("Kitchen"), QStringLiteral("Front Counter")};
    QString defaultPrinter = QStringLiteral("Front Counter");
    QList<TReportPrintJob> previews;
    QList<TPreparedReport> reports;

    QStringList printerNames(TPrintBatch &) override { return printers; }
    QString defaultPrinterName(TPrintBatch &) override { return defaultPrinter; }
    TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &, TPrintBatch &) override
    {
        reports << report;
        return TReportOutputResult::Done();
    }
    TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &job, TPrintSpooler *) override
    {
        previews << job;
        reports << report;
        return TReportOutputResult::Done();
    }
    // Reports success without opening anything.
    bool openDocument(const QString &) override { return true; }
};

// Reports a 1920x1080 monitor at the origin flagged true and an 800x480 one to its right flagged
// false; the image check names this second one as Mon 2.
class TTwoMonitors : public TScreenProvider
{
public:
    QList<TMonitorInfo> monitors() const override
    {
        return {{QRect(0, 0, 1920, 1080), true, nullptr}, {QRect(1920, 0, 800, 480), false, nullptr}};
    }
};

// Builds the bytes the pole display is expected to receive: a fixed leading byte, then each
// non-empty line behind its own three-byte prefix and closed by a carriage return. With both lines
// empty only the leading byte remains, which is what Clear is checked against.
QByteArray frame(const QByteArray &upper, const QByteArray &lower)
{
    QByteArray bytes("\x0C");
    if (!upper.isEmpty())
        bytes += "\x1BQA" + upper + "\r";
    if (!lower.isEmpty())
        bytes += "\x1BQB" + lower + "\r";
    return bytes;
}

} // namespace

class tst_POSSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void showsTheStoredStation();
    void newStationOpens_data();
    void newStationOpens();
    void applyWritesEverything();
    void pdfFolderStaysTheChoice();
    void failedWriteKeepsTheFormOpen();
    void poleDisplayTestIsLive();
    void poleDisplayTestRefusals();
    void imagesGroup();
    void testReceiptGoesToTheDefaultPrinter();

private:
    // Defaults to the account of Counter 2, so a form opened without an argument selects that
    // name.
    TPOSSettingsContext context(const QString &cashBox = QStringLiteral("10102002"));
    // Lives inside the per-test directory, so it is new for each test.
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("station.ini")); }

    std::unique_ptr<TestDatabase> m_tdb;
    QSqlDatabase m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<TRecordingSink> m_sink;
    std::unique_ptr<TPrintSpooler> m_spooler;
    std::unique_ptr<TSecondScreenHelper> m_secondScreen;
    // Returned through the SerialPorts callback when the form asks, so tests change it before
    // building the form.
    QStringList m_ports{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")};
};

void tst_POSSettings::initTestCase()
{
    QString why;
    m_tdb = TestDatabase::create(&why);
    // Without a database server the whole class is skipped with the reason given.
    if (!m_tdb)
        QSKIP(qPrintable(why));
    m_tdb->applySchema();
    m_db = m_tdb->connect(QStringLiteral("station settings"));
    const auto add = [this](qint64 restaurant, qint64 id, const char *name, bool active) {
        TSqlStatement(m_db,
                      QStringLiteral("INSERT INTO CustomersCOA (Customer_ID, Restaurant_ID, Account_ID, Account_Name, "
                                     "isActive) VALUES (:C, :R, :A, :N, :Active)"),
                      {TDatabaseParameter::LargeInt(QStringLiteral("C"), Customer),
                       TDatabaseParameter::LargeInt(QStringLiteral("R"), restaurant),
                       TDatabaseParameter::LargeInt(QStringLiteral("A"), id),
                       TDatabaseParameter::WideString(QStringLiteral("N"), QString::fromUtf8(name), 255),
                       TDatabaseParameter::Flag(QStringLiteral("Active"), active)})
            .exec();
    };
    // Five accounts: three cash boxes of restaurant 42 (one inactive), an active card terminal
    // account, and a box of restaurant 43; the form lists only the three cash boxes.
    add(Restaurant, 10102002, "Counter 2", true);
    add(Restaurant, 10102001, "Counter 1", true);
    add(Restaurant, 10102003, "Old Box (closed)", false);
    add(Restaurant, 10301001, "Card Terminal", true);
    add(Restaurant + 1, 10102009, "Box of another restaurant", true);
}

void tst_POSSettings::init()
{
    // A new directory per test means a settings file that starts empty.
    m_dir = std::make_unique<QTemporaryDir>();
    m_sink = std::make_shared<TRecordingSink>();
    // The printers are asked of it at once (a spooler that prints on the calling thread).
    m_spooler = std::make_unique<TPrintSpooler>(m_sink, TPrintSpooler::TLimits(), TPrintSpooler::TMode::Inline);
    TSecondScreenOptions options;
    options.screens = std::make_shared<TTwoMonitors>();
    options.clock = std::make_shared<TManualDisplayClock>();
    // The helper reads the same settings file the form writes, which lets Apply start the
    // slideshow at once.
    m_secondScreen = std::make_unique<TSecondScreenHelper>(settingsFile(), options);
}

TPOSSettingsContext tst_POSSettings::context(const QString &cashBox)
{
    TPOSSettingsContext c;
    c.Scope.Connection = m_db;
    c.Scope.Tenant = TTenant::fromIds(Customer, Restaurant, 1);
    c.Scope.ThisStationCashBox = cashBox;
    c.SettingsFileName = settingsFile();
    c.Spooler = m_spooler.get();
    c.SecondScreen = m_secondScreen.get();
    // Captures this rather than a copy of the list, so the form gets whatever m_ports holds when
    // it asks.
    c.SerialPorts = [this] { return m_ports; };
    // This logo reaches the test receipt as its img_Logo item.
    QImage logo(120, 60, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    c.ReceiptLogo = logo;
    return c;
}

void tst_POSSettings::showsTheStoredStation()
{
    {
        TSettingsTree tree(settingsFile());
        // Stored with spaces around the name; the combo still selects Front Counter.
        QVERIFY(tree.set(TSetting::This_Station_Printer, QStringLiteral(" Front Counter ")));
        QVERIFY(tree.set(TSetting::Use2LinesDisplay, 1));
        QVERIFY(tree.set(TSetting::ComPort, QStringLiteral("/dev/ttyUSB1")));
        QVERIFY(tree.set(TSetting::UseImagesDisplay, 1));
        // 40 is above the spin's range, so the form shows 15, its maximum.
        QVERIFY(tree.set(TSetting::SecondsToSwitch, 40));
        QVERIFY(tree.set(TSetting::ImagesFolder, m_dir->path()));
    }
    ScriptedDialogs dialogs;
    TPOSSettingsForm form(context());
    QCOMPARE(form.windowTitle(), QStringLiteral("This Terminal Settings"));
    QCOMPARE(form.cb_ThisStationPrinter->currentText(), QStringLiteral("Front Counter"));
    // Every cash box of the restaurant, active or not, by name; the station's own chosen.
    QStringList boxes;
    for (int i = 0; i < form.cb_CashBoxes->count(); ++i)
        boxes << form.cb_CashBoxes->itemText(i);
    // Sorted by name and limited to restaurant 42's cash boxes: the card terminal account and the
    // other restaurant's box are absent.
    QCOMPARE(boxes, (QStringList{"Counter 1", "Counter 2", "Old Box (closed)"}));
    QCOMPARE(form.cb_CashBoxes->currentText(), QStringLiteral("Counter 2"));
    QVERIFY(form.chk_UseCustomerDisplay->isChecked());
    QCOMPARE(form.cb_Ports->currentText(), QStringLiteral("/dev/ttyUSB1"));
    QVERIFY(form.chk_Use_Images_Display->isChecked());
    // The folder is shown with a trailing slash added.
    QCOMPARE(form.edt_Images_Folder->text(), m_dir->path() + QLatin1Char('/'));
    // The spin offers 1 to 15 seconds only.
    QCOMPARE(form.spin_Interval->minimum(), 1);
    QCOMPARE(form.spin_Interval->maximum(), 15);
    QCOMPARE(form.spin_Interval->value(), 15);
    QCOMPARE(form.lbl_DisplayStatus->text(), QStringLiteral("Disconnected"));
    // Checked silently on opening: the folder holds no images (the settings file only).
    QCOMPARE(form.lbl_ImagesDisplayStatus->text(), QStringLiteral("0 images found"));
    QVERIFY(form.lbl_ImagesDisplayStatus->toolTip().startsWith(QStringLiteral("Verdict: VALIDATION FAILED")));
    QVERIFY(dialogs.messages().isEmpty());
}

void tst_POSSettings::newStationOpens_data()
{
    QTest::addColumn<QString>("cashBox");
    // Each row stores a cash box that matches no listed account: empty, not numeric, or an unknown
    // id.
    QTest::newRow("no cash box yet") << "";
    QTest::newRow("not a number") << "Counter";
    QTest::newRow("a box that is not listed") << "10109999";
}

void tst_POSSettings::newStationOpens()
{
    QFETCH(QString, cashBox);
    {
        // A printer that is gone; a display key without its flag.
        TSettingsTree tree(settingsFile());
        QVERIFY(tree.set(TSetting::This_Station_Printer, QStringLiteral("Removed Printer")));
        QVERIFY(tree.set(TSetting::ComPort, QStringLiteral("/dev/ttyUSB0")));
        QVERIFY(tree.set(TSetting::Cashbox_Account_ID, cashBox));
    }
    ScriptedDialogs dialogs;
    TPOSSettingsForm form(context(cashBox));
    // The removed printer is not among the sink's printers, so nothing is selected.
    QCOMPARE(form.cb_ThisStationPrinter->currentIndex(), -1);
    QCOMPARE(form.cb_CashBoxes->currentIndex(), -1);
    // The list is still filled although none of it is selected.
    QCOMPARE(form.cb_CashBoxes->count(), 3);
    // ComPort alone does not turn the customer display on.
    QVERIFY(!form.chk_UseCustomerDisplay->isChecked());
    QVERIFY(dialogs.messages().isEmpty());

    // Apply stores no printer and leaves the cash box as it was.
    QTest::mouseClick(form.btn_Apply, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    TSettingsTree tree(settingsFile());
    QCOMPARE(tree.text(TSetting::This_Station_Printer), QString());
    // The unmatched value survives Apply unchanged.
    QCOMPARE(tree.text(TSetting::Cashbox_Account_ID), cashBox);

    // The data module reads the station as written (a missing flag never breaks a connect).
    TDataModuleOptions options;
    options.settingsFileName = settingsFile();
    options.secondScreenOptions.screens = std::make_shared<TTwoMonitors>();
    TDataModule1 dm(options);
    dm.LoadRegistrySettings();
    // Agrees with the form: ComPort without the flag leaves the display off while the port itself
    // is kept.
    QVERIFY(!dm.UseCustomerDisplay);
    QCOMPARE(dm.ComPort, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(dm.ThisStationPrinter, QString());
}

// A station that writes its documents as PDF files into a folder keeps that choice through the form.
void tst_POSSettings::pdfFolderStaysTheChoice()
{
    const QString pdf = QStringLiteral("PDF:/srv/pelvoro/documents");
    {
        TSettingsTree tree(settingsFile());
        QVERIFY(tree.set(TSetting::This_Station_Printer, pdf));
    }
    ScriptedDialogs dialogs;
    TPOSSettingsForm form(context());
    // The value matches neither of the sink's two printers, yet it is shown as the current text
    // and written back unchanged.
    QCOMPARE(form.cb_ThisStationPrinter->currentText(), pdf);
    QTest::mouseClick(form.btn_Apply, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(TSettingsTree(settingsFile()).text(TSetting::This_Station_Printer), pdf);
}

void tst_POSSettings::applyWritesEverything()
{
    const QString slides = m_dir->filePath(QStringLiteral("slides"));
    QVERIFY(QDir().mkpath(slides));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(slides + QStringLiteral("/1.png")));

    ScriptedDialogs dialogs;
    // The third argument is called when Choose Folder is clicked; here it always returns the
    // slides folder.
    TPOSSettingsForm form(context(), nullptr, [&](QWidget *, const QString &) { return slides; });
    form.cb_ThisStationPrinter->setCurrentIndex(0);
    // Index 2 is Old Box (closed), stored below as 10102003.
    form.cb_CashBoxes->setCurrentIndex(2);
    form.chk_UseCustomerDisplay->setChecked(true);
    // Index 1 of m_ports is /dev/ttyUSB1.
    form.cb_Ports->setCurrentIndex(1);
    form.chk_Use_Images_Display->setChecked(true);
    QTest::mouseClick(form.btn_ChooseFolder, Qt::LeftButton);
    form.spin_Interval->setValue(7);
    QTest::mouseClick(form.btn_Apply, Qt::LeftButton);
    QVERIFY(dialogs.messages().isEmpty());
    QCOMPARE(form.result(), int(QDialog::Accepted));

    TSettingsTree tree(settingsFile());
    QCOMPARE(tree.text(TSetting::Cashbox_Account_ID), QStringLiteral("10102003"));
    QCOMPARE(tree.text(TSetting::This_Station_Printer), QStringLiteral("Kitchen"));
    QCOMPARE(tree.text(TSetting::Use2LinesDisplay), QStringLiteral("1"));
    QCOMPARE(tree.text(TSetting::ComPort), QStringLiteral("/dev/ttyUSB1"));
    QCOMPARE(tree.text(TSetting::ImagesFolder), slides + QLatin1Char('/'));
    QCOMPARE(tree.text(TSetting::SecondsToSwitch), QStringLiteral("7"));
    // The file holds the database password too: still the owner's only.
    struct stat st {
    };
    QCOMPARE(::stat(QFile::encodeName(settingsFile()).constData(), &st), 0);
    // Only the owner's read and write bits may be set: 0600.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    // The slideshow follows at once.
    QVERIFY(m_secondScreen->IsShowing());
    QCOMPARE(m_secondScreen->SecondsToSwitch(), 7);
    // Stops the slideshow that Apply started, before the next test builds a new helper.
    m_secondScreen->Shutdown();
}

void tst_POSSettings::failedWriteKeepsTheFormOpen()
{
    // The settings file sits in a "folder" that is a file: nothing can be written.
    QFile blocker(m_dir->filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TPOSSettingsContext c = context();
    // The parent path is a regular file, so the settings file can never be created.
    c.SettingsFileName = m_dir->filePath(QStringLiteral("blocked/station.ini"));
    TSecondScreenOptions options;
    options.screens = std::make_shared<TTwoMonitors>();
    options.clock = std::make_shared<TManualDisplayClock>();
    // The form gets a slideshow helper bound to the same blocked path as its settings.
    TSecondScreenHelper secondScreen(c.SettingsFileName, options);
    c.SecondScreen = &secondScreen;

    ScriptedDialogs dialogs;
    TPOSSettingsForm form(c);
    // Shown first so that the isVisible check below tells whether Apply closed it.
    form.show();
    // Index 1 is Front Counter, a change that Apply tries to write.
    form.cb_ThisStationPrinter->setCurrentIndex(1);
    QTest::mouseClick(form.btn_Apply, Qt::LeftButton);
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY2(dialogs.messages().first().startsWith(QStringLiteral("Could Not Save Settings!\n")),
             qPrintable(dialogs.messages().first()));
    // The message names what could not be saved, here the printer.
    QVERIFY(dialogs.messages().first().contains(QStringLiteral("Printer: ")));
    QCOMPARE(dialogs.messageIcons().first(), QMessageBox::Critical);
    QVERIFY(form.isVisible());
    QVERIFY(form.result() != QDialog::Accepted);
}

void tst_POSSettings::poleDisplayTestIsLive()
{
    PtyPair pty;
    if (!pty.isOpen())
        QSKIP(qPrintable(pty.error()));
    TTwoLineDisplayHelper::Options fast;
    // Short retry pause; the form's status timer takes the same 200 ms interval, as checked after
    // Connect.
    fast.retryPauseMs = 200;
    fast.codePage = "windows-1256";
    TCustomerDisplayFacade facade(fast);
    // The pty is the only port, so the form selects it.
    m_ports = {pty.devicePath()};
    TPOSSettingsContext c = context();
    c.PoleDisplay = TPoleDisplayTestPort::of(facade);

    ScriptedDialogs dialogs;
    {
        TPOSSettingsForm form(c);
        QCOMPARE(form.cb_Ports->currentText(), pty.devicePath());
        QVERIFY(form.cb_Ports->isEnabled());
        QVERIFY(form.btn_Connect->isEnabled());
        QVERIFY(!form.btn_Hello->isEnabled());
        QVERIFY(!form.btn_Disconnect->isEnabled());
        // No status polling until a test connection starts.
        QVERIFY(!form.controller()->DisplayStatusTimer()->isActive());

        QTest::mouseClick(form.btn_Connect, Qt::LeftButton);
        QVERIFY(form.controller()->DisplayStatusTimer()->isActive());
        QCOMPARE(form.controller()->DisplayStatusTimer()->interval(), 200);
        QVERIFY(!form.cb_Ports->isEnabled());
        QVERIFY(!form.btn_Connect->isEnabled());
        QVERIFY(form.btn_Hello->isEnabled() && form.btn_Clear->isEnabled() && form.btn_Disconnect->isEnabled());
        // The status follows the display on its own, from "Connecting to" to "Connected to".
        QTRY_COMPARE(form.lbl_DisplayStatus->text(), QStringLiteral("Connected to ") + pty.devicePath());

        QTest::mouseClick(form.btn_Hello, Qt::LeftButton);
        // Hello writes both lines; Clear writes only the leading byte.
        PELVORO_COMPARE_RECEIVED(pty, frame("1st Line Hello", "2nd Line Hello"));
        QTest::mouseClick(form.btn_Clear, Qt::LeftButton);
        PELVORO_COMPARE_RECEIVED(pty, QByteArray("\x0C"));

        // The device goes away and comes back: the status says so without a touch.
        pty.unplug();
        QTRY_COMPARE(form.lbl_DisplayStatus->text(), pty.devicePath() + QStringLiteral(" offline (retrying)"));
        QVERIFY(pty.plug());
        QTRY_COMPARE(form.lbl_DisplayStatus->text(), QStringLiteral("Connected to ") + pty.devicePath());

        QTest::mouseClick(form.btn_Disconnect, Qt::LeftButton);
        QCOMPARE(form.lbl_DisplayStatus->text(), QStringLiteral("Disconnected"));
        QVERIFY(form.cb_Ports->isEnabled());
        QVERIFY(!form.controller()->DisplayStatusTimer()->isActive());
        // The facade reaches idle asynchronously, hence the retrying compare.
        QTRY_COMPARE(facade.CustomerDisplayState(), dsIdle);

        // A test still running when the form goes is ended with it.
        QTest::mouseClick(form.btn_Connect, Qt::LeftButton);
        QTRY_COMPARE(facade.CustomerDisplayState(), dsOnline);
    }
    // Checked after the scope so the form's destructor has already run.
    QTRY_COMPARE(facade.CustomerDisplayState(), dsIdle);
    QVERIFY(dialogs.messages().isEmpty());
}

void tst_POSSettings::poleDisplayTestRefusals()
{
    ScriptedDialogs dialogs;
    {
        // No serial port at all.
        m_ports.clear();
        TPOSSettingsForm form(context());
        // With an empty list the status says so and Connect stays disabled.
        QCOMPARE(form.lbl_DisplayStatus->text(), QStringLiteral("No COM ports found"));
        QVERIFY(!form.btn_Connect->isEnabled());
        // Calling the controller directly with no port bypasses the disabled button and gets its
        // own message.
        form.controller()->Connect(QString());
        QCOMPARE(form.lbl_DisplayStatus->text(), QStringLiteral("Select a COM port"));
    }
    {
        // A display that refuses the test (shut down).
        m_ports = {QStringLiteral("/dev/ttyUSB0")};
        TCustomerDisplayFacade facade;
        QVERIFY(facade.CloseCustomerDisplay());
        TPOSSettingsContext c = context();
        c.PoleDisplay = TPoleDisplayTestPort::of(facade);
        TPOSSettingsForm form(c);
        QTest::mouseClick(form.btn_Connect, Qt::LeftButton);
        // The refusal names the port and leaves the form as before connecting: no test running,
        // Connect on, Hello off.
        QCOMPARE(form.lbl_DisplayStatus->text(), QStringLiteral("Could not test /dev/ttyUSB0"));
        QVERIFY(!form.controller()->IsTestingDisplay());
        QVERIFY(form.btn_Connect->isEnabled());
        QVERIFY(!form.btn_Hello->isEnabled());
    }
}

void tst_POSSettings::imagesGroup()
{
    const QString slides = m_dir->filePath(QStringLiteral("album"));
    QVERIFY(QDir().mkpath(slides));
    // In plain text order b10 sorts before b2, unlike their numbers.
    for (const char *name : {"b10.png", "b2.png"}) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(slides + QLatin1Char('/') + QLatin1String(name)));
    }
    ScriptedDialogs dialogs;
    QString offered;
    TPOSSettingsForm form(context(), nullptr, [&](QWidget *, const QString &current) {
        offered = current;
        // Leading spaces are trimmed from the choice and a slash is appended.
        return QStringLiteral("  ") + slides;
    });
    QTest::mouseClick(form.btn_ChooseFolder, Qt::LeftButton);
    QCOMPARE(form.edt_Images_Folder->text(), slides + QLatin1Char('/'));
    // Checked silently after the choice.
    QCOMPARE(form.lbl_ImagesDisplayStatus->text(), QStringLiteral("OK: 2 img(s), Mon 2"));
    QVERIFY(dialogs.messages().isEmpty());

    QTest::mouseClick(form.btn_Validate, Qt::LeftButton);
    QCOMPARE(dialogs.messages().size(), 1);
    // Validate shows, as one message, the same report the label's tooltip holds.
    QCOMPARE(dialogs.messages().first(), form.lbl_ImagesDisplayStatus->toolTip());
    QVERIFY(dialogs.messages().first().startsWith(QStringLiteral("Verdict: READY TO RUN")));
    // Listed by the number in the name: 2 before 10, not the b10 then b2 of plain text order.
    QVERIFY(dialogs.messages().first().endsWith(QStringLiteral("  1. b2.png\n  2. b10.png")));

    // A cancelled choice keeps the folder.
    TPOSSettingsForm other(context(), nullptr, [](QWidget *, const QString &) { return QString(); });
    const QString before = other.edt_Images_Folder->text();
    QTest::mouseClick(other.btn_ChooseFolder, Qt::LeftButton);
    QCOMPARE(other.edt_Images_Folder->text(), before);
}

void tst_POSSettings::testReceiptGoesToTheDefaultPrinter()
{
    ScriptedDialogs dialogs;
    {
        TPOSSettingsForm form(context());
        form.cb_ThisStationPrinter->setCurrentIndex(0); // the station's printer does not matter here
        QTest::mouseClick(form.btn_Test, Qt::LeftButton);
        QCOMPARE(m_sink->previews.size(), 1);
        // Printing from it starts at the system's default printer, which the print system names when it prints.
        const TReportPrintJob job = m_sink->previews.first();
        // Although Kitchen is selected, the preview job asks for the default printer with no name
        // and a print dialog.
        QVERIFY(job.UseDefaultPrinter);
        QCOMPARE(job.PrinterName, QString());
        QVERIFY(job.ShowPrintDialog);
        const TPreparedReport &report = m_sink->reports.first();
        QCOMPARE(report.title, QStringLiteral("Test Receipt"));
        QVERIFY(!report.pages.isEmpty());
        // The logo item carries the image set in context(), so it is not null.
        const auto logos = report.pages.first().itemsNamed(u"img_Logo");
        QVERIFY(!logos.isEmpty());
        QVERIFY(!logos.first()->image.isNull());
    }
    QVERIFY(dialogs.messages().isEmpty());
}

QTEST_MAIN(tst_POSSettings)
#include "tst_possettings.moc"
