// outlet-seed: prepares an outlet database and this user's station settings for the demo outlet.
//
//   PELVORO_DB_PASSWORD=... outlet-seed --host H --port P --database D --user U
//       --demo demo/outlet.json --api-url http://127.0.0.1:58080/api/v1/
//
// Runs the terminal's own schema check (creating or upgrading the schema), inserts the demo outlet
// when its settings row is missing, and writes the station's settings: where the database and the
// back office are at every run, the rest where it is missing. The password comes from the environment
// only: a command line is visible to every user of the machine.

#include "DayOrders.h"
#include "OutletSeed.h"
#include "core/DatabaseVersionUnit.h"
#include "core/DbConnection.h"
#include "core/RegistrySettingsUnit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {

// One stdout stream, created on first use and shared by every report line. Qt::endl flushes it
// after each line.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// The stderr counterpart of out(); only failWith writes to it.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Prints the message with the tool's prefix and hands back `code`. Callers can therefore write
// `return failWith(...)` or store the code in one step.
int failWith(const QString &message, int code)
{
    err() << "outlet-seed: " << message << Qt::endl;
    return code;
}

// Returns 0 on success, 1 for bad input (arguments, environment, demo file), 2 for any database
// step and 3 when the station settings cannot be written. The order is: check the input, load the
// demo file, do all database work on one named connection, close that connection, then write the
// settings. The settings are written only when every database step succeeded.
int run(const QCommandLineParser &args)
{
    TStationSetup setup;
    setup.dbHost = args.value(QStringLiteral("host"));
    setup.dbName = args.value(QStringLiteral("database"));
    setup.dbUser = args.value(QStringLiteral("user"));
    setup.apiUrl = args.value(QStringLiteral("api-url"));
    setup.slidesFolder = args.value(QStringLiteral("slides"));
    setup.pdfFolder = args.value(QStringLiteral("pdf-folder"));
    bool portOk = false;
    // The option defaults to "5432", so leaving out --port gives 5432. A value like "abc" leaves
    // portOk false, and "70000" parses but fails the range check below.
    setup.dbPort = args.value(QStringLiteral("port")).toInt(&portOk);
    const QString demoFile = args.value(QStringLiteral("demo"));
    // slides and pdf-folder may stay empty; writeStationSettings then leaves those settings alone.
    if (setup.dbHost.isEmpty() || setup.dbName.isEmpty() || setup.dbUser.isEmpty() || demoFile.isEmpty() ||
        setup.apiUrl.isEmpty())
        return failWith(QStringLiteral("--host, --database, --user, --demo and --api-url are all needed"), 1);
    if (!portOk || setup.dbPort < 1 || setup.dbPort > 65535)
        return failWith(QStringLiteral("--port must be a port number"), 1);
    // This checks only that the variable is set. A variable set to an empty string passes and
    // gives an empty password.
    if (!qEnvironmentVariableIsSet("PELVORO_DB_PASSWORD"))
        return failWith(QStringLiteral("the database password is read from PELVORO_DB_PASSWORD, which is not set"), 1);
    setup.dbPassword = qEnvironmentVariable("PELVORO_DB_PASSWORD");

    TDemoOutlet demo;
    QString error;
    if (!loadDemoOutlet(demoFile, &demo, &error))
        return failWith(error, 1);

    TDbConnectionParams params;
    params.host = setup.dbHost;
    params.port = setup.dbPort;
    params.database = setup.dbName;
    params.user = setup.dbUser;
    params.password = setup.dbPassword;
    // The same name is used to open the connection and to close it at the end.
    const QString connectionName = QStringLiteral("outlet-seed");
    int code = 0;
    {
        // The enclosing block ends this QSqlDatabase handle before the connection is closed by
        // name below, so no handle to it is alive at that point.
        QSqlDatabase db = DbConnection::open(connectionName, params, &error);
        if (!db.isOpen()) {
            code = failWith(QStringLiteral("cannot connect to %1 on %2: %3")
                                .arg(setup.dbName, DbConnection::formatSource(setup.dbHost, setup.dbPort), error),
                            2);
        } else {
            // The terminal's own schema check runs before seeding, so the demo rows meet the
            // current tables. Only CheckFailed and UpgradeFailed stop the run; every other outcome
            // goes on.
            const TSchemaCheckResult schema = TDatabaseVersionChecker(db).CheckDatabaseVersion();
            if (schema.outcome == TSchemaCheckResult::Outcome::CheckFailed ||
                schema.outcome == TSchemaCheckResult::Outcome::UpgradeFailed) {
                code = failWith(QStringLiteral("the schema could not be prepared: %1").arg(schema.error), 2);
            } else {
                if (schema.outcome == TSchemaCheckResult::Outcome::Upgraded)
                    out() << "schema: created or upgraded to " << TDatabaseVersionChecker::ExpectedVersion << Qt::endl;
                TSeedResult seeded;
                // The run date is passed in for POSGeneralSettings rows that leave out
                // Working_Date.
                if (!seedDemoOutlet(db, demo, QDate::currentDate(), &seeded, &error)) {
                    code = failWith(QStringLiteral("the demo outlet was not written: %1").arg(error), 2);
                } else if (seeded.seeded) {
                    out() << "demo outlet: " << seeded.rowsInserted << " rows in " << seeded.tables << " tables";
                    if (seeded.rowsAlreadyThere > 0)
                        out() << " (" << seeded.rowsAlreadyThere << " shared rows were there already)";
                    out() << Qt::endl;
                } else {
                    out() << "demo outlet: already present, nothing written" << Qt::endl;
                }
                DayOrders::TDayOrders taken;
                // Taking the day's orders needs both a clean seed (code still 0) and the
                // --day-orders flag. The tenant is built from the ids in the demo file.
                if (code == 0 && args.isSet(QStringLiteral("day-orders"))) {
                    const TTenant tenant = TTenant::fromIds(demo.customerId, demo.restaurantId, demo.outletId);
                    // On success, a total of zero across all four counts is reported as the
                    // working date already holding orders.
                    if (!DayOrders::TakeDayOrders(db, tenant, &taken, &error))
                        code = failWith(QStringLiteral("the day's orders were not taken: %1").arg(error), 2);
                    else if (taken.settled + taken.open + taken.voided + taken.forceClosed == 0)
                        out() << "day orders: the working date holds orders already, none taken" << Qt::endl;
                    else
                        out() << "day orders: " << taken.settled << " settled, " << taken.open << " open, "
                              << taken.voided << " voided, " << taken.forceClosed << " force-closed" << Qt::endl;
                }
            }
        }
    }
    // The connection is closed on every path, failures included, before the code is checked.
    DbConnection::close(connectionName);
    if (code != 0)
        return code;

    // A default-constructed tree; its fileName() is the file named in the report lines below.
    TSettingsTree tree;
    QStringList written;
    if (!writeStationSettings(tree, demo, setup, &written, &error))
        return failWith(QStringLiteral("the station settings were not written: %1").arg(error), 3);
    // An empty list means every value was already in place and none of the always-written values
    // differed.
    if (written.isEmpty())
        out() << "station settings: complete in " << tree.fileName() << Qt::endl;
    else
        out() << "station settings: wrote " << written.join(QStringLiteral(", ")) << " to " << tree.fileName()
              << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // A core application is enough, since nothing is shown.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("outlet-seed"));

    QCommandLineParser args;
    args.setApplicationDescription(
        QStringLiteral("Prepares an outlet database and this user's station settings for the demo outlet.\n"
                       "The database password is read from the environment variable PELVORO_DB_PASSWORD."));
    args.addHelpOption();
    // Only --port has a default. --day-orders takes no value and is a plain flag.
    args.addOptions({
        {QStringLiteral("host"), QStringLiteral("Database server host."), QStringLiteral("host")},
        {QStringLiteral("port"), QStringLiteral("Database server port."), QStringLiteral("port"),
         QStringLiteral("5432")},
        {QStringLiteral("database"), QStringLiteral("Outlet database name."), QStringLiteral("name")},
        {QStringLiteral("user"), QStringLiteral("Database login."), QStringLiteral("user")},
        {QStringLiteral("demo"), QStringLiteral("The demo outlet file."), QStringLiteral("file")},
        {QStringLiteral("api-url"), QStringLiteral("Base URL of the back office (and of the local API)."),
         QStringLiteral("url")},
        {QStringLiteral("slides"), QStringLiteral("The second screen's slides (set where no slideshow is set)."),
         QStringLiteral("folder")},
        {QStringLiteral("pdf-folder"),
         QStringLiteral("Where the station writes its documents as PDF files (set where no printer is chosen)."),
         QStringLiteral("folder")},
        {QStringLiteral("day-orders"),
         QStringLiteral("Takes a working day's orders (settled, open, voided, force-closed) through the order engine "
                        "when the working date holds none.")},
    });
    // process() handles --help and unknown options itself and exits the process in those cases.
    args.process(app);
    return run(args);
}
