// The main window's command table as the window and the wiring read it: a row that names a menu not declared above it
// would be left out of the menus, and a screen named twice would open the first row's screen for both; neither may
// happen silently.
#include "app/MainCommands.h"
#include "app/MainUnit.h"

#include <QSet>
#include <QtTest>

class tst_MainCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyRowIsReachable();
};

void tst_MainCommands::everyRowIsReachable()
{
    QStringList problems;
    QSet<QString> menus;
    QSet<QString> names;
    QSet<QString> screens;
    for (const TMainCommand &row : MainCommands::Table()) {
        const QString what = row.Name.isEmpty() ? row.Screen : row.Name;
        if (!row.Menu.isEmpty() && !menus.contains(row.Menu))
            problems << QStringLiteral("%1 sits in %2, which is not a menu declared above it").arg(what, row.Menu);
        if (!row.Name.isEmpty() && names.contains(row.Name))
            problems << QStringLiteral("the name %1 is used twice").arg(row.Name);
        names.insert(row.Name);
        const bool item = !row.Menu.isEmpty();
        switch (row.Kind) {
        case TMainCommandKind::Menu:
            menus.insert(row.Name);
            break;
        case TMainCommandKind::Screen:
            if (row.Screen.isEmpty() || !row.Open)
                problems << QStringLiteral("%1 opens no screen").arg(what);
            if (screens.contains(row.Screen))
                problems << QStringLiteral("the screen %1 has two rows").arg(row.Screen);
            screens.insert(row.Screen);
            if (item && (row.Name.isEmpty() || row.Caption.isEmpty()))
                problems << QStringLiteral("the item of %1 has no name or no caption").arg(row.Screen);
            break;
        case TMainCommandKind::WebPage:
            if (!row.Page || !item)
                problems << QStringLiteral("%1 names no page or no menu").arg(what);
            break;
        case TMainCommandKind::Separator:
        case TMainCommandKind::Exit:
        case TMainCommandKind::Inert:
            if (!item)
                problems << QStringLiteral("%1 sits in no menu").arg(what);
            break;
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

QTEST_MAIN(tst_MainCommands)
#include "tst_maincommands.moc"
