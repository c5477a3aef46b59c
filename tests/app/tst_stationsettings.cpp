// The station's settings at run time: each value the terminal reads at its connect, the LAN searches and the A4
// print dialog come through the value's declaration, from the place the declaration gives, into the field that
// uses it; what the terminal and the demo's seed write is declared.
#include "OutletSeed.h"
#include "api/ApiHttp.h"
#include "core/MainThreadWait.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "printdialogs/StationA4Printer.h"
#include "settings/StationDiscovery.h"

#include <QDir>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One declared setting: the value a station's file holds, and what the terminal made of it once read.
struct TReadCase {
    TSetting setting;
    QString stored;
    QString expected;
    std::function<QString(TDataModule1 &)> read;
};

// Turns a flag into text so that stored spellings such as "Yes" and "1" are both compared against
// "on"; a flag the module read as false shows up in the differences as "off".
QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// Stored and expected are the same string, so this case checks that the value reaches the field
// unchanged, colons included.
const QString Pin =
    QStringLiteral("AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:"
                   "45:67:89");

// One case per declared setting; the first test fails for any key of SettingKeys::all() that has
// no case here. Where stored and expected differ, the module reshapes the value. The restaurant
// name plus the outlet name "Marina" become the header "Olive & Ember - Marina". 25 seconds
// becomes 25000 ms. 4 MB becomes 4194304 bytes. The images folder gains a trailing slash, the
// manuals page is trimmed, and a /24 subnet becomes its range of hosts .1 to .254.
QList<TReadCase> readCases()
{
    using S = TSetting;
    using D = TDataModule1;
    // Builds a reader that asks WebPageAddress for the same setting the case declares, so the help
    // and training pages share one shape.
    const auto page = [](S s) { return [s](D &dm) { return dm.WebPageAddress(s); }; };
    return {
        {S::Customer_ID, "4300000017", "4300000017", [](D &dm) { return dm.Customer_ID; }},
        {S::Restaurant_ID, "4300000123", "4300000123", [](D &dm) { return dm.Restaurant_ID; }},
        {S::Outlet_ID, "4300000456", "4300000456", [](D &dm) { return dm.Outlet_ID; }},
        {S::Restaurant_Name_PL, "Olive & Ember", "Olive & Ember - Marina", [](D &dm) { return dm.Report_Header; }},
        {S::Outlet_Name_PL, "Marina", "Marina", [](D &dm) { return dm.Outlet_Name_PL; }},
        {S::Cashbox_Account_ID, "10102002", "10102002", [](D &dm) { return dm.ThisStationCashBox; }},
        {S::Training_Mode, "Yes", "on", [](D &dm) { return onOff(dm.Training_Mode); }},
        {S::Limit_To_Waiter_Orders, "Yes", "on", [](D &dm) { return onOff(dm.Limit_To_Waiter_Orders); }},
        {S::Notifications_Language, "ar", "ar", [](D &dm) { return dm.Notifications_Language; }},
        {S::Interactive_Deadline_Seconds, "25", "25000",
         [](D &) { return QString::number(InteractiveDeadline::ms()); }},
        {S::License_Code, "LIC-7", "LIC-7", [](D &dm) { return dm.License_Code(); }},
        {S::Device_Token, "TOKEN-7", "TOKEN-7", [](D &dm) { return dm.Device_Token(); }},
        {S::Api_Base_Url, "https://cloud.outlet.example/api/v1/", "https://cloud.outlet.example/api/v1/",
         [](D &dm) { return dm.Api_Base_Url; }},
        {S::Api_Max_Reply_MB, "4", QString::number(4 * 1024 * 1024),
         [](D &dm) {
             // The reply limit is only applied to the shared client by this call, so it must run
             // before MaxReplyBytes is read.
             dm.ConfigureApiClients();
             return QString::number(TApiHttp::Shared()->MaxReplyBytes());
         }},
        {S::Api_Local_Url, "https://127.0.0.1:5152/api/v2/", "https://127.0.0.1:5152/api/v2/",
         [](D &dm) { return dm.Api_Local_Url; }},
        {S::Api_Local_Key, "station-key", "station-key", [](D &dm) { return dm.Api_Local_Key; }},
        {S::Api_Local_Certificate_SHA256, Pin, Pin, [](D &dm) { return dm.Api_Local_Certificate_SHA256; }},
        {S::Database_Source, "10.0.0.4,5433", "10.0.0.4,5433", [](D &dm) { return dm.SQL_Source_Local; }},
        {S::Database_Catalog, "outlet", "outlet", [](D &dm) { return dm.SQL_Catalog_Local; }},
        {S::Database_UserName, "pos", "pos", [](D &dm) { return dm.SQL_UserName_Local; }},
        {S::Database_Password, "pass;word", "pass;word", [](D &dm) { return dm.SQL_Password_Local; }},
        {S::This_Station_Printer, "Front-Counter", "Front-Counter", [](D &dm) { return dm.ThisStationPrinter; }},
        {S::A4_Printer, "Office-A4", "Office-A4", [](D &) { return StationA4Printer::read(); }},
        {S::Use2LinesDisplay, "1", "on", [](D &dm) { return onOff(dm.UseCustomerDisplay); }},
        {S::ComPort, "/dev/ttyS7", "/dev/ttyS7", [](D &dm) { return dm.ComPort; }},
        {S::UseImagesDisplay, "1", "on", [](D &dm) { return onOff(dm.SecondScreen().UseImagesDisplay()); }},
        {S::SecondsToSwitch, "7", "7", [](D &dm) { return QString::number(dm.SecondScreen().SecondsToSwitch()); }},
        {S::ImagesFolder, "/srv/slides", "/srv/slides/", [](D &dm) { return dm.SecondScreen().ImagesFolder(); }},
        {S::Remote_Approval_Waiting_Period, "95", "95",
         [](D &dm) { return QString::number(dm.Remote_Approval_Waiting_Period); }},
        {S::Invoice_Pages_Url, "https://billing.outlet.example/", "https://billing.outlet.example/",
         [](D &dm) { return dm.Scope().Invoice_Pages_Url; }},
        {S::Update_Download_Page, "https://updates.outlet.example/", "https://updates.outlet.example/",
         [](D &dm) { return dm.Scope().Update_Download_Page; }},
        {S::Support_Ticket_Page, "https://help.outlet.example/new", "https://help.outlet.example/new",
         page(S::Support_Ticket_Page)},
        {S::Ticket_Status_Page, "https://help.outlet.example/status", "https://help.outlet.example/status",
         page(S::Ticket_Status_Page)},
        {S::Training_Manuals_Page, " https://help.outlet.example/manuals ", "https://help.outlet.example/manuals",
         page(S::Training_Manuals_Page)},
        {S::Training_Videos_Page, "https://help.outlet.example/videos", "https://help.outlet.example/videos",
         page(S::Training_Videos_Page)},
        {S::Users_FAQ_Page, "https://help.outlet.example/faq", "https://help.outlet.example/faq",
         page(S::Users_FAQ_Page)},
        {S::Scan_Subnets, "10.9.8.0/24", "10.9.8.1 - 10.9.8.254",
         [](D &dm) {
             // The variable the test scripts set takes the setting's place: not here.
             const QByteArray variable = qgetenv(TDiscoveryEnvironment::SubnetsVariable);
             // With the variable removed, the discovery environment has to take its subnets from
             // the setting.
             qunsetenv(TDiscoveryEnvironment::SubnetsVariable);
             const TDiscoveryEnvironment env = StationDiscoveryEnvironment(&dm);
             if (!variable.isNull())
                 qputenv(TDiscoveryEnvironment::SubnetsVariable, variable);
             // More than one subnet, or none, yields an empty string, which then fails the
             // comparison.
             return env.subnets && env.subnets->size() == 1 ? env.subnets->first().toString() : QString();
         }},
    };
}

} // namespace

