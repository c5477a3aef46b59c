// The main of a folder's test program: `<folder>_tests <test> [Qt Test options]` runs the test of tst_<name>.cpp
// named <test> (CTest runs each one in a process of its own); without a known name it lists the tests.
// "--skip-functions a,b" runs the test's other functions (TestSplit.h).
#include "TestRegistry.h"
#include "TestSplit.h"

#include <QCoreApplication>
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#endif
#if defined(QT_GUI_LIB)
#include <QGuiApplication>
#endif

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace PelvoroTests {
namespace {

struct RegisteredTest {
    const QMetaObject *meta;
    AppKind kind;
    InitMain initMain;
    RunTest run;
};

std::map<std::string, RegisteredTest> &Tests()
{
    static std::map<std::string, RegisteredTest> tests;
    return tests;
}

template <typename App> int RunWith(const RegisteredTest &test, int argc, char **argv)
{
    App app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return test.run(argc, argv);
}

} // namespace

bool RegisterTest(const char *file, const QMetaObject *meta, AppKind kind, InitMain initMain, RunTest run)
{
    std::string name(file);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    Tests()[name] = RegisteredTest{meta, kind, initMain, run};
    return true;
}

} // namespace PelvoroTests

int main(int argc, char *argv[])
{
    using namespace PelvoroTests;
    const auto found = argc > 1 ? Tests().find(argv[1]) : Tests().end();
    if (found == Tests().end()) {
        std::fprintf(stderr, "Usage: %s <test> [Qt Test options]\nTests:\n", argv[0]);
        for (const auto &[name, test] : Tests())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The test sees its options as if it were a program of its own.
    std::vector<char *> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    const RegisteredTest &test = found->second;
    std::vector<QByteArray> functions;
    if (!ApplySkippedFunctions(args, *test.meta, functions))
        return 0;
    int count = int(args.size()) - 1;
    test.initMain();
    switch (test.kind) {
#if defined(QT_WIDGETS_LIB)
    case AppKind::Widgets:
        return RunWith<QApplication>(test, count, args.data());
#endif
#if defined(QT_GUI_LIB)
    case AppKind::Gui:
        return RunWith<QGuiApplication>(test, count, args.data());
#endif
    case AppKind::None:
        return test.run(count, args.data());
    default:
        return RunWith<QCoreApplication>(test, count, args.data());
    }
}
