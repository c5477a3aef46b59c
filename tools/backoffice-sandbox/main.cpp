// backoffice-sandbox: stands in for the cloud back office and the local API service on loopback.

#include "BackOfficeSandbox.h"
#include "SandboxRoutes.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// Prints the usage, then one line per entry of the route table.
void printHelp(const char *program)
{
    std::cout << "Usage: " << program
              << " [--port P] [--demo FILE] [--data DIR] [--update-package FILE.deb [--update-version V]]\n"
              << "\n"
              << "The sandbox back office of the Corvane Pelvoro Terminal. It stands in, on 127.0.0.1, for both\n"
              << "REST services the terminal talks to: the cloud back office and the on-premises local API\n"
              << "service. One port serves both under http://127.0.0.1:P/api/v1/.\n"
              << "\n"
              << "Options:\n"
              << "  --port P         port to listen on (default 58080; 0 picks a free one)\n"
              << "  --demo FILE      the demo outlet (default demo/outlet.json). Its \"tenant\" gives the ids the\n"
              << "                   station must send, its \"tables\" answer the reference-data downloads.\n"
              << "                   backoffice.json is read from the same folder: stations, users with PINs,\n"
              << "                   staff cards and roles, restaurant and receipt settings, reasons, discounts,\n"
              << "                   delivery companies, drivers, stores, accounts, credit customers, invoices.\n"
              << "  --data DIR       keep what the terminal posts (uploaded orders, day-close vouchers, manager\n"
              << "                   reports, notifications, PIN changes, reasons, addresses, credit customers,\n"
              << "                   cash vouchers, pulses, guest messages) in DIR/backoffice-sandbox.json, so it\n"
              << "                   survives a restart. Without it everything posted is kept in memory only.\n"
              << "  --update-package FILE.deb\n"
              << "                   offer this package (./scripts/package builds one) as the terminal's update:\n"
              << "                   the download address answers with it and its SHA-256, and the download\n"
              << "                   serves it. Without it, a small test package that is no real package.\n"
              << "  --update-version V\n"
              << "                   the version announced as the newest (a.b.c.d); a terminal older than it is\n"
              << "                   offered the update (\"Optional\"; below Minimum_Version it is required).\n"
              << "  --help           this text\n"
              << "\n"
              << "The local API service's key is Local_Api_Key of backoffice.json, or the environment variable\n"
              << "PELVORO_SANDBOX_LOCAL_KEY when it is set (a command line is readable by every user).\n"
              << "PELVORO_SANDBOX_LOGIN_METHOD, when set, replaces the outlet's login method (\"Card Only\",\n"
              << "\"Card with Password\" or \"User Combo with Password\").\n"
              << "Remote approvals stay \"Pending\" until the sandbox answers them in the manager's place:\n"
              << "as \"approvals\" of backoffice.json says, or as POST Sandbox/AnswerApproval (Answer, After_Seconds,\n"
              << "Notes, optionally Request_ID) tells it.\n"
              << "Request bodies larger than 8 MB are refused with 413.\n"
              << "\n"
              << "Who may ask: cloud requests must carry X-License-Code, X-Device-Token and X-Service-ID of a\n"
              << "station in backoffice.json; local requests carry X-Api-Key. Wrong ones get 401, tenant ids of\n"
              << "another restaurant 403. GeneralUtilities/GetApiStatus answers anybody.\n"
              << "scripts/run starts it as: backoffice-sandbox --port P --demo demo/outlet.json --data DIR\n"
              << "At start it prints the demo users with their PINs and staff card texts.\n"
              << "\n"
              << "Requests served:\n";
    // Three-letter methods such as GET get two spaces and longer ones one, so that "GET" and
    // "POST" routes start in the same column.
    for (const sandbox::RouteEntry &r : sandbox::routeTable())
        std::cout << "  " << r.method << (std::string(r.method).size() == 3 ? "  " : " ") << r.route << "\n";
}

// Local wall-clock HH:MM:SS put before each log line; localtime_r fills this call's own `tm`, and
// the 16-byte buffer holds the 8 characters and the terminator.
std::string timestamp()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &tm);
    return buffer;
}

} // namespace

