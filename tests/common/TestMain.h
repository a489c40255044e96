#pragma once

// The main() of every test. It runs the test like QTEST_MAIN, except that messages logged on
// other threads (the store's queues, the channel's writer, the clipboard reader) do not go
// through the test logger: it reads the current test function's name without a lock, and a
// message logged while the main thread moves to the next function can crash the test.
// Warnings and worse from other threads still go to the test logger, so that a test may wait
// for them with QTest::ignoreMessage while its function runs.
#include <QtTest/QtTest>

namespace TestMain {

int exec(QObject* test, int argc, char** argv);

} // namespace TestMain

#define QUILLBOX_TEST_MAIN_WRAPPER(TestObject, ...)                                                \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return TestMain::exec(&tc, argc, argv);                                                    \
    }

// For tests with windows: QApplication (with Qt Widgets) or QGuiApplication.
#define QUILLBOX_TEST_MAIN(TestObject) QUILLBOX_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())

// For tests without a display.
#define QUILLBOX_TEST_GUILESS_MAIN(TestObject)                                                     \
    QUILLBOX_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