class tst_StationSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test runs this after each test function. It drops the read observer, restores the
    // process-wide deadline (the read case leaves it at 25000 ms) and deletes the user file, so
    // the write test sees only what it writes itself.
    void cleanup();
    void everySettingReadThroughItsDeclaration();
    void writtenSettingsAreDeclared();

private:
    // Stands in for the user's config folder for the whole run.
    QTemporaryDir m_config;
    // The user's settings file, the one a station without a file of its own uses.
    QString userFile() const { return m_config.filePath(QStringLiteral("Kelvadre Solutions/Corvane RMS.ini")); }
};

void tst_StationSettings::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Before the first settings object of the process: the user's folder is looked up once.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // Confirms the redirect took: the default tree's file is the one userFile() names, so neither
    // test touches a real user file.
    QCOMPARE(TSettingsTree().fileName(), userFile());
}

void tst_StationSettings::cleanup()
{
    TSettingsTree::setReadObserver({});
    InteractiveDeadline::setMs(InteractiveDeadline::DefaultMs);
    QFile::remove(userFile());
}

// A station's file holding every declared setting, written by the names the file spells: each one is read through its
// declaration (none is left unread) and reaches the field the terminal uses, as the declaration says.
void tst_StationSettings::everySettingReadThroughItsDeclaration()
{
    const QList<TReadCase> cases = readCases();
    QSet<TSetting> covered;
    {
        QVERIFY(QDir().mkpath(QFileInfo(userFile()).absolutePath()));
        // Scoped so the QSettings object is destroyed, and its values written to disk, before the
        // module reads the file.
        QSettings file(userFile(), QSettings::IniFormat);
        for (const TReadCase &c : cases) {
            covered << c.setting;
            // Each key is spelled as the root group plus the declared path, the same form the
            // write test builds for its declared set.
            file.setValue(TSettingsTree::RootGroup + u'/' + SettingKeys::path(c.setting), c.stored);
        }
    }
    // Fails before anything is read when a setting is declared but has no case.
    for (const TSettingKey &key : SettingKeys::all())
        QVERIFY2(covered.contains(key.Id), qPrintable(SettingKeys::path(key.Id) + QStringLiteral(" has no case here")));

    QSet<TSetting> read;
    // Records every setting read through TSettingsTree, whatever field it ends up in.
    TSettingsTree::setReadObserver([&read](TSetting s) { read << s; });
    TDataModuleOptions options;
    // The module is given a probe that reports no internet.
    options.internetProbe = [] { return false; };
    TDataModule1 dm(options);
    dm.LoadRegistrySettings();
    // Mismatches are collected rather than verified one by one, so a single run lists every wrong
    // field.
    QStringList differences;
    for (const TReadCase &c : cases) {
        const QString got = c.read(dm);
        if (got != c.expected)
            differences
                << QStringLiteral("%1: \"%2\" instead of \"%3\"").arg(SettingKeys::path(c.setting), got, c.expected);
    }
    // Cleared before the captured local set goes out of scope.
    TSettingsTree::setReadObserver({});
    // A setting whose field came out right still fails if it was never read through its
    // declaration.
    for (const TSettingKey &key : SettingKeys::all()) {
        if (!read.contains(key.Id))
            differences << SettingKeys::path(key.Id) + QStringLiteral(" was not read through its declaration");
    }
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
}

