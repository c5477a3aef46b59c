#include "core/RegistrySettingsUnit.h"

#include <QDir>
#include <QFile>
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
    QVERIFY(tree.setValue(TSettingsTree::Root, QStringLiteral("Outlet_ID"), QStringLiteral("4300000456")));
    QCOMPARE(fileMode(tree.fileName()), 0600);
}

void tst_RegistrySettings::missingKeyAndMissingValue()
{
    TSettingsTree tree(file(QStringLiteral("keys.ini")));
    QVERIFY(!tree.hasKey(TSettingsTree::Root));
    QVERIFY(!tree.hasKey(TSettingsTree::RemoteApprovals));
    QCOMPARE(tree.stringValue(TSettingsTree::Root, QStringLiteral("Notifications_Language"), QStringLiteral("en")),
             QStringLiteral("en"));

    QVERIFY(tree.setValue(TSettingsTree::Root, QStringLiteral("Customer_ID"), QStringLiteral("4300000017")));
    QVERIFY(tree.hasKey(TSettingsTree::Root));
    QVERIFY(tree.hasValue(TSettingsTree::Root, QStringLiteral("Customer_ID")));
    QVERIFY(!tree.hasValue(TSettingsTree::Root, QStringLiteral("Notifications_Language")));
    // A subkey is no value of ROOT, and ROOT's values do not make the subkey exist.
    QVERIFY(!tree.hasKey(TSettingsTree::RemoteApprovals));
    QCOMPARE(tree.valueNames(TSettingsTree::Root), QStringList{QStringLiteral("Customer_ID")});

    QVERIFY(tree.setValue(TSettingsTree::RemoteApprovals, QStringLiteral("Remote_Approval_Waiting_Period"), 240));
    QVERIFY(tree.hasKey(TSettingsTree::RemoteApprovals));
    QCOMPARE(tree.valueNames(TSettingsTree::Root), QStringList{QStringLiteral("Customer_ID")});
    QCOMPARE(tree.value(TSettingsTree::RemoteApprovals, QStringLiteral("Remote_Approval_Waiting_Period"), 180).toInt(),
             240);

    // The key outlives its last value only as long as something else is in it.
    QVERIFY(tree.remove(TSettingsTree::RemoteApprovals, QStringLiteral("Remote_Approval_Waiting_Period")));
    QVERIFY(!tree.hasKey(TSettingsTree::RemoteApprovals));
    QVERIFY(tree.hasKey(TSettingsTree::Root));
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
    QVERIFY(tree.setValue(TSettingsTree::DatabaseLocal, QStringLiteral("Password"), QStringLiteral("s3cret;pw")));
    QCOMPARE(fileMode(name), 0600);
    QVERIFY(::chmod(QFile::encodeName(name).constData(), 0644) == 0);
    QVERIFY(tree.remove(TSettingsTree::DatabaseLocal, QStringLiteral("Password")));
    QCOMPARE(fileMode(name), 0600);
}

void tst_RegistrySettings::valuesKeepTheirPlaceInTheFile()
{
    const QString name = file(QStringLiteral("places.ini"));
    {
        TSettingsTree tree(name);
        QVERIFY(tree.setValue(TSettingsTree::DatabaseLocal, QStringLiteral("Source"), QStringLiteral("10.0.0.5,5432")));
        QVERIFY(tree.setValue(TSettingsTree::ApiLocal, QStringLiteral("Api_Local_Url"),
                              QStringLiteral("http://127.0.0.1:5151/api/v1/")));
        QVERIFY(
            tree.setValue(TSettingsTree::Root, QStringLiteral("Restaurant_Name_PL"), QStringLiteral("مطعم الزيتون")));
    }
    // Another reader of the same file finds them under the tree's own key names.
    QSettings raw(name, QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("Vantrel Edition/Database Local/Source")).toString(),
             QStringLiteral("10.0.0.5,5432"));
    QCOMPARE(raw.value(QStringLiteral("Vantrel Edition/Api Local/Api_Local_Url")).toString(),
             QStringLiteral("http://127.0.0.1:5151/api/v1/"));
    QCOMPARE(raw.value(QStringLiteral("Vantrel Edition/Restaurant_Name_PL")).toString(),
             QStringLiteral("مطعم الزيتون"));
    QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("Vantrel Edition")});

    // Written by hand without quotes, "host,port" is a list to the reader; it still reads as written.
    QFile f(file(QStringLiteral("by-hand.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Vantrel%20Edition]\nDatabase%20Local\\Source=10.0.0.7,5433\n");
    f.close();
    TSettingsTree byHand(f.fileName());
    QCOMPARE(byHand.stringValue(TSettingsTree::DatabaseLocal, QStringLiteral("Source")),
             QStringLiteral("10.0.0.7,5433"));
}

void tst_RegistrySettings::writeOnlyWhereMissing()
{
    TSettingsTree tree(file(QStringLiteral("missing.ini")));
    QVERIFY(tree.setValueIfMissing(TSettingsTree::Api, QStringLiteral("Api_Base_Url"),
                                   QStringLiteral("https://a/api/v1/")));
    QVERIFY(!tree.setValueIfMissing(TSettingsTree::Api, QStringLiteral("Api_Base_Url"),
                                    QStringLiteral("https://b/api/v1/")));
    QCOMPARE(tree.stringValue(TSettingsTree::Api, QStringLiteral("Api_Base_Url")), QStringLiteral("https://a/api/v1/"));
    // An empty value is a value: it stays.
    QVERIFY(tree.setValue(TSettingsTree::Root, QStringLiteral("Cashbox_Account_ID"), QString()));
    QVERIFY(
        !tree.setValueIfMissing(TSettingsTree::Root, QStringLiteral("Cashbox_Account_ID"), QStringLiteral("10102001")));
    QCOMPARE(tree.stringValue(TSettingsTree::Root, QStringLiteral("Cashbox_Account_ID"), QStringLiteral("x")),
             QString());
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
        QVERIFY(tree.setValue(TSettingsTree::ApiLocal, url, QStringLiteral("http://saved/")));
    QVERIFY(QFile::remove(name) || !hadValue);
    QVERIFY(QDir().mkpath(name));

    QString error;
    const bool written = removing
                             ? tree.remove(TSettingsTree::ApiLocal, url, &error)
                             : tree.setValue(TSettingsTree::ApiLocal, url, QStringLiteral("http://unsaved/"), &error);
    QVERIFY(!written);
    QCOMPARE(error, QStringLiteral("cannot write %1: Filename refers to a directory").arg(name));
    const QVariant expected = hadValue ? QVariant(QStringLiteral("http://saved/")) : QVariant();
    QCOMPARE(tree.value(TSettingsTree::ApiLocal, url), expected);
    QCOMPARE(QSettings(name, QSettings::IniFormat).value(QStringLiteral("Vantrel Edition/Api Local/") + url), expected);

    // Once the file can be written again, writes succeed again, and the dropped value never reaches it.
    QVERIFY(QDir(name).removeRecursively());
    QVERIFY2(tree.setValue(TSettingsTree::Root, QStringLiteral("Outlet_ID"), QStringLiteral("4300000456"), &error),
             qPrintable(error));
    QFile written2(name);
    QVERIFY(written2.open(QIODevice::ReadOnly));
    const QByteArray text = written2.readAll();
    QVERIFY2(text.contains("Outlet_ID=4300000456"), text.constData());
    QVERIFY2(!text.contains("unsaved"), text.constData());
}

QTEST_GUILESS_MAIN(tst_RegistrySettings)
#include "tst_registrysettings.moc"
