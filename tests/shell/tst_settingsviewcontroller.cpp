/*
 * Exercises SettingsViewController through simulated clicks and keys on its radio buttons,
 * pop-ups, launch-at-login checkbox and two shortcut recorders. Each action is checked against the
 * shared SettingsModel, the autostart entry on disk, or the QSettings store the recorders use.
 * init resets the model and removes both shortcut keys, and cleanup drops the pane, so every test
 * builds a fresh pane from a known state through shownPane. TempHome keeps the autostart folder
 * under a temporary home. A last test checks that SettingsWindowController reuses one window
 * across openings.
 */
#include "shell/SettingsViewController.h"
#include "shell/SettingsWindowController.h"
#include "shell/ShortcutDefaults.h"
#include "shell/ShortcutRecorder.h"
#include "store/SettingsManager.h"
#include "store/Utils.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QtTest>

namespace {

SettingsModel& model()
{
    // The settings in memory, which the pane reads and writes; returned by reference so tests can
    // set single values or replace the whole model.
    return SettingsManager::sharedManager()->model();
}

QSettings userDefaults()
{
    // The store the shortcut recorders write to, under organisation and application "Quillbox". A
    // new object is made on each call, so it reads what is stored at that moment.
    return QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"));
}

} // namespace

// The preferences pane as the user meets it: filled from the settings in memory, each control
// writing its setting at once, the shortcut recorders writing the user defaults.
class TestSettingsViewController : public QObject {
    Q_OBJECT

    TempHome home_;
    // The pane under test; replaced by shownPane and destroyed in cleanup.
    std::unique_ptr<SettingsViewController> pane_;

    SettingsViewController& shownPane()
    {
        // Any earlier pane is destroyed when the new one takes its place.
        pane_ = std::make_unique<SettingsViewController>();
        pane_->show();
        if (!QTest::qWaitForWindowExposed(pane_.get())) {
            // Only a warning is logged when the window is not exposed, so the checks still run.
            qWarning("pane not exposed");
        }
        return *pane_;
    }

