// A long test class can run as several CTest tests: one for each function named apart, and one for the rest
// ("--skip-functions a,b"), so that the suite's longest process is shorter and the parts run side by side.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <cstring>
#include <vector>

namespace PelvoroTests {

// The test functions of a Qt Test class as Qt Test finds them: private slots without arguments, other than the
// init and cleanup hooks and the data functions.
inline QList<QByteArray> TestFunctions(const QMetaObject &meta)
{
    static const QList<QByteArray> hooks = {"init", "cleanup", "initTestCase", "cleanupTestCase", "initTestCase_data"};
    QList<QByteArray> functions;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            method.parameterCount() != 0)
            continue;
        const QByteArray name = method.name();
        if (hooks.contains(name) || name.endsWith("_data"))
            continue;
        functions << name;
    }
    return functions;
}

// Takes "--skip-functions a,b" out of `args` (a null-terminated argv) and names instead every other test function
// of `meta`, which Qt Test then runs alone. `names` keeps the added names' text. Returns false when the option named
// every function: nothing is left to run.
inline bool ApplySkippedFunctions(std::vector<char *> &args, const QMetaObject &meta, std::vector<QByteArray> &names)
{
    for (auto it = args.begin(); it != args.end() && *it; ++it) {
        if (std::strcmp(*it, "--skip-functions") != 0 || it + 1 == args.end() || !*(it + 1))
            continue;
        const QList<QByteArray> skipped = QByteArray(*(it + 1)).split(',');
        args.erase(it, it + 2);
        for (const QByteArray &function : TestFunctions(meta)) {
            if (!skipped.contains(function))
                names.push_back(function);
        }
        args.pop_back(); // the terminating null
        for (QByteArray &name : names)
            args.push_back(name.data());
        args.push_back(nullptr);
        return !names.empty();
    }
    return true;
}

} // namespace PelvoroTests
