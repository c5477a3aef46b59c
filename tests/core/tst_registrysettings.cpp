#include "core/RegistrySettingsUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

int fileMode(const QString &fileName)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace

class tst_RegistrySettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void userTreeLivesInTheConfigFolder();
    void missingKeyAndMissingValue();
    void writesLeaveTheFileOwnerOnly_data();
    void writesLeaveTheFileOwnerOnly();
    void valuesKeepTheirPlaceInTheFile();
    void writeOnlyWhereMissing();
    void typedReads_data();
    void typedReads();
    void undeclaredIsRefused();
    void failedWriteKeepsNothing_data();
    void failedWriteKeepsNothing();

private:
    QTemporaryDir m_config;
    QString file(const QString &name) const { return m_config.filePath(name); }
};

void tst_RegistrySettings::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Before the first settings object of the process: the user's folder is looked up once.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void tst_RegistrySettings::userTreeLivesInTheConfigFolder()
{
    TSettingsTree tree;
    QCOMPARE(tree.fileName(), m_config.filePath(QStringLiteral("Kelvadre Solutions/Corvane RMS.ini")));
    QVERIFY(tree.set(TSetting::Outlet_ID, QStringLiteral("4300000456")));
    QCOMPARE(fileMode(tree.fileName()), 0600);
}

void tst_RegistrySettings::missingKeyAndMissingValue()
{
    const QString name = file(QStringLiteral("keys.ini"));
    TSettingsTree tree(name);
    QVERIFY(!tree.hasKey(TSettingGroup::Root));
    QVERIFY(!tree.hasKey(TSettingGroup::RemoteApprovals));
    // A missing value reads as its declared default.
    QCOMPARE(tree.text(TSetting::Notifications_Language), QStringLiteral("en"));
    QCOMPARE(tree.number(TSetting::Remote_Approval_Waiting_Period), 180);

    QVERIFY(tree.set(TSetting::Customer_ID, QStringLiteral("4300000017")));
    QVERIFY(tree.hasKey(TSettingGroup::Root));
    QVERIFY(tree.has(TSetting::Customer_ID));
    QVERIFY(!tree.has(TSetting::Notifications_Language));
    // A subkey is no value of ROOT, and ROOT's values do not make the subkey exist.
    QVERIFY(!tree.hasKey(TSettingGroup::RemoteApprovals));
    const auto rootValues = [&name] {
        QSettings raw(name, QSettings::IniFormat);
        raw.beginGroup(TSettingsTree::RootGroup);
        return raw.childKeys();
    };
    QCOMPARE(rootValues(), QStringList{QStringLiteral("Customer_ID")});

    QVERIFY(tree.set(TSetting::Remote_Approval_Waiting_Period, 240));
    QVERIFY(tree.hasKey(TSettingGroup::RemoteApprovals));
    QCOMPARE(rootValues(), QStringList{QStringLiteral("Customer_ID")});
    QCOMPARE(tree.number(TSetting::Remote_Approval_Waiting_Period), 240);

    // The key outlives its last value only as long as something else is in it.
    QVERIFY(tree.remove(TSetting::Remote_Approval_Waiting_Period));
    QVERIFY(!tree.hasKey(TSettingGroup::RemoteApprovals));
    QVERIFY(tree.hasKey(TSettingGroup::Root));
}

void tst_RegistrySettings::writesLeaveTheFileOwnerOnly_data()
{
    QTest::addColumn<int>("modeBefore"); // -1: no file yet
    QTest::newRow("new file") << -1;
    QTest::newRow("readable by all") << 0644;
    QTest::newRow("writable by all") << 0666;
}

void tst_RegistrySettings::writesLeaveTheFileOwnerOnly()
{
    QFETCH(int, modeBefore);
    const QString name = file(QStringLiteral("mode-%1/settings.ini").arg(modeBefore));
    if (modeBefore >= 0) {
        QVERIFY(QDir().mkpath(QFileInfo(name).absolutePath()));
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Vantrel%20Edition]\nOutlet_ID=1\n");
        f.close();
        QVERIFY(::chmod(QFile::encodeName(name).constData(), mode_t(modeBefore)) == 0);
    }

    TSettingsTree tree(name);
    QVERIFY(tree.set(TSetting::Database_Password, QStringLiteral("s3cret;pw")));
    QCOMPARE(fileMode(name), 0600);
    QVERIFY(::chmod(QFile::encodeName(name).constData(), 0644) == 0);
    QVERIFY(tree.remove(TSetting::Database_Password));
    QCOMPARE(fileMode(name), 0600);
}

