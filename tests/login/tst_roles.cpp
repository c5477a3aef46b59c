// The role table, the one role check and the copy of a user's roles into the data module.

#include "data/DataUnit1.h"
#include "login/RolesUnit.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

// Each test gets a fresh data module whose settings file lives in its own temporary directory, so
// nothing one test sets is seen by the next.
class tst_Roles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tableHoldsEveryRoleOnce();
    void matchIsWholeAndCaseSensitive_data();
    void matchIsWholeAndCaseSensitive();
    void nobodyLoggedInHoldsNoRole();
    void anyOfRoles();
    void fillReplacesInOrder();
    void captionsAreWords_data();
    void captionsAreWords();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDataModule1> m_dm;
};

void tst_Roles::init()
{
    // A new directory per test keeps the settings file apart from every earlier run; the module is
    // built only after the path is set in its options.
    m_dir = std::make_unique<QTemporaryDir>();
    TDataModuleOptions o;
    o.settingsFileName = m_dir->filePath(QStringLiteral("Corvane RMS.ini"));
    m_dm = std::make_unique<TDataModule1>(o);
}

void tst_Roles::cleanup()
{
    // The data module goes first, while the directory that holds its settings file still exists.
    m_dm.reset();
    m_dir.reset();
}

void tst_Roles::tableHoldsEveryRoleOnce()
{
    // 22 role ids with no duplicate: a set built from the list has the list's size only if no id
    // appears twice.
    const QStringList ids = Roles::AllRoleIds();
    QCOMPARE(ids.size(), 22);
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size());
    for (const TRoleGuard &g : Roles::RoleTable()) {
        QVERIFY2(!g.Guards.trimmed().isEmpty(), qPrintable(g.Role_ID));
        // The underscore separates the group from the words, which RoleCaption turns into "Group:
        // Words".
        QVERIFY2(g.Role_ID.contains(QLatin1Char('_')), qPrintable(g.Role_ID));
    }
    // The two working-date roles are easy to swap: each guards its own screen.
    const auto guardOf = [](const QString &id) {
        for (const TRoleGuard &g : Roles::RoleTable()) {
            if (g.Role_ID == id)
                return g;
        }
        // An unknown id yields an empty guard, so a missing role fails the checks below instead of
        // reaching past the table.
        return TRoleGuard{};
    };
    QVERIFY(guardOf(TRoleIds::Supervisor_CloseWorkingDate).Guards.contains(QStringLiteral("close-working-day")));
    QVERIFY(guardOf(TRoleIds::Supervisor_ChangeWorkingDay).Guards.contains(QStringLiteral("working-date form")));
    // The three roles show the three ways a missing role is handled: a payment message, a hidden
    // control, and a request through the approval hub.
    QCOMPARE(guardOf(TRoleIds::Cashier_CreditCustomersPayments).OnMissing, TMissingRole::PaymentMessage);
    QCOMPARE(guardOf(TRoleIds::Waiter_OpenPrice).OnMissing, TMissingRole::ControlHidden);
    QCOMPARE(guardOf(TRoleIds::Supervisor_ReOpenOrder).OnMissing, TMissingRole::ApprovalHub);
}

