#pragma once

// The main() of every test. It runs the test like QTEST_MAIN, except that messages logged on
// other threads (the store's queues, the channel's writer, the clipboard reader) do not go
// through the test logger: it reads the current test function's name without a lock, and a
// message logged while the main thread moves to the next function can crash the test.
// Warnings and worse from other threads still go to the test logger, so that a test may wait
// for them with QTest::ignoreMessage while its function runs.
//
// Before anything else, it points HOME and the XDG folders of the user (data, config, cache,
// state) at one temporary folder for the whole process and never points them back: whatever a
// test leaves running past its end (a queued message, a file removal) cannot reach the user's
// files. The folder is removed when the process ends.
//
// When the test functions have run, the shared store's queues are drained while the test
// object (and the home it made) still exists; after the test object the process-wide objects
// end as the application's do (shell/ProcessEnd), while the application object exists. The
// run then fails if a thread of ours is still running or a window is still there: whatever a
// test leaves behind must not run into the next run or the process's exit.
#include "shell/ProcessEnd.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace TestMain {

// Seals the process's HOME as said above for the life of the object; a main of its own makes
// one first, before its application object, in the process that runs the tests.
class SealedHome {
public:
    SealedHome();
    ~SealedHome();
    SealedHome(const SealedHome&) = delete;
    SealedHome& operator=(const SealedHome&) = delete;

    // The folder; empty before one is made. Any thread.
    static QString path();

private:
    QTemporaryDir dir_;
};

// Runs the test functions of `test`, then drains the shared store's queues. Answers the
// failures.
int exec(QObject* test, int argc, char** argv);

// `failures`, plus one when a thread of ours or a window outlived the end of the process-wide
// objects (each is named on stderr). After they ended, with the application object there.
int withNothingLeft(int failures);

// Makes the test object, runs it (exec), ends it and the process-wide objects, and answers
// withNothingLeft(). After the application object is made.
template <typename TestObject> int run(int argc, char** argv)
{
    int failures = 0;
    {
        const ProcessEnd processEnd;
        TestObject test;
        failures = exec(&test, argc, argv);
    }
    return withNothingLeft(failures);
}

} // namespace TestMain

#define QUILLBOX_TEST_MAIN_WRAPPER(TestObject, ...)                                                \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        TestMain::SealedHome sealedHome;                                                           \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return TestMain::run<TestObject>(argc, argv);                                              \
    }

// For tests with windows: QApplication (with Qt Widgets) or QGuiApplication.
#define QUILLBOX_TEST_MAIN(TestObject) QUILLBOX_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())

// For tests without a display.
#define QUILLBOX_TEST_GUILESS_MAIN(TestObject)                                                     \
    QUILLBOX_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
