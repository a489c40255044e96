#include "platform/Platform.h"
#include "shell/CategoryListViewController.h"
#include "shell/MiniStoryboard.h"
#include "shell/MiniViewController.h"
#include "shell/MySearchField.h"
#include "shell/MyTableRowView.h"
#include "shell/PreviewViewController.h"
#include "shell/WindowController.h"
#include "store/DataManager.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/common/WebEngineEnvironment.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"
#include "tests/shell/HistoryRecords.h"
#include "views/ImageButton.h"
#include "views/Popover.h"

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTextEdit>

namespace {

// Text records "r0" (oldest) .. "r<n-1>" (newest), stored with their data files as a capture
// stores them, so the preview can read them back.
ContentList insertTexts(int count, const QString& stem = QStringLiteral("r"))
{
    ContentList made;
    for (int i = 0; i < count; ++i) {
        ContentPtr content =
            HistoryRecords::make(PBContent::Text, stem + QString::number(i), 1000 + i);
        const auto paths = DataManager::sharedManager().saveDataOfContent(
            content->uuid(), content->pasteboardTypes(), content->dataArray());
        if (paths) {
            content->setDataPathArray(*paths);
        }
        [&] { QVERIFY(HistoryRecords::insert(content)); }();
        made.append(content);
    }
    return made;
}

QRect globalRect(const QWidget* view)
{
    return QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
}

} // namespace

// The mini window on the offscreen platform, over the real store in a temporary home.
class TestMiniViewController : public QObject {
    Q_OBJECT

    TempHome home_;
    std::unique_ptr<MiniStoryboard> mini_;

    MiniViewController& showMini()
    {
        mini_ = std::make_unique<MiniStoryboard>();
        mini_->window()->resize(360, 540);
        mini_->windowController()->showWindow();
        QApplication::setActiveWindow(mini_->window());
        [&] { QVERIFY(QTest::qWaitForWindowActive(mini_->window())); }();
        return *mini_->contentViewController();
    }

    static void pressSpace(CategoryListViewController* list)
    {
        list->tableView()->setFocus();
        QTest::keyClick(list->tableView(), Qt::Key_Space);
    }

    static QString previewText(MiniViewController& mini)
    {
        return mini.previewVC()->textView()->toPlainText();
    }

public:
    static void initMain() { WebEngineEnvironment::prepare(); }

private slots:
    void initTestCase()
    {
        Platform::setPasteboard(std::make_shared<FakePasteboard>());
        Platform::setWorkspace(std::make_shared<FakeWorkspace>());
        Platform::setNotifier(std::make_shared<FakeNotifier>());
        DBManager::sharedManager();
    }

    void cleanup()
    {
        mini_.reset();
        HistoryRecords::clear();
        QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox")).clear();
    }

    void loadingShowsTheWholeHistory()
    {
        const ContentList made = insertTexts(3);
        MiniViewController& mini = showMini();
        QVERIFY(mini.allListContainer()->isVisible());
        QVERIFY(!mini.searchListContainer()->isVisible());
        QCOMPARE(mini.allListViewController()->fetchCategory(),
                 CategoryListViewController::Recents);
        QCOMPARE(mini.allListViewController()->contents(),
                 &DBManager::sharedManager()->recentItems());
        QCOMPARE(mini.searchListViewController()->fetchCategory(),
                 CategoryListViewController::Search);
        QCOMPARE(mini.pin(), false);
        QVERIFY(!MiniViewController::isFloating(mini_->window()));
        QCOMPARE(mini.pinButton()->imageName(), QStringLiteral("pin_n"));
        QVERIFY(!mini.hasPopover());
        QVERIFY(!mini.searchField()->becomeFirstResponderBlock());
        // The list is the window's keyboard target: arrows and Space work at once.
        QCOMPARE(QApplication::focusWidget(), mini.allListViewController()->tableView());
    }

    void theSearchTextChoosesTheListShown()
    {
        insertTexts(3);
        insertTexts(2, QStringLiteral("other"));
        MiniViewController& mini = showMini();
        CategoryListViewController* results = mini.searchListViewController();

        mini.searchField()->setText(QStringLiteral("other"));
        QVERIFY(mini.searchListContainer()->isVisible());
        QVERIFY(!mini.allListContainer()->isVisible());
        QCOMPARE(results->keyword(), QStringLiteral("other"));
        QTRY_COMPARE(results->contents() ? results->contents()->size() : -1, 2);

        // Cleared: the whole history again, and the results are gone.
        mini.searchField()->clear();
        QVERIFY(mini.allListContainer()->isVisible());
        QVERIFY(!mini.searchListContainer()->isVisible());
        QCOMPARE(results->keyword(), QString());
        QTRY_VERIFY(!results->contents() || results->contents()->isEmpty());

        // Typing again starts a new search.
        mini.searchField()->setText(QStringLiteral("r2"));
        QVERIFY(mini.searchListContainer()->isVisible());
        QTRY_COMPARE(results->contents() ? results->contents()->size() : -1, 1);
        QCOMPARE(results->contentWithRow(0)->keyword(), QStringLiteral("r2"));
    }

