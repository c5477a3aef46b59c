// Included ahead of every test source of a folder's test program (the compiler's -include): QTEST_MAIN and its kin
// register the test class under its file's name instead of defining main(), and the program's own main
// (TestMain.cpp) runs the one test its first argument names, with the application object that macro would have made.
// A folder's tests then share one program, compiled in batches, instead of parsing Qt's headers once per test.
#pragma once

#include <QtTest/qtest.h>

namespace PelvoroTests {

enum class AppKind { None, Core, Gui, Widgets };
using InitMain = void (*)();
using RunTest = int (*)(int argc, char **argv);

// Records the test class `meta` of the source file `file` (its name without folder and extension); returns true.
bool RegisterTest(const char *file, const QMetaObject *meta, AppKind kind, InitMain initMain, RunTest run);

} // namespace PelvoroTests

#if defined(QT_WIDGETS_LIB)
#define PELVORO_TEST_APP ::PelvoroTests::AppKind::Widgets
#elif defined(QT_GUI_LIB)
#define PELVORO_TEST_APP ::PelvoroTests::AppKind::Gui
#else
#define PELVORO_TEST_APP ::PelvoroTests::AppKind::Core
#endif

#define PELVORO_REGISTER_TEST(TestObject, kind)                                                                        \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool pelvoroRegistered##TestObject = ::PelvoroTests::RegisterTest(                          \
        __FILE__, &TestObject::staticMetaObject, kind,                                                                 \
        [] { QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); },                                     \
        [](int argc, char **argv) {                                                                                    \
            TestObject tc;                                                                                             \
            QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
            return QTest::qExec(&tc, argc, argv);                                                                      \
        });                                                                                                            \
    }

#undef QTEST_MAIN
#undef QTEST_GUILESS_MAIN
#undef QTEST_APPLESS_MAIN
#define QTEST_MAIN(TestObject) PELVORO_REGISTER_TEST(TestObject, PELVORO_TEST_APP)
#define QTEST_GUILESS_MAIN(TestObject) PELVORO_REGISTER_TEST(TestObject, ::PelvoroTests::AppKind::Core)
#define QTEST_APPLESS_MAIN(TestObject) PELVORO_REGISTER_TEST(TestObject, ::PelvoroTests::AppKind::None)

// QTRY_* give an event five seconds by default, which a loaded machine can take to get to it. A passing wait ends with
// its event whatever the bound; the bound only says how long a wait for something that never comes takes to fail.
#define PELVORO_TRY_MS 30000
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#undef QTRY_COMPARE_EQ
#undef QTRY_COMPARE_NE
#undef QTRY_COMPARE_LT
#undef QTRY_COMPARE_LE
#undef QTRY_COMPARE_GT
#undef QTRY_COMPARE_GE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, PELVORO_TRY_MS)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, PELVORO_TRY_MS)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, PELVORO_TRY_MS)
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, PELVORO_TRY_MS)
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, PELVORO_TRY_MS)
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, PELVORO_TRY_MS)
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, PELVORO_TRY_MS)
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, PELVORO_TRY_MS)
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, PELVORO_TRY_MS)