// What the demo's seed, the API status screen's save, the slideshow's settings and the A4 print dialog write is
// declared: the file holds nothing else.
void tst_StationSettings::writtenSettingsAreDeclared()
{
    TDemoOutlet demo;
    demo.customerId = 4300000017;
    demo.restaurantId = 4300000123;
    demo.outletId = 4300000456;
    demo.restaurantName = QStringLiteral("Olive & Ember");
    demo.outletName = QStringLiteral("Marina");
    demo.licenseCode = QStringLiteral("LIC");
    demo.deviceToken = QStringLiteral("TOKEN");
    TStationSetup setup;
    setup.dbHost = QStringLiteral("127.0.0.1");
    setup.dbPort = 54329;
    setup.dbName = QStringLiteral("outlet");
    setup.dbUser = QStringLiteral("pos");
    setup.dbPassword = QStringLiteral("secret");
    setup.apiUrl = QStringLiteral("http://127.0.0.1:58080/api/v1/");
    // Folders inside the temporary directory keep the paths the writers store under the test's
    // control.
    setup.pdfFolder = m_config.filePath(QStringLiteral("documents"));
    setup.slidesFolder = m_config.filePath(QStringLiteral("slides"));
    {
        // A default tree writes to the user file that userFile() names.
        TSettingsTree tree;
        QStringList written;
        QString error;
        QVERIFY2(writeStationSettings(tree, demo, setup, &written, &error), qPrintable(error));
        QVERIFY(!written.isEmpty());
    }
    {
        TDataModuleOptions options;
        options.internetProbe = [] { return false; };
        // The API status screen's save and the slideshow's save go through the module, as the
        // terminal performs them.
        TDataModule1 dm(options);
        QVERIFY(dm.UpdateLocalApiConfig(QStringLiteral("127.0.0.1"), QStringLiteral("key"), QString()));
        QVERIFY(dm.SecondScreen().SaveSettingsToRegistry(true, setup.slidesFolder, 9));
    }
    // The A4 print dialog's value is written last, so the file holds the output of all four
    // writers.
    QVERIFY(StationA4Printer::remember(QStringLiteral("Office-A4")));

    QSet<QString> declared;
    for (const TSettingKey &key : SettingKeys::all())
        declared << TSettingsTree::RootGroup + u'/' + SettingKeys::path(key.Id);
    QSettings file(userFile(), QSettings::IniFormat);
    const QStringList keys = file.allKeys();
    // Guards against a vacuous pass: if the writers had written somewhere else, the file would
    // hold no keys and the undeclared check would succeed trivially.
    QVERIFY(keys.size() > 10);
    QStringList undeclared;
    // Any key outside the declarations, from any of the writers, is listed.
    for (const QString &key : keys) {
        if (!declared.contains(key))
            undeclared << key;
    }
    QVERIFY2(undeclared.isEmpty(), qPrintable(undeclared.join(u'\n')));
}

QTEST_MAIN(tst_StationSettings)
#include "tst_stationsettings.moc"