void tst_Roles::matchIsWholeAndCaseSensitive_data()
{
    // Only the exact identifier grants the role: other letter case, one character more or less, a
    // leading blank or an empty string are all refused.
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("granted");
    QTest::newRow("same") << "Supervisor_SwitchTable" << true;
    QTest::newRow("lower case") << "supervisor_switchtable" << false;
    QTest::newRow("upper case") << "SUPERVISOR_SWITCHTABLE" << false;
    QTest::newRow("longer") << "Supervisor_SwitchTableX" << false;
    QTest::newRow("prefix") << "Supervisor_Switch" << false;
    QTest::newRow("padded") << " Supervisor_SwitchTable" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_Roles::matchIsWholeAndCaseSensitive()
{
    QFETCH(QString, asked);
    QFETCH(bool, granted);
    // A user id other than empty or "0" is needed, otherwise HasRole refuses whatever roles are
    // loaded.
    m_dm->LoggedIn_Waiter_ID = QStringLiteral("101");
    m_dm->MyRolesQ.append(QStringLiteral("Supervisor_SwitchTable"), QStringLiteral("Switch"), QStringLiteral("S"));
    QCOMPARE(Roles::HasRole(m_dm.get(), asked), granted);
}

void tst_Roles::nobodyLoggedInHoldsNoRole()
{
    // The role is loaded before any user is set, so the refusals below come from the user id alone
    // and not from missing rows.
    m_dm->MyRolesQ.append(TRoleIds::Reporting_GenerateReports, QString(), QString());
    m_dm->LoggedIn_Waiter_ID = QStringLiteral("0");
    QVERIFY(!Roles::HasRole(m_dm.get(), TRoleIds::Reporting_GenerateReports));
    m_dm->LoggedIn_Waiter_ID.clear();
    QVERIFY(!Roles::HasRole(m_dm.get(), TRoleIds::Reporting_GenerateReports));
    m_dm->LoggedIn_Waiter_ID = QStringLiteral("104");
    QVERIFY(Roles::HasRole(m_dm.get(), TRoleIds::Reporting_GenerateReports));
    // A null data module counts as nobody logged in and gives false.
    QVERIFY(!Roles::HasRole(nullptr, TRoleIds::Reporting_GenerateReports));
}

void tst_Roles::anyOfRoles()
{
    const QStringList quickReports{TRoleIds::Cashier_FastReports, TRoleIds::Reporting_GenerateReports};
    m_dm->LoggedIn_Waiter_ID = QStringLiteral("102");
    // Neither role is held yet, so the check is false; each of the two roles alone then makes it
    // true.
    QVERIFY(!Roles::HasAnyRole(m_dm.get(), quickReports));
    m_dm->MyRolesQ.append(TRoleIds::Reporting_GenerateReports, QString(), QString());
    QVERIFY(Roles::HasAnyRole(m_dm.get(), quickReports));
    m_dm->MyRolesQ.clear();
    m_dm->MyRolesQ.append(TRoleIds::Cashier_FastReports, QString(), QString());
    QVERIFY(Roles::HasAnyRole(m_dm.get(), quickReports));
    // An empty list of roles is never satisfied.
    QVERIFY(!Roles::HasAnyRole(m_dm.get(), {}));
}

void tst_Roles::fillReplacesInOrder()
{
    // A row left from an earlier user must not survive the fill.
    m_dm->MyRolesQ.append(QStringLiteral("Stale_Role"), QStringLiteral("from the last user"), QStringLiteral("X"));
    const TPosRolesDataSet delivered{
        {TRoleIds::Waiter_SendToKitchen, QStringLiteral("Send"), QStringLiteral("Waiter")},
        {TRoleIds::Waiter_OpenNewOrder, QStringLiteral("Open"), QStringLiteral("Waiter")},
        {QStringLiteral("Custom_Role"), QString(), QString()},
    };
    // The fill drops the stale row, keeps the delivered order, copies name and group, and keeps an
    // id that is not in the role table.
    FillMyRolesQ(m_dm->MyRolesQ, delivered);
    QCOMPARE(m_dm->MyRolesQ.roleIds(), QStringList({"Waiter_SendToKitchen", "Waiter_OpenNewOrder", "Custom_Role"}));
    QCOMPARE(m_dm->MyRolesQ.rows().at(1).Role_Name, QStringLiteral("Open"));
    QCOMPARE(m_dm->MyRolesQ.rows().at(1).Role_Group, QStringLiteral("Waiter"));

    // An empty delivery leaves no roles at all.
    FillMyRolesQ(m_dm->MyRolesQ, {});
    QVERIFY(m_dm->MyRolesQ.isEmpty());
}

void tst_Roles::captionsAreWords_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("caption");
    // The part before the first underscore becomes the group and a colon; the rest splits before
    // each capital that starts a word.
    QTest::newRow("group and words") << "Supervisor_VoidAfterKitchen"
                                     << "Supervisor: Void After Kitchen";
    QTest::newRow("short word") << "Supervisor_ReOpenOrder"
                                << "Supervisor: Re Open Order";
    // A run of capitals stays one word until the capital that starts the next lower-case word:
    // "POSUser" becomes "POS User".
    QTest::newRow("capitals run") << "Cashier_POSUserReports"
                                  << "Cashier: POS User Reports";
    QTest::newRow("no group") << "Reporting"
                              << "Reporting";
    // Only the first underscore makes a group; the later ones become blanks, so
    // "Back_Office_Access" becomes "Back: Office Access".
    QTest::newRow("more underscores") << "Back_Office_Access"
                                      << "Back: Office Access";
}

// The approval hub names the role a manager must hold in words, never as its identifier.
void tst_Roles::captionsAreWords()
{
    QFETCH(QString, id);
    QFETCH(QString, caption);
    QCOMPARE(Roles::RoleCaption(id), caption);
    // Beyond the listed rows, the caption of every role in the table must be free of underscores.
    for (const QString &every : Roles::AllRoleIds())
        QVERIFY2(!Roles::RoleCaption(every).contains(u'_'), qPrintable(every));
}

QTEST_MAIN(tst_Roles)
#include "tst_roles.moc"
