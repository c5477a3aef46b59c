// Opens the table picker of a new dine-in order on the station's own database (the one ./scripts/run seeds with
// the demo outlet) and prints the table, the section and the persons picked, until the orders screen opens it:
//
//     build/bin/table-picker [--settings FILE]
//
// It reads the station's settings (by default the user's own), connects to the outlet database they name and
// needs nothing else: no back office, no login. Nothing is written to the database.
#include "data/DataUnit1.h"
#include "screenforms/ChooseTableFromMapUnit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSqlError>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opens the table picker on the station's database."));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("the station's settings file (default: the user's)"),
                                            QStringLiteral("file"));
    parser.addOption(settingsOption);
    parser.addHelpOption();
    parser.process(app);

    QTextStream err(stderr);
    TDataModuleOptions options;
    options.settingsFileName = parser.value(settingsOption);
    TDataModule1 dataModule(options);
    dataModule.LoadRegistrySettings();
    QString error;
    if (!dataModule.InitializeLocalDatabase(&error)) {
        err << "table-picker: " << error << '\n';
        return 1;
    }
    QSqlDatabase db = dataModule.ADOConnection1();
    if (!db.open()) {
        err << "table-picker: the database cannot be opened: " << db.lastError().text() << '\n';
        return 1;
    }

    TChooseTableFromMapForm picker(dataModule.Scope());
    if (picker.exec() != QDialog::Accepted) {
        QTextStream(stdout) << "cancelled\n";
        return 0;
    }
    QTextStream(stdout) << "table " << picker.DT_ID() << " \"" << picker.DT_Name() << "\" in \""
                        << picker.Section_Name() << "\" for " << picker.Persons_Qty() << " persons\n";
    return 0;
}
