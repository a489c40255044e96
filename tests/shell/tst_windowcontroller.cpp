/*
 * Tests that window controllers save a window's frame in QSettings under "WindowFrames/" plus the
 * controller's class name, and restore it the next time windowDidLoad runs. Each window is a
 * 320x240 QWidget with a controller built on it. init clears the settings so frames do not carry
 * over between slots.
 */
#include "shell/WindowController.h"
#include "shell/WindowFrameAutosave.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"

#include <QSettings>
#include <QtTest>

// Window frames kept in the user defaults under the controller's class name, as a restart
// shows them.
class TestWindowController : public QObject {
    Q_OBJECT

    TempHome home_;

    // Builds the window, constructs the controller with it and calls windowDidLoad, the step that
    // applies any saved frame.
    template <typename Controller> static std::unique_ptr<QWidget> loadedWindow()
    {
        auto window = std::make_unique<QWidget>();
        window->resize(320, 240);
        auto* controller = new Controller(window.get());
        controller->windowDidLoad();
        return window;
    }

private slots:
    void init() { QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox")).clear(); }

    void eachControllerNamesItsFrame()
    {
        const auto main = loadedWindow<MainWindowController>();
        const auto mini = loadedWindow<MiniWindowController>();
        QCOMPARE(WindowFrameAutosave::frameAutosaveName(main.get()),
                 QStringLiteral("MainWindowController"));
        QCOMPARE(WindowFrameAutosave::frameAutosaveName(mini.get()),
                 QStringLiteral("MiniWindowController"));
    }

    void aMovedWindowComesBackWhereItWasLeft()
    {
        // Differs from the default 320x240 in both position and size, so a restore is visible.
        const QRect moved(140, 90, 410, 300);
        {
            // Dropping this window at the end of the scope stands in for quitting.
            const auto window = loadedWindow<MainWindowController>();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            window->setGeometry(moved);
            QCOMPARE(window->geometry(), moved);
        }
        // The next run: the same frame for the main window, nothing for the mini window.
        const auto again = loadedWindow<MainWindowController>();
        QCOMPARE(again->geometry(), moved);
        const auto mini = loadedWindow<MiniWindowController>();
        // The main window's frame does not leak into the mini window.
        QCOMPARE(mini->size(), QSize(320, 240));
    }

    void withoutASavedFrameTheWindowKeepsItsOwn()
    {
        const auto window = loadedWindow<MiniWindowController>();
        QCOMPARE(window->size(), QSize(320, 240));
        // Before it is shown nothing is saved.
        QVERIFY(!QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"))
                     .contains(QStringLiteral("WindowFrames/MiniWindowController")));
    }
};

QUILLBOX_TEST_MAIN(TestWindowController)
#include "tst_windowcontroller.moc"
