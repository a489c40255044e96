/*
 * Exercises X11HotKeys against a live X server, pressing keys through the Xdotool helper and
 * holding rival grabs with X11KeyGrabber as a second client. Each test binds actions under ids
 * such as main and mini. It then checks that only an exact key-and-modifier match runs the action
 * and that lock keys do not matter. It also checks that taken combinations are refused and that
 * grabs are released on rebinding, unbinding or destruction. Combinations without Ctrl, Alt or
 * Super are never grabbed. keysymForKey and modifierMask turn Qt keys into the values X grabs use.
 */
#include "platform/linux/X11HotKeys.h"
#include "tests/common/TestMain.h"
#include "tests/common/X11KeyGrabber.h"
#include "tests/common/Xdotool.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

#include <xcb/xcb.h>

namespace {

// The mask the X11KeyGrabber calls use for the Ctrl+Alt combinations bound below.
constexpr quint16 kControlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

QKeyCombination combination(const char* text)
{
    // Only the first combination of the parsed sequence is used, so the text must hold a single
    // combination such as Ctrl+Alt+K.
    return QKeySequence(QString::fromLatin1(text))[0];
}

} // namespace

// Hot keys grabbed on a real X server (Xvfb) and pressed with xdotool through XTEST.
class TestX11HotKeys : public QObject {
    Q_OBJECT

private slots:
    // Stops the run early when Qt is not on the xcb platform, which every test below assumes.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void keysyms_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<quint32>("keysym");
        QTest::newRow("letter") << int(Qt::Key_V) << quint32('v');
        QTest::newRow("digit") << int(Qt::Key_7) << quint32('7');
        QTest::newRow("punctuation") << int(Qt::Key_Comma) << quint32(',');
        QTest::newRow("space") << int(Qt::Key_Space) << quint32(0x20);
        QTest::newRow("F1") << int(Qt::Key_F1) << quint32(0xffbe);
        QTest::newRow("F12") << int(Qt::Key_F12) << quint32(0xffc9);
        // For Latin-1 keys the expected keysym equals the character's code, as for é here; a key
        // with no X counterpart gives 0.
        QTest::newRow("Latin-1 letter") << int(Qt::Key_Eacute) << quint32(0xe9);
        QTest::newRow("multiplication sign") << int(Qt::Key_multiply) << quint32(0xd7);
        QTest::newRow("arrow") << int(Qt::Key_Left) << quint32(0xff51);
        QTest::newRow("delete") << int(Qt::Key_Delete) << quint32(0xffff);
        QTest::newRow("no X key") << int(Qt::Key_unknown) << quint32(0);
    }

    void keysyms()
    {
        QFETCH(int, key);
        QFETCH(quint32, keysym);
        QCOMPARE(X11HotKeys::keysymForKey(Qt::Key(key)), keysym);
    }

    void pressRunsTheActionWhateverTheLockKeys_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::newRow("no lock") << QString();
        QTest::newRow("Num Lock") << QStringLiteral("Num_Lock");
        QTest::newRow("Caps Lock") << QStringLiteral("Caps_Lock");
        QTest::newRow("Scroll Lock") << QStringLiteral("Scroll_Lock");
    }

    void pressRunsTheActionWhateverTheLockKeys()
    {
        QFETCH(QString, lock);
        X11HotKeys hotKeys;
        int pressed = 0;
        QVERIFY(
            hotKeys.bind(QStringLiteral("main"), combination("Ctrl+Alt+K"), [&] { ++pressed; }));
        // The lock key is pressed once to turn it on before the combination, and pressed again
        // afterwards to turn it off, so later rows start with no lock on.
        if (!lock.isEmpty()) {
            QVERIFY(Xdotool::run({QStringLiteral("key"), lock}));
        }
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
        // QTRY_COMPARE spins the event loop until the X event has arrived and the action has run
        // once.
        QTRY_COMPARE(pressed, 1);
        if (!lock.isEmpty()) {
            QVERIFY(Xdotool::run({QStringLiteral("key"), lock}));
        }
        // Other modifiers are another combination.
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("alt+k")}));
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+k")}));
        // Gives a wrongly matched press time to arrive before the count is checked to still be 1.
        QTest::qWait(200);
        QCOMPARE(pressed, 1);
    }

    void twoShortcutsEachRunTheirOwn()
    {
        X11HotKeys hotKeys;
        QStringList pressed;
        QVERIFY(hotKeys.bind(QStringLiteral("main"), combination("Ctrl+Shift+F5"),
                             [&] { pressed.append(QStringLiteral("main")); }));
        QVERIFY(hotKeys.bind(QStringLiteral("mini"), combination("Meta+Space"),
                             [&] { pressed.append(QStringLiteral("mini")); }));
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("super+space")}));
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("ctrl+shift+F5")}));
        QTRY_COMPARE(pressed.size(), 2);
        // Actions run in the order the keys were pressed, each under its own id.
        QCOMPARE(pressed, (QStringList{QStringLiteral("mini"), QStringLiteral("main")}));
    }

    void aTakenCombinationIsReported()
    {
        X11KeyGrabber other;
        QVERIFY(other.grab('t', kControlAlt));
        X11HotKeys hotKeys;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Ctrl\\+Alt\\+T.*taken")));
        // Binding fails and logs the warning matched above because the other client already holds
        // the combination. The lock variant is checked afterwards because the plain one is the
        // other client's own grab; that it can still be grabbed shows bind kept none of its
        // variants.
        QVERIFY(!hotKeys.bind(QStringLiteral("main"), combination("Ctrl+Alt+T"), [] {}));
        // Nothing of it was kept: the other client's grab with a lock key still succeeds.
        QVERIFY(other.grab('t', kControlAlt | XCB_MOD_MASK_LOCK));
    }

    void onlyDesktopWideCombinationsAreGrabbed_data()
    {
        QTest::addColumn<QString>("combination");
        QTest::addColumn<bool>("grabbed");
        QTest::newRow("bare tab") << QStringLiteral("Tab") << false;
        QTest::newRow("bare letter") << QStringLiteral("A") << false;
        QTest::newRow("bare space") << QStringLiteral("Space") << false;
        QTest::newRow("bare function key") << QStringLiteral("F7") << false;
        QTest::newRow("shift and a letter") << QStringLiteral("Shift+A") << false;
        QTest::newRow("shift and a function key") << QStringLiteral("Shift+F7") << true;
        QTest::newRow("super and space") << QStringLiteral("Meta+Space") << true;
        QTest::newRow("alt and a letter") << QStringLiteral("Alt+Q") << true;
    }

    void onlyDesktopWideCombinationsAreGrabbed()
    {
        QFETCH(QString, combination);
        QFETCH(bool, grabbed);
        // QKeySequence parses the text; index 0 is its only combination.
        const QKeyCombination keys = QKeySequence(combination)[0];
        X11HotKeys hotKeys;
        if (!grabbed) {
            // The combination text holds regex metacharacters such as +, so it is escaped before
            // being matched against the warning.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QRegularExpression::escape(combination) +
                                                    QStringLiteral(" has no Ctrl, Alt or Super")));
        }
        QCOMPARE(hotKeys.bind(QStringLiteral("main"), keys, [] {}), grabbed);
        // Another application still has the key when it was not taken.
        X11KeyGrabber other;
        // The rival grab uses the same keysym and modifier conversion as the binding, so it
        // collides exactly when the binding took the key.
        QCOMPARE(other.grab(X11HotKeys::keysymForKey(keys.key()),
                            X11HotKeys::modifierMask(keys.keyboardModifiers())),
                 !grabbed);
    }

    void changingAndQuittingReleaseTheGrab()
    {
        X11KeyGrabber other;
        int pressed = 0;
        {
            X11HotKeys hotKeys;
            QVERIFY(hotKeys.bind(QStringLiteral("main"), combination("Ctrl+Alt+R"),
                                 [&] { ++pressed; }));
            // While bound, Ctrl+Alt+R is held and the other client cannot grab it.
            QVERIFY(!other.grab('r', kControlAlt));
            // A new combination for the same id lets go of the old one.
            QVERIFY(hotKeys.bind(QStringLiteral("main"), combination("Ctrl+Alt+E"),
                                 [&] { ++pressed; }));
            // After rebinding, R is free again, while E is now held even with the Lock mask added.
            QVERIFY(other.grab('r', kControlAlt));
            QVERIFY(!other.grab('e', kControlAlt | XCB_MOD_MASK_LOCK));

            // After unbind the press below reaches no action, so the count stays 0.
            hotKeys.unbind(QStringLiteral("main"));
            QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("ctrl+alt+e")}));
            QTest::qWait(200);
            QCOMPARE(pressed, 0);
            // mini is bound so that destroying hotKeys at the end of this scope has a live grab to
            // release.
            QVERIFY(hotKeys.bind(QStringLiteral("mini"), combination("Ctrl+Alt+W"), [] {}));
        }
        // Gone with its owner.
        QVERIFY(other.grab('w', kControlAlt));
        // E is free as well once it has been unbound and its owner destroyed.
        QVERIFY(other.grab('e', kControlAlt));
    }
};

QUILLBOX_TEST_MAIN(TestX11HotKeys)
#include "tst_x11hotkeys_x11.moc"