// Parses the options, blocks SIGINT/SIGTERM, loads the demo, prints what a station needs to
// connect, then serves until a signal or a failure ends run().
int main(int argc, char **argv)
{
    sandbox::SandboxOptions options;
    options.port = 58080;
    options.demoPath = "demo/outlet.json";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and advances `i` past it; when there is
        // none the process exits with 2 at once.
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) {
                std::cerr << name << " needs a value (see --help)\n";
                std::exit(2);
            }
            return argv[++i];
        };
        // Help is printed and the program ends as soon as it is met; later arguments are not
        // looked at.
        if (arg == "--help" || arg == "-h") {
            printHelp(argv[0]);
            return 0;
        } else if (arg == "--port") {
            const std::string p = value("--port");
            // The whole text must be a number in 0..65535, so "80x" or "70000" are refused; any
            // stoi exception lands in the same message and exit code 2.
            try {
                size_t used = 0;
                options.port = std::stoi(p, &used);
                if (used != p.size() || options.port < 0 || options.port > 65535)
                    throw std::out_of_range(p);
            } catch (...) {
                std::cerr << "--port needs a number from 0 to 65535\n";
                return 2;
            }
        } else if (arg == "--demo") {
            options.demoPath = value("--demo");
        } else if (arg == "--data") {
            options.dataDir = value("--data");
        } else if (arg == "--update-package") {
            options.updatePackage = value("--update-package");
        } else if (arg == "--update-version") {
            options.updateVersion = value("--update-version");
        } else {
            std::cerr << "unknown option " << arg << " (see --help)\n";
            return 2;
        }
    }
    // std::endl flushes each line, so log lines appear at once even when the output is piped.
    options.log = [](const std::string &line) { std::cout << timestamp() << " " << line << std::endl; };

    // SIGINT and SIGTERM are taken by one waiting thread, so the server stops cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server and the waiter thread exist, so every thread started later
    // inherits the mask and the two signals wait for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    sandbox::BackOfficeSandbox server(options);
    std::string error;
    // A demo that cannot be loaded ends the program with 1 before anything is served.
    if (!server.load(&error)) {
        std::cerr << "backoffice-sandbox: " << error << "\n";
        return 1;
    }
    const sandbox::Json tenant = server.tenant();
    std::cout << "tenant: Customer_ID " << tenant["Customer_ID"].get<std::string>() << ", Restaurant_ID "
              << tenant["Restaurant_ID"].get<std::string>() << ", Outlet_ID " << tenant["Outlet_ID"].get<std::string>()
              << "\n";
    // Stations are counted by index until station() returns null.
    for (size_t i = 0; !server.station(i).is_null(); ++i) {
        const sandbox::Json s = server.station(i);
        std::cout << "station " << sandbox::text(s.value("Station_Name", sandbox::Json())) << ": License_Code "
                  << sandbox::text(s.value("License_Code", sandbox::Json())) << ", Device_Token "
                  << sandbox::text(s.value("Device_Token", sandbox::Json())) << "\n";
    }
    std::cout << "demo users:\n";
    for (const std::string &line : server.demoLogins())
        std::cout << "  " << line << "\n";
    if (!options.dataDir.empty())
        std::cout << "posted data kept in " << options.dataDir << "/backoffice-sandbox.json\n";
    // Flushed before run() blocks, so a script reading the output sees the ids and logins before
    // any request.
    std::cout.flush();

    // The thread holds its own copy of the set; whichever of the two signals comes first makes
    // stop() end run().
    std::thread waiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    // Blocks while serving; `error` is set when it fails.
    const bool served = server.run(&error);
    if (!served && !error.empty())
        std::cerr << "backoffice-sandbox: " << error << "\n";
    if (waiter.joinable()) {
        // run() also ends when binding fails; wake the waiter so it can finish.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    }
    // The exit code is 0 unless run() reported an error, including after a normal stop by signal.
    return error.empty() ? 0 : 1;
}