    // A radio button takes clicks on its indicator and label only.
    static void clickRadio(QRadioButton* button)
    {
        // x = 6 lands on the indicator at the left edge, at half the button's height.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    static void choose(QComboBox* box, int index)
    {
        box->setFocus();
        // Moves by arrow keys, one press per step from the current index, as a user would. From 0
        // to 3 that is three Down presses; from 3 to 1 it is two Up presses.
        const int steps = index - box->currentIndex();
        for (int i = 0; i < qAbs(steps); ++i) {
            QTest::keyClick(box, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
        }
    }

private slots:
    void init()
    {
        // A default model and no stored shortcuts before each test, so nothing one test writes
        // reaches the next.
        model() = SettingsModel();
        QSettings defaults = userDefaults();
        defaults.remove(SettingsViewController::mainWindowShortcutKey());
        defaults.remove(SettingsViewController::miniWindowShortcutKey());
    }
    void cleanup() { pane_.reset(); }

    void showsTheModel_data()
    {
        // Keep modes 0 to 3 check keep-records buttons 1 to 4, so "defaults", with save mode 3,
        // checks the fourth; a keep mode of 9 checks none. Time and count values 0 to 3 select
        // those pop-up indices.
        QTest::addColumn<qint64>("copyMode");
        QTest::addColumn<qint64>("saveMode");
        QTest::addColumn<qint64>("saveTime");
        QTest::addColumn<qint64>("saveCount");
        QTest::addColumn<int>("checkedMode");   // 1 or 2
        QTest::addColumn<int>("checkedDelete"); // 1 to 4, 0 for none
        QTest::addColumn<int>("timeIndex");
        QTest::addColumn<int>("countIndex");
        QTest::newRow("defaults") << 0ll << 3ll << 0ll << 0ll << 1 << 4 << 0 << 0;
        QTest::newRow("copy twice, duration") << 1ll << 0ll << 2ll << 3ll << 2 << 1 << 2 << 3;
        QTest::newRow("number") << 0ll << 1ll << 1ll << 2ll << 1 << 2 << 1 << 2;
        QTest::newRow("clear at exit") << 0ll << 2ll << 3ll << 1ll << 1 << 3 << 3 << 1;
        // A copy mode of 7 checks the second button, the same as mode 1.
        QTest::newRow("unknown copy mode") << 7ll << 3ll << 0ll << 0ll << 2 << 4 << 0 << 0;
        QTest::newRow("unknown keep mode") << 0ll << 9ll << 0ll << 0ll << 1 << 0 << 0 << 0;
        // Save time 4 and save count -1 lie outside the four entries each pop-up holds, so both
        // show index -1, meaning no selection.
        QTest::newRow("choices out of range") << 0ll << 0ll << 4ll << -1ll << 1 << 1 << -1 << -1;
    }

    void showsTheModel()
    {
        QFETCH(qint64, copyMode);
        QFETCH(qint64, saveMode);
        QFETCH(qint64, saveTime);
        QFETCH(qint64, saveCount);
        QFETCH(int, checkedMode);
        QFETCH(int, checkedDelete);
        QFETCH(int, timeIndex);
        QFETCH(int, countIndex);
        // The model is set before the pane is made, because making the pane is what fills its
        // controls.
        model().setCopyMode(copyMode);
        model().setSaveMode(saveMode);
        model().setSaveTime(saveTime);
        model().setSaveCount(saveCount);

        SettingsViewController& pane = shownPane();
        QCOMPARE(pane.modeButton1()->isChecked(), checkedMode == 1);
        QCOMPARE(pane.modeButton2()->isChecked(), checkedMode == 2);
        const QRadioButton* deleteButtons[] = {pane.deleteModeButton1(), pane.deleteModeButton2(),
                                               pane.deleteModeButton3(), pane.deleteModeButton4()};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(deleteButtons[i]->isChecked(), checkedDelete == i + 1);
        }
        QCOMPARE(pane.timeButton()->currentIndex(), timeIndex);
        QCOMPARE(pane.countButton()->currentIndex(), countIndex);
        // Showing the pane writes nothing back.
        QCOMPARE(model().copyMode(), copyMode);
        QCOMPARE(model().saveMode(), saveMode);
    }

    void textsAndVersion()
    {
        SettingsViewController& pane = shownPane();
        QCOMPARE(pane.window()->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(pane.deleteModeButton3()->text(), QStringLiteral("Clear when exiting Quillbox"));
        QCOMPARE(pane.autoLaunchButton()->text(), QStringLiteral("Launch on system startup"));
        QStringList durations;
        for (int i = 0; i < pane.timeButton()->count(); ++i) {
            durations.append(pane.timeButton()->itemText(i));
        }
        QCOMPARE(durations, (QStringList{QStringLiteral("24 hours"), QStringLiteral("3 days"),
                                         QStringLiteral("5 days"), QStringLiteral("1 week")}));
        QCOMPARE(pane.countButton()->count(), 4);
        // The expected text is "v" joined at compile time to the QUILLBOX_VERSION string.
        QCOMPARE(pane.versionLabel()->text(), QStringLiteral("v" QUILLBOX_VERSION));
    }

    void radioButtonsWriteTheirMode()
    {
        SettingsViewController& pane = shownPane();
        const QString file = SettingsManager::sharedManager()->filePath();
        // Taken before any click, so the last check shows the clicks neither create nor remove the
        // settings file.
        const bool hadFile = QFile::exists(file);

        clickRadio(pane.modeButton2());
        QCOMPARE(model().copyMode(), 1);
        clickRadio(pane.modeButton1());
        QCOMPARE(model().copyMode(), 0);
        QVERIFY(!pane.modeButton2()->isChecked());

        // The keep-records buttons are clicked out of order, each writing its own mode: button 3
        // gives 2, button 4 gives 3, button 1 gives 0, and button 2 gives 1.
        const struct {
            QRadioButton* button;
            qint64 mode;
        } choices[] = {{pane.deleteModeButton3(), 2},
                       {pane.deleteModeButton4(), 3},
                       {pane.deleteModeButton1(), 0},
                       {pane.deleteModeButton2(), 1}};
        for (const auto& choice : choices) {
            clickRadio(choice.button);
            QCOMPARE(model().saveMode(), choice.mode);
            QVERIFY(choice.button->isChecked());
        }
        // The radio groups are apart: choosing a keep-records mode left the copy mode alone.
        QVERIFY(pane.modeButton1()->isChecked());
        // The file is written only when the application quits.
        QCOMPARE(QFile::exists(file), hadFile);
    }

    void otherSendersWriteNothing()
    {
        SettingsViewController& pane = shownPane();
        model().setSaveMode(1);
        // The handlers are called directly with senders outside their group: the keep-records
        // handler gets a copy-mode button, and the duration handler runs while its pop-up has no
        // selection (index -1). Neither call changes the model.
        pane.onDeleteModeButton(pane.modeButton1());
        QCOMPARE(model().saveMode(), 1);
        model().setSaveTime(2);
        pane.timeButton()->setCurrentIndex(-1);
        pane.onTimeButton(pane.timeButton());
        QCOMPARE(model().saveTime(), 2);
    }

    void popUpsWriteTheChosenIndex_data()
    {
        QTest::addColumn<bool>("duration");
        QTest::addColumn<int>("index");
        QTest::newRow("third duration") << true << 2;
        QTest::newRow("last duration") << true << 3;
        QTest::newRow("fourth number") << false << 3;
        QTest::newRow("second number") << false << 1;
    }

    void popUpsWriteTheChosenIndex()
    {
        QFETCH(bool, duration);
        QFETCH(int, index);
        SettingsViewController& pane = shownPane();
        choose(duration ? pane.timeButton() : pane.countButton(), index);
        // The other pop-up still holds the 0 init left, so a choice writes only its own setting.
        QCOMPARE(duration ? model().saveTime() : model().saveCount(), index);
        QCOMPARE(duration ? model().saveCount() : model().saveTime(), 0);
    }

    void checkboxFollowsTheLoginItem()
    {
        SettingsViewController& pane = shownPane();
        // The temporary home starts with no autostart entry, so the box starts unchecked. Each
        // click then creates or removes the entry, and the box's check follows the file.
        QVERIFY(!pane.autoLaunchButton()->isChecked());
        QTest::mouseClick(pane.autoLaunchButton(), Qt::LeftButton);
        QVERIFY(QFile::exists(Utils::autostartEntryPath()));
        QVERIFY(pane.autoLaunchButton()->isChecked());
        QTest::mouseClick(pane.autoLaunchButton(), Qt::LeftButton);
        QVERIFY(!QFile::exists(Utils::autostartEntryPath()));
        QVERIFY(!pane.autoLaunchButton()->isChecked());
    }

    void checkboxShowsAFailedChange()
    {
        // A file where the autostart folder belongs: the entry cannot be written.
        const QString folder = home_.configHome() + QStringLiteral("/autostart");
        // Any existing autostart folder is removed first, so a plain file can take its name.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsViewController& pane = shownPane();
        QTest::mouseClick(pane.autoLaunchButton(), Qt::LeftButton);
        // The entry could not be written, so the box stays unchecked rather than showing a change
        // that did not happen.
        QVERIFY(!pane.autoLaunchButton()->isChecked());
        // Removing the blocker lets later tests create the folder again.
        QVERIFY(QFile::remove(folder));
    }

    void recordersWriteTheUserDefaults_data()
    {
        QTest::addColumn<bool>("main");
        QTest::newRow("main window") << true;
        QTest::newRow("mini window") << false;
    }

    void recordersWriteTheUserDefaults()
    {
        QFETCH(bool, main);
        const QString key = main ? SettingsViewController::mainWindowShortcutKey()
                                 : SettingsViewController::miniWindowShortcutKey();
        const QString other = main ? SettingsViewController::miniWindowShortcutKey()
                                   : SettingsViewController::mainWindowShortcutKey();
        SettingsViewController& pane = shownPane();
        ShortcutRecorder* recorder =
            main ? pane.mainWindowShortcutView() : pane.miniWindowShortcutView();
        QCOMPARE(recorder->defaultsKey(), key);
        // The spy is attached before any key, so both stores and the later clear are counted,
        // three in all, each carrying the key it changed.
        QSignalSpy changed(&ShortcutDefaults::shared(), &ShortcutDefaults::changed);

        recorder->setFocus();
        QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(userDefaults().value(key).toString(), QStringLiteral("Ctrl+Alt+K"));
        QVERIFY(!userDefaults().contains(other));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), key);

        // The next combination replaces it rather than making a sequence of two.
        QTest::keyClick(recorder, Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(userDefaults().value(key).toString(), QStringLiteral("Ctrl+J"));
        QCOMPARE(recorder->keySequence(), QKeySequence(QStringLiteral("Ctrl+J")));
        QCOMPARE(changed.size(), 2);

        // A new pane shows what is stored.
        pane_ = std::make_unique<SettingsViewController>();
        recorder = main ? pane_->mainWindowShortcutView() : pane_->miniWindowShortcutView();
        QCOMPARE(recorder->keySequence(), QKeySequence(QStringLiteral("Ctrl+J")));

        // Clearing removes the key rather than storing an empty value.
        recorder->clear();
        QVERIFY(!userDefaults().contains(key));
        QCOMPARE(changed.size(), 3);
    }

    // What a key pressed in a recorder that holds Ctrl+Alt+K leaves stored, and whether a
    // Ctrl+J pressed next is still recorded there.
    void recordersStoreOnlyDesktopWideCombinations_data()
    {
        // A bare key, Shift with a letter, or a lone modifier leaves Ctrl+Alt+K stored. Shift+F5,
        // Meta+Space and Ctrl+Tab are stored. Tab and Shift+Tab pass focus on. Escape stops
        // recording but keeps focus. Backspace and Delete clear the store and stop recording.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("stored"); // empty: none
        QTest::addColumn<bool>("keepsFocus");
        QTest::addColumn<bool>("recordsNext");
        const QString kept = QStringLiteral("Ctrl+Alt+K");
        const int none = Qt::NoModifier;
        QTest::newRow("bare letter") << int(Qt::Key_A) << none << kept << true << true;
        QTest::newRow("space") << int(Qt::Key_Space) << none << kept << true << true;
        QTest::newRow("shift and a letter")
            << int(Qt::Key_A) << int(Qt::ShiftModifier) << kept << true << true;
        QTest::newRow("bare function key") << int(Qt::Key_F5) << none << kept << true << true;
        QTest::newRow("ctrl alone")
            << int(Qt::Key_Control) << int(Qt::ControlModifier) << kept << true << true;
        QTest::newRow("super alone")
            << int(Qt::Key_Super_L) << int(Qt::MetaModifier) << kept << true << true;
        QTest::newRow("caps lock") << int(Qt::Key_CapsLock) << none << kept << true << true;
        QTest::newRow("shift and a function key") << int(Qt::Key_F5) << int(Qt::ShiftModifier)
                                                  << QStringLiteral("Shift+F5") << true << true;
        QTest::newRow("super and space") << int(Qt::Key_Space) << int(Qt::MetaModifier)
                                         << QStringLiteral("Meta+Space") << true << true;
        QTest::newRow("ctrl and tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier)
                                      << QStringLiteral("Ctrl+Tab") << true << true;
        QTest::newRow("tab moves on") << int(Qt::Key_Tab) << none << kept << false << false;
        QTest::newRow("shift-tab moves back")
            << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << kept << false << false;
        QTest::newRow("escape ends it") << int(Qt::Key_Escape) << none << kept << true << false;
        QTest::newRow("backspace clears")
            << int(Qt::Key_Backspace) << none << QString() << true << false;
        QTest::newRow("delete clears") << int(Qt::Key_Delete) << none << QString() << true << false;
    }

    void recordersStoreOnlyDesktopWideCombinations()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, stored);
        QFETCH(bool, keepsFocus);
        QFETCH(bool, recordsNext);
        const QString defaultsKey = SettingsViewController::mainWindowShortcutKey();
        // Stored through ShortcutDefaults after init removed the key, so the pane's recorder
        // starts out holding it.
        ShortcutDefaults::shared().setShortcut(defaultsKey,
                                               QKeySequence(QStringLiteral("Ctrl+Alt+K")));
        SettingsViewController& pane = shownPane();
        // The window must be active for setFocus and the hasFocus checks to hold.
        pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pane.window()));
        ShortcutRecorder* recorder = pane.mainWindowShortcutView();
        recorder->setFocus();
        QVERIFY(recorder->hasFocus());

        QTest::keyClick(recorder, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(userDefaults().value(defaultsKey).toString(), stored);
        QCOMPARE(recorder->keySequence(), QKeySequence(stored));
        QCOMPARE(recorder->hasFocus(), keepsFocus);

        // Ctrl+J goes to whichever widget has focus now. After Tab or Shift+Tab that is no longer
        // the recorder, so the stored value stays as it was.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(userDefaults().value(defaultsKey).toString(),
                 recordsNext ? QStringLiteral("Ctrl+J") : stored);
        // A click on the field records again.
        if (!recordsNext && keepsFocus) {
            // After Escape, Backspace or Delete stopped recording, a click on the line edit inside
            // the recorder restarts it.
            QTest::mouseClick(recorder->findChild<QLineEdit*>(), Qt::LeftButton);
            QTest::keyClick(recorder, Qt::Key_J, Qt::ControlModifier);
            QCOMPARE(userDefaults().value(defaultsKey).toString(), QStringLiteral("Ctrl+J"));
        }
    }

    void theWindowIsKeptBetweenOpenings()
    {
        // The shared controller keeps one window. Closing only hides it, and opening again returns
        // the same window and pane, so the keep-records choice made before closing is still
        // checked.
        SettingsWindowController::showSettingsWindow();
        QWidget* window = SettingsWindowController::sharedController().window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Preferences"));
        SettingsViewController* pane =
            SettingsWindowController::sharedController().contentViewController();
        clickRadio(pane->deleteModeButton2());
        window->close();
        QVERIFY(!window->isVisible());

        SettingsWindowController::showSettingsWindow();
        QCOMPARE(SettingsWindowController::sharedController().window(), window);
        QVERIFY(window->isVisible());
        QVERIFY(pane->deleteModeButton2()->isChecked());
        QCOMPARE(window->windowTitle(), QStringLiteral("Preferences"));
    }
};

QUILLBOX_TEST_MAIN(TestSettingsViewController)
#include "tst_settingsviewcontroller.moc"