    void spacePreviewsTheCurrentRecordBesideItsRow()
    {
        const ContentList made = insertTexts(3);
        MiniViewController& mini = showMini();
        CategoryListViewController* list = mini.allListViewController();
        list->tableView()->selectRow(1);
        QCOMPARE(list->currentContent().get(), made[1]);

        pressSpace(list);
        QVERIFY(mini.hasPopover());
        Popover* popover = mini.popover();
        QTRY_VERIFY(popover->isVisible());
        QCOMPARE(popover->size(), QSize(600, 600));
        QCOMPARE(popover->behavior(), Popover::Transient);
        QCOMPARE(popover->contentView(), mini.previewVC()->view());
        QCOMPARE(popover->anchorRect(), globalRect(list->selectRowView()));
        QTRY_COMPARE(previewText(mini), QStringLiteral("r1"));

        // The next press reuses the same popover and preview for the new current record.
        PreviewViewController* preview = mini.previewVC();
        popover->close();
        list->tableView()->selectRow(0);
        pressSpace(list);
        QCOMPARE(mini.popover(), popover);
        QCOMPARE(mini.previewVC(), preview);
        QTRY_VERIFY(popover->isVisible());
        QTRY_COMPARE(previewText(mini), QStringLiteral("r2"));
    }

    void spacePreviewsTheHighlightedRecordAfterChanges()
    {
        const ContentList made = insertTexts(3);
        MiniViewController& mini = showMini();
        CategoryListViewController* list = mini.allListViewController();
        list->tableView()->selectRow(1);
        QCOMPARE(list->currentContent().get(), made[1]);

        // New copies arrive above it: the highlight and Space stay with r1.
        insertTexts(2, QStringLiteral("new"));
        QCOMPARE(list->tableView()->selectedRow(), 3);
        QCOMPARE(list->currentContent().get(), made[1]);
        pressSpace(list);
        QTRY_VERIFY(mini.popover()->isVisible());
        QTRY_COMPARE(previewText(mini), QStringLiteral("r1"));

        // Deleted while previewed: no highlight, no current record, and the popover goes.
        bool deleted = false;
        DBManager::sharedManager()->deletePbContents({made[1]}, [&] { deleted = true; });
        QTRY_VERIFY(deleted);
        QCOMPARE(list->tableView()->selectedRow(), -1);
        QVERIFY(!list->currentContent().get());
        QVERIFY(!mini.popover()->isVisible());
    }