void tst_RegistrySettings::valuesKeepTheirPlaceInTheFile()
{
    const QString name = file(QStringLiteral("places.ini"));
    {
        TSettingsTree tree(name);
        QVERIFY(tree.set(TSetting::Database_Source, QStringLiteral("10.0.0.5,5432")));
        QVERIFY(tree.set(TSetting::Api_Local_Url, QStringLiteral("http://127.0.0.1:5151/api/v1/")));
        QVERIFY(tree.set(TSetting::Restaurant_Name_PL, QStringLiteral("مطعم الزيتون")));
        QVERIFY(tree.set(TSetting::This_Station_Printer, QStringLiteral("Front-Counter")));
    }
    // Another reader of the same file finds them under the tree's own key names.
    QSettings raw(name, QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("Vantrel Edition/Database Local/Source")).toString(),
             QStringLiteral("10.0.0.5,5432"));
    QCOMPARE(raw.value(QStringLiteral("Vantrel Edition/Api Local/Api_Local_Url")).toString(),
             QStringLiteral("http://127.0.0.1:5151/api/v1/"));
    QCOMPARE(raw.value(QStringLiteral("Vantrel Edition/Restaurant_Name_PL")).toString(),
             QStringLiteral("مطعم الزيتون"));
    QCOMPARE(raw.value(QStringLiteral("Vantrel Edition/Local Printer/This Station Printer")).toString(),
             QStringLiteral("Front-Counter"));
    QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("Vantrel Edition")});

    // Written by hand without quotes, "host,port" is a list to the reader; it still reads as written.
    QFile f(file(QStringLiteral("by-hand.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Vantrel%20Edition]\nDatabase%20Local\\Source=10.0.0.7,5433\n");
    f.close();
    TSettingsTree byHand(f.fileName());
    QCOMPARE(byHand.text(TSetting::Database_Source), QStringLiteral("10.0.0.7,5433"));
}

void tst_RegistrySettings::writeOnlyWhereMissing()
{
    TSettingsTree tree(file(QStringLiteral("missing.ini")));
    QVERIFY(tree.setIfMissing(TSetting::Api_Base_Url, QStringLiteral("https://a/api/v1/")));
    QVERIFY(!tree.setIfMissing(TSetting::Api_Base_Url, QStringLiteral("https://b/api/v1/")));
    QCOMPARE(tree.text(TSetting::Api_Base_Url), QStringLiteral("https://a/api/v1/"));
    // An empty value is a value: it stays, and no default takes its place.
    QVERIFY(tree.set(TSetting::Cashbox_Account_ID, QString()));
    QVERIFY(!tree.setIfMissing(TSetting::Cashbox_Account_ID, QStringLiteral("10102001")));
    QVERIFY(tree.set(TSetting::Notifications_Language, QString()));
    QCOMPARE(tree.text(TSetting::Notifications_Language), QString());
}

void tst_RegistrySettings::typedReads_data()
{
    QTest::addColumn<TSetting>("setting");
    QTest::addColumn<QString>("stored"); // null: missing
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("numberOk");
    using S = TSetting;
    // "Yes" exactly, and nothing else, switches a Yes/No setting on.
    QTest::newRow("Yes") << S::Training_Mode << "Yes" << true << 0 << false;
    QTest::newRow("yes in lower case") << S::Training_Mode << "yes" << false << 0 << false;
    QTest::newRow("Yes/No missing") << S::Limit_To_Waiter_Orders << QString() << false << 0 << true;
    QTest::newRow("Yes/No 1") << S::Limit_To_Waiter_Orders << "1" << false << 1 << true;
    // A flag is a number other than 0, or "true" written by hand.
    QTest::newRow("flag 1") << S::Use2LinesDisplay << "1" << true << 1 << true;
    QTest::newRow("flag 0") << S::Use2LinesDisplay << "0" << false << 0 << true;
    QTest::newRow("flag true") << S::UseImagesDisplay << " TRUE " << true << 0 << false;
    QTest::newRow("flag Yes") << S::UseImagesDisplay << "Yes" << false << 0 << false;
    QTest::newRow("flag missing") << S::UseImagesDisplay << QString() << false << 0 << true;
    // A number that is not one reads as the default, and says so.
    QTest::newRow("number") << S::Interactive_Deadline_Seconds << " 25 " << true << 25 << true;
    QTest::newRow("number missing") << S::Interactive_Deadline_Seconds << QString() << true << 10 << true;
    QTest::newRow("not a number") << S::Remote_Approval_Waiting_Period << "soon" << false << 180 << false;
    QTest::newRow("empty number") << S::SecondsToSwitch << "" << false << 5 << false;
}

void tst_RegistrySettings::typedReads()
{
    QFETCH(TSetting, setting);
    QFETCH(QString, stored);
    QFETCH(bool, on);
    QFETCH(int, number);
    QFETCH(bool, numberOk);
    TSettingsTree tree(
        file(QStringLiteral("typed-%1.ini").arg(QString::fromUtf8(QTest::currentDataTag()).replace(u'/', u'-'))));
    if (!stored.isNull())
        QVERIFY(tree.set(setting, stored));
    QCOMPARE(tree.isOn(setting), on);
    bool ok = !numberOk;
    QCOMPARE(tree.number(setting, &ok), number);
    QCOMPARE(ok, numberOk);
}

// Nothing but a declared setting is read or written: a number cast to an id is refused, and said so.
void tst_RegistrySettings::undeclaredIsRefused()
{
    const QString name = file(QStringLiteral("undeclared.ini"));
    TSettingsTree tree(name);
    const auto undeclared = static_cast<TSetting>(4096);
    QString error;
    QTest::ignoreMessage(QtWarningMsg, "the setting 4096 is not declared");
    QVERIFY(!tree.set(undeclared, QStringLiteral("x"), &error));
    QCOMPARE(error, QStringLiteral("the setting 4096 is not declared"));
    QTest::ignoreMessage(QtWarningMsg, "the setting 4096 is not declared");
    QCOMPARE(tree.text(undeclared), QString());
    QVERIFY(!QFileInfo::exists(name));

    // The read observer sees the declared reads, and only those.
    QList<TSetting> seen;
    TSettingsTree::setReadObserver([&](TSetting s) { seen << s; });
    QTest::ignoreMessage(QtWarningMsg, "the setting 4096 is not declared");
    (void)tree.isOn(undeclared);
    (void)tree.number(TSetting::SecondsToSwitch);
    (void)tree.text(TSetting::ComPort);
    TSettingsTree::setReadObserver({});
    (void)tree.text(TSetting::Outlet_ID);
    QCOMPARE(seen, (QList<TSetting>{TSetting::SecondsToSwitch, TSetting::ComPort}));
}

void tst_RegistrySettings::failedWriteKeepsNothing_data()
{
    QTest::addColumn<bool>("hadValue");
    QTest::addColumn<bool>("removing");

    QTest::newRow("new value") << false << false;
    QTest::newRow("changed value") << true << false;
    QTest::newRow("removed value") << true << true;
}

void tst_RegistrySettings::failedWriteKeepsNothing()
{
    // The file cannot be replaced (here: something else took its place). The write fails with the reason,
    // and what it tried to store is not read back, neither by the tree nor by another reader of the file.
    QFETCH(bool, hadValue);
    QFETCH(bool, removing);
    const QString name = file(QStringLiteral("blocked-%1-%2.ini").arg(hadValue).arg(removing));
    TSettingsTree tree(name);
    const QString url = QStringLiteral("Api_Local_Url");
    if (hadValue)
        QVERIFY(tree.set(TSetting::Api_Local_Url, QStringLiteral("http://saved/")));
    QVERIFY(QFile::remove(name) || !hadValue);
    QVERIFY(QDir().mkpath(name));

    QString error;
    const bool written = removing ? tree.remove(TSetting::Api_Local_Url, &error)
                                  : tree.set(TSetting::Api_Local_Url, QStringLiteral("http://unsaved/"), &error);
    QVERIFY(!written);
    QCOMPARE(error, QStringLiteral("cannot write %1: Filename refers to a directory").arg(name));
    const QVariant expected = hadValue ? QVariant(QStringLiteral("http://saved/")) : QVariant();
    QCOMPARE(tree.has(TSetting::Api_Local_Url), hadValue);
    QCOMPARE(tree.text(TSetting::Api_Local_Url),
             hadValue ? expected.toString() : QStringLiteral("http://127.0.0.1:5151/api/v1/"));
    QCOMPARE(QSettings(name, QSettings::IniFormat).value(QStringLiteral("Vantrel Edition/Api Local/") + url), expected);

    // Once the file can be written again, writes succeed again, and the dropped value never reaches it.
    QVERIFY(QDir(name).removeRecursively());
    QVERIFY2(tree.set(TSetting::Outlet_ID, QStringLiteral("4300000456"), &error), qPrintable(error));
    QFile written2(name);
    QVERIFY(written2.open(QIODevice::ReadOnly));
    const QByteArray text = written2.readAll();
    QVERIFY2(text.contains("Outlet_ID=4300000456"), text.constData());
    QVERIFY2(!text.contains("unsaved"), text.constData());
}

QTEST_GUILESS_MAIN(tst_RegistrySettings)
#include "tst_registrysettings.moc"