    void onlySpacePreviews_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("a letter") << int(Qt::Key_A);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("tab") << int(Qt::Key_Tab);
    }

    void onlySpacePreviews()
    {
        QFETCH(int, key);
        insertTexts(2);
        MiniViewController& mini = showMini();
        CategoryListViewController* list = mini.allListViewController();
        list->tableView()->selectRow(0);
        list->tableView()->setFocus();
        QTest::keyClick(list->tableView(), Qt::Key(key));
        QVERIFY(!mini.hasPopover());
        // Delete still acts in the list.
        QTest::keyClick(list->tableView(), Qt::Key_Delete);
        QTRY_COMPARE(DBManager::sharedManager()->recentItems().size(), 1);
        QVERIFY(!mini.hasPopover());
    }

    void spaceWithoutACurrentRecordShowsNothing()
    {
        const ContentList made = insertTexts(2);
        MiniViewController& mini = showMini();
        CategoryListViewController* list = mini.allListViewController();
        pressSpace(list);
        QVERIFY(!mini.hasPopover());

        // Shown once, then searched for what matches nothing: the Recents list's record is not
        // shown, and the preview keeps what it had.
        list->tableView()->selectRow(0);
        pressSpace(list);
        QTRY_COMPARE(previewText(mini), QStringLiteral("r1"));
        mini.popover()->close();
        mini.searchField()->setText(QStringLiteral("nothing like it"));
        QTRY_VERIFY(mini.searchListViewController()->contents());
        pressSpace(mini.searchListViewController());
        QVERIFY(!mini.popover()->isVisible());
        QCOMPARE(previewText(mini), QStringLiteral("r1"));
    }

    void spaceInSearchResultsPreviewsTheirRecord()
    {
        const ContentList made = insertTexts(3);
        const ContentList found = insertTexts(1, QStringLiteral("found"));
        MiniViewController& mini = showMini();
        mini.allListViewController()->tableView()->selectRow(2); // r0, hidden from now on
        mini.searchField()->setText(QStringLiteral("found"));
        CategoryListViewController* results = mini.searchListViewController();
        QTRY_COMPARE(results->contents() ? results->contents()->size() : -1, 1);
        results->tableView()->selectRow(0);
        QVERIFY(results->currentContent().get());
        QCOMPARE(results->currentContent().get()->uuid(), found[0]->uuid());

        pressSpace(results);
        QTRY_VERIFY(mini.popover()->isVisible());
        QCOMPARE(mini.popover()->anchorRect(), globalRect(results->selectRowView()));
        QTRY_COMPARE(previewText(mini), QStringLiteral("found0"));
    }

    void aRowOutOfViewAnchorsOnTheWholeContent()
    {
        insertTexts(30);
        MiniViewController& mini = showMini();
        CategoryListViewController* list = mini.allListViewController();
        list->tableView()->selectRow(0);
        list->tableView()->scrollRowToVisible(29);
        QTRY_VERIFY(!list->selectRowView());
        QVERIFY(list->currentContent().get());

        pressSpace(list);
        QTRY_VERIFY(mini.popover()->isVisible());
        QCOMPARE(mini.popover()->anchorRect(), globalRect(mini.view()));
        QTRY_COMPARE(previewText(mini), QStringLiteral("r29"));
    }

    void thePinTogglesTheLevelAndItsImage_data()
    {
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("image");
        QTest::newRow("once") << 1 << true << "pin_s";
        QTest::newRow("twice") << 2 << false << "pin_n";
        QTest::newRow("three times") << 3 << true << "pin_s";
    }

    void thePinTogglesTheLevelAndItsImage()
    {
        QFETCH(int, presses);
        QFETCH(bool, pinned);
        QFETCH(QString, image);
        MiniViewController& mini = showMini();
        const QRect frame = mini_->window()->geometry();
        for (int i = 0; i < presses; ++i) {
            QTest::mouseClick(mini.pinButton(), Qt::LeftButton);
        }
        QCOMPARE(mini.pin(), pinned);
        QCOMPARE(mini.pinButton()->imageName(), image);
        QCOMPARE(MiniViewController::isFloating(mini_->window()), pinned);
        // The window stays where it was, on show.
        QVERIFY(mini_->window()->isVisible());
        QCOMPARE(mini_->window()->geometry(), frame);
    }

    void setPinOnlyStoresTheFlag()
    {
        MiniViewController& mini = showMini();
        mini.setPin(true);
        QCOMPARE(mini.pinButton()->imageName(), QStringLiteral("pin_n"));
        QVERIFY(!MiniViewController::isFloating(mini_->window()));
        mini.onPinWindow(); // flips it back
        QCOMPARE(mini.pin(), false);
        QCOMPARE(mini.pinButton()->imageName(), QStringLiteral("pin_n"));
    }

    void theResumeButtonRunsItsBlock()
    {
        MiniViewController& mini = showMini();
        QTest::mouseClick(mini.resumeButton(), Qt::LeftButton); // none set: nothing happens
        int runs = 0;
        mini.setResumeBlock([&] { ++runs; });
        QTest::mouseClick(mini.resumeButton(), Qt::LeftButton);
        QCOMPARE(runs, 1);
    }

    void closingAndReopeningKeepsSearchListAndPin()
    {
        insertTexts(2);
        MiniViewController& mini = showMini();
        mini.searchField()->setText(QStringLiteral("r1"));
        QTest::mouseClick(mini.pinButton(), Qt::LeftButton);
        mini_->window()->close();
        QVERIFY(!mini_->window()->isVisible());
        mini_->windowController()->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(mini_->window()));
        QCOMPARE(mini.searchField()->text(), QStringLiteral("r1"));
        QVERIFY(mini.searchListContainer()->isVisible());
        QVERIFY(!mini.allListContainer()->isVisible());
        QVERIFY(mini.pin());
        QVERIFY(MiniViewController::isFloating(mini_->window()));
    }

    void theFrameIsKeptUnderBothNames()
    {
        MiniViewController& mini = showMini();
        Q_UNUSED(mini);
        mini_->window()->setGeometry(QRect(40, 60, 330, 500));
        const QRect frame = mini_->window()->geometry();
        mini_.reset();
        QSettings defaults(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"));
        QVERIFY(defaults.contains(QStringLiteral("WindowFrames/MiniViewController")));
        QVERIFY(defaults.contains(QStringLiteral("WindowFrames/MiniWindowController")));
        // The next run's window comes back where this one was.
        MiniStoryboard again;
        QCOMPARE(again.window()->geometry().size(), frame.size());
    }
};

QUILLBOX_TEST_MAIN(TestMiniViewController)
#include "tst_miniviewcontroller.moc"
