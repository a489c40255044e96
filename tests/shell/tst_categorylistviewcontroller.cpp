/*
 * Tests the history list controller on the offscreen platform against the real store in a
 * temporary home. showList builds a Host window around a list for one fetch category, and
 * HistoryRecords inserts the records it shows. The tests check the empty placeholder, reloads
 * after store changes, a selection that follows its record across changes, row controllers only
 * for rows on screen, and image icon requests while scrolling. They also check copying to the
 * FakePasteboard on click and arrow keys, the delete keys, and searches whose late results must
 * not win. Host records the keys the list passes up, and written flattens what the list copied
 * into "type=data" entries.
 */
#include "platform/Platform.h"
#include "shell/CategoryItemViewController.h"
#include "shell/CategoryListViewController.h"
#include "shell/MyTableRowView.h"
#include "shell/RowIconLoader.h"
#include "store/SettingsManager.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"
#include "tests/shell/HistoryRecords.h"
#include "views/CopyAnimationView.h"
#include "views/EmptyView.h"
#include "views/ImageView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

namespace {

// The window a list lives in; it also hears the keys the list passes on.
class Host final : public QWidget {
public:
    // Every key the list passes up, in order of arrival.
    QList<int> keys;

protected:
    // The base handler is not called, so keys stop at the host.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// Yields one entry per type per item, in order: the type in UTF-8, '=', then its data, or nothing
// when the item has no data for it. A single plain-text item "r1" gives
// "public.utf8-plain-text=r1".
QList<QByteArray> written(const FakePasteboard& pasteboard)
{
    QList<QByteArray> data;
    for (const PasteboardItem& item : pasteboard.ownItems()) {
        for (const QString& type : item.types()) {
            data.append(type.toUtf8() + '=' + item.dataForType(type).value_or(QByteArray()));
        }
    }
    return data;
}

} // namespace

// The history list on the offscreen platform, over the real store in a temporary home.
class TestCategoryListViewController : public QObject {
    Q_OBJECT

    TempHome home_;
    // One fake shared by all tests, so they can read back what the list wrote; it is installed in
    // initTestCase and cleared by the tests that need a blank start.
    std::shared_ptr<FakePasteboard> pasteboard_ = std::make_shared<FakePasteboard>();
    std::unique_ptr<Host> host_;
    std::unique_ptr<CategoryListViewController> list_;

    // The category is set before the view is shown, and the list view fills the host. The host is
    // made active and waited for, so clicks and keys go to it; QVERIFY sits in a lambda because
    // this function returns a value.
    CategoryListViewController& showList(qint64 category, int height = 400)
    {
        host_ = std::make_unique<Host>();
        host_->resize(360, height);
        list_ = std::make_unique<CategoryListViewController>();
        list_->setFetchCategory(category);
        list_->view()->setParent(host_.get());
        list_->view()->setGeometry(host_->rect());
        host_->show();
        QApplication::setActiveWindow(host_.get());
        [&] { QVERIFY(QTest::qWaitForWindowActive(host_.get())); }();
        return *list_;
    }

    // Text records "r0" (oldest) .. "r<n-1>" (newest).
    static ContentList insertTexts(int count)
    {
        ContentList made;
        for (int i = 0; i < count; ++i) {
            ContentPtr content =
                HistoryRecords::make(PBContent::Text, QStringLiteral("r%1").arg(i), 1000 + i);
            [&] { QVERIFY(HistoryRecords::insert(content)); }();
            made.append(content);
        }
        return made;
    }

    // rowViewAtRow(row, false) gives null for a row that has no view, such as one scrolled off
    // screen, and then the text is empty.
    QString rowText(qint64 row) const
    {
        auto* rowView = static_cast<MyTableRowView*>(list_->tableView()->rowViewAtRow(row, false));
        return rowView ? rowView->contentVC()->detailLabel()->text() : QString();
    }

    // Row i begins at i * kRowHeight; the point lies 40 pixels into that band at x 150. For
    // example, row 2 is clicked at y = 2 * kRowHeight + 40.
    QPoint rowCentre(qint64 row) const
    {
        return QPoint(150, int(row * CategoryListViewController::kRowHeight + 40));
    }

private slots:
    void initTestCase()
    {
        Platform::setPasteboard(pasteboard_);
        Platform::setWorkspace(std::make_shared<FakeWorkspace>());
        Platform::setNotifier(std::make_shared<FakeNotifier>());
        DBManager::sharedManager();
    }

    void cleanup()
    {
        list_.reset();
        host_.reset();
        HistoryRecords::clear();
    }

    // The "text" row passes category 1, which the test turns into 2 before showing the list. Only
    // category 6 expects "No Result"; categories 2, 5 and 9 expect "No Record".
    void emptyStateShowsThePlaceholder_data()
    {
        QTest::addColumn<qint64>("category");
        QTest::addColumn<QString>("title");
        QTest::newRow("text") << qint64(1) << "No Record";
        QTest::newRow("marked") << qint64(5) << "No Record";
        QTest::newRow("search before a keyword") << qint64(6) << "No Result";
        QTest::newRow("unknown category") << qint64(9) << "No Record";
    }

    // With nothing to show, the placeholder is visible and the table hidden; tag 1 holds the title
    // and tag 2 the fixed subtitle.
    void emptyStateShowsThePlaceholder()
    {
        QFETCH(qint64, category);
        QFETCH(QString, title);
        insertTexts(2); // none of them is a file, marked or found
        CategoryListViewController& list = showList(category == 1 ? 2 : category);
        QVERIFY(list.empty().get());
        QVERIFY(list.emptyView()->isVisible());
        QVERIFY(!list.tableView()->isVisible());
        QCOMPARE(list.emptyView()->viewWithTag(1)->text(), title);
        QCOMPARE(list.emptyView()->viewWithTag(2)->text(),
                 QStringLiteral("Quillbox will capture items automatically"));
    }

    void everyStoreChangeReloadsAndEmptyFollows()
    {
        CategoryListViewController& list = showList(CategoryListViewController::Recents);
        QList<bool> heard;
        // Subscribing delivers the current value at once, so heard starts as {true} before any
        // record exists.
        Subscription observing = list.empty().subscribe([&](bool value) { heard.append(value); });
        QCOMPARE(heard, QList<bool>{true});
        // The list shows the store's own list object.
        QCOMPARE(list.contents(), &DBManager::sharedManager()->recentItems());
        ContentPtr content = HistoryRecords::make(PBContent::Text, QStringLiteral("first"), 10);
        QVERIFY(HistoryRecords::insert(content));
        QVERIFY(!list.empty().get());
        QVERIFY(list.tableView()->isVisible());
        QVERIFY(!list.emptyView()->isVisible());
        QCOMPARE(list.tableView()->numberOfRows(), 1);
        QCOMPARE(rowText(0), QStringLiteral("first"));
        // At least one more value is heard after the insert; exact counts are not pinned, since a
        // reload may report more than once.
        QVERIFY(heard.size() >= 2);

        // A change elsewhere (a file record) leaves the Text list's rows as they are.
        CategoryListViewController textList;
        textList.setFetchCategory(CategoryListViewController::Text);
        textList.view()->resize(360, 400);
        textList.view()->show();
        // The first record is a text record, so the Text list already has a row at index 0.
        auto* before = textList.tableView()->rowViewAtRow(0, false);
        QVERIFY(before);
        // A QPointer to the row's controller shows whether the file insert rebuilt the Text list's
        // rows; it must still be alive afterwards.
        QPointer<QObject> oldRow = static_cast<MyTableRowView*>(before)->contentVC();
        QVERIFY(HistoryRecords::insert(
            HistoryRecords::make(PBContent::File, QStringLiteral("/tmp"), 11)));
        QVERIFY(oldRow);
        QCOMPARE(textList.tableView()->numberOfRows(), 1);
    }

    // Five changes must leave the selection on r2; deleting r2 itself or clearing it in the
    // keep-records pass must drop it.
    void theSelectionStaysWithItsRecord_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("stays");
        QTest::newRow("a capture above") << "capture" << true;
        QTest::newRow("a delete above") << "delete above" << true;
        QTest::newRow("a delete below") << "delete below" << true;
        QTest::newRow("a reload of the history") << "reload" << true;
        QTest::newRow("the order flipped") << "flip" << true;
        QTest::newRow("the record deleted elsewhere") << "delete it" << false;
        QTest::newRow("the keep-records pass") << "keep records" << false;
    }

    // Five records show r4 .. r0 newest first, so clicking row 2 chooses made[2], which is r2. The
    // subscription also delivers the current value at once, which is why heard is cleared. The
    // pasteboard is cleared so the final check sees only what following the record wrote.
    void theSelectionStaysWithItsRecord()
    {
        QFETCH(QString, change);
        QFETCH(bool, stays);
        const ContentList made = insertTexts(5); // shown r4 .. r0
        CategoryListViewController& list = showList(CategoryListViewController::Recents);
        QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {}, rowCentre(2));
        QCOMPARE(list.currentContent().get(), made[2]);
        QList<ContentPtr> heard;
        Subscription observing =
            list.currentContent().subscribe([&](const ContentPtr& content) { heard << content; });
        heard.clear();
        pasteboard_->clearContents();

        DBManager* store = DBManager::sharedManager();
        bool done = false;
        if (change == "capture") {
            done = HistoryRecords::insert(
                HistoryRecords::make(PBContent::Text, QStringLiteral("fresh"), 5000));
        } else if (change == "flip") {
            // Flipping to oldest first moves r2's position; the selection must move with it.
            list.setAsc(true);
            done = true;
        } else if (change == "reload") {
            store->fetchAllItemsWithBlock([&] { done = true; });
        } else if (change == "keep records") {
            // A day at most: every record here is from 1970.
            SettingsModel& settings = SettingsManager::sharedManager()->model();
            // Sets save mode 0 and save time 0, runs a synchronous clear, then sets save mode 3;
            // the wait checks that every record is gone.
            settings.setSaveMode(0);
            settings.setSaveTime(0);
            store->syncClearContents(false);
            settings.setSaveMode(3);
            done = QTest::qWaitFor([&] { return store->recentItems().isEmpty(); });
        } else {
            // Newest first, made[4] is row 0, above r2, and made[0] is row 4, below it.
            const ContentPtr doomed = change == "delete above"   ? made[4]
                                      : change == "delete below" ? made[0]
                                                                 : made[2];
            store->deletePbContents({doomed}, [&] { done = true; });
        }
        QTRY_VERIFY(done);

        TableView* table = list.tableView();
        // selectedRow is -1 when no row is selected; dropping the selection must also emit a
        // single null current record.
        const qint64 row = table->selectedRow();
        if (!stays) {
            QCOMPARE(row, -1);
            QVERIFY(!list.currentContent().get());
            QCOMPARE(heard, QList<ContentPtr>{nullptr});
        } else {
            QVERIFY(row >= 0);
            QCOMPARE(list.contentWithRow(row)->uuid(), made[2]->uuid());
            QCOMPARE(rowText(row), QStringLiteral("r2"));
            QVERIFY(table->rowViewAtRow(row, false)->isSelected());
            // What the tools act on is what is highlighted: after a reload, its new object.
            QCOMPARE(list.currentContent().get(), list.contentWithRow(row));
            // Only a reload makes new record objects, so only then is a new current record heard;
            // the other changes keep the same object and emit nothing.
            QCOMPARE(heard.isEmpty(), change != "reload");
        }
        // Exactly one visible row, the selected one, may be drawn as selected; with no selection,
        // none may.
        for (qint64 other : table->visibleRows()) {
            QCOMPARE(table->rowViewAtRow(other, false)->isSelected(), other == row);
        }
        // Following the record copies nothing.
        QVERIFY(pasteboard_->ownItems().isEmpty());
    }

    // 60 records in a 400-pixel list: onScreen rows are visible, and there is one child controller
    // per visible row. After scrolling to row 50 the controllers still match the visible rows, row
    // 50 shows r9 (59 - 50), and row 0 no longer has a view.
    void rowsAreMadeOnlyForWhatIsOnScreen()
    {
        insertTexts(60);
        CategoryListViewController& list = showList(CategoryListViewController::Recents, 400);
        QCOMPARE(list.tableView()->numberOfRows(), 60);
        const int onScreen = 400 / CategoryListViewController::kRowHeight + 1;
        QCOMPARE(list.tableView()->visibleRows().size(), onScreen);
        QCOMPARE(list.childViewControllers().size(), onScreen);
        QCOMPARE(rowText(0), QStringLiteral("r59"));
        list.tableView()->scrollRowToVisible(50);
        QVERIFY(list.tableView()->visibleRows().size() <= onScreen + 1);
        QCOMPARE(list.childViewControllers().size(), list.tableView()->visibleRows().size());
        QCOMPARE(rowText(50), QStringLiteral("r9"));
        QVERIFY(!list.tableView()->rowViewAtRow(0, false));
    }

    // Image rows that scrolled by before their icon came ask for it no more; the rows on screen
    // get theirs.
    void scrollingPastImagesKeepsOnlyTheShownRowsWaiting()
    {
        // Forty image records are inserted and the list is scrolled a page at a time to the
        // bottom. Pending requests may then be at most the rows on screen, so the rows passed over
        // must have withdrawn theirs. Each shown row then gets its icon and nothing stays pending.
        for (int i = 0; i < 40; ++i) {
            QVERIFY(HistoryRecords::insert(
                HistoryRecords::make(PBContent::Image, QString(), 1000 + i)));
        }
        CategoryListViewController& list = showList(CategoryListViewController::Image, 400);
        QScrollBar* bar = list.tableView()->verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
        }
        const QList<qint64> shown = list.tableView()->visibleRows();
        QVERIFY(RowIconLoader::shared().pending() <= shown.size());
        for (qint64 row : shown) {
            auto* rowView =
                static_cast<MyTableRowView*>(list.tableView()->rowViewAtRow(row, false));
            QTRY_VERIFY(rowView->contentVC()->iconView()->image());
        }
        QCOMPARE(RowIconLoader::shared().pending(), 0);
    }

    // Newest first shows r2 on top; ascending shows r0 on top and r2 at row 2. contentWithRow
    // returns null for rows outside 0 .. 2, here 3 and -1.
    void ascendingShowsTheOldestFirst()
    {
        insertTexts(3);
        CategoryListViewController& list = showList(CategoryListViewController::Recents);
        QCOMPARE(rowText(0), QStringLiteral("r2"));
        list.setAsc(true);
        QCOMPARE(rowText(0), QStringLiteral("r0"));
        QCOMPARE(rowText(2), QStringLiteral("r2"));
        QCOMPARE(list.contentWithRow(0)->keyword(), QStringLiteral("r0"));
        QVERIFY(!list.contentWithRow(3));
        QVERIFY(!list.contentWithRow(-1));
        list.setAsc(false);
        QCOMPARE(rowText(0), QStringLiteral("r2"));
    }

    // A click on a new row copies exactly once: the change count rises by 1 and the pasteboard
    // holds the record's single text entry. The selected row view gets one CopyAnimationView;
    // clicking the same row again copies nothing.
    void clickCopiesAndPlaysTheConfirmation()
    {
        const ContentList made = insertTexts(3);
        CategoryListViewController& list = showList(CategoryListViewController::Recents);
        const qint64 before = pasteboard_->changeCount();
        QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {}, rowCentre(1));
        QCOMPARE(list.currentContent().get(), made[1]);
        QCOMPARE(pasteboard_->changeCount(), before + 1);
        QCOMPARE(written(*pasteboard_), QList<QByteArray>{"public.utf8-plain-text=r1"});
        MyTableRowView* rowView = list.selectRowView();
        QVERIFY(rowView);
        QVERIFY(rowView->isSelected());
        QCOMPARE(
            rowView->contentVC()->animationContainer()->findChildren<CopyAnimationView*>().size(),
            1);
        // The same row again: no change of selection, nothing copied.
        QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {}, rowCentre(1));
        QCOMPARE(pasteboard_->changeCount(), before + 1);
    }

    // Every arrow key that changes the selection copies the newly selected record. Down on the
    // last row changes nothing, so the change count stays the same.
    void arrowKeysCopyEachNewlySelectedRecord()
    {
        const ContentList made = insertTexts(3);
        CategoryListViewController& list = showList(CategoryListViewController::Recents);
        list.tableView()->setFocus();
        QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {}, rowCentre(0));
        QCOMPARE(written(*pasteboard_), QList<QByteArray>{"public.utf8-plain-text=r2"});
        QTest::keyClick(list.tableView(), Qt::Key_Down);
        QCOMPARE(list.currentContent().get(), made[1]);
        QCOMPARE(written(*pasteboard_), QList<QByteArray>{"public.utf8-plain-text=r1"});
        QTest::keyClick(list.tableView(), Qt::Key_Down);
        QCOMPARE(written(*pasteboard_), QList<QByteArray>{"public.utf8-plain-text=r0"});
        const qint64 count = pasteboard_->changeCount();
        QTest::keyClick(list.tableView(), Qt::Key_Down); // already the last row
        QCOMPARE(pasteboard_->changeCount(), count);
        QTest::keyClick(list.tableView(), Qt::Key_Up);
        QCOMPARE(written(*pasteboard_), QList<QByteArray>{"public.utf8-plain-text=r1"});
    }

    // Types and data pair by position up to the shorter list, so "public.rtf" and "surplus" are
    // dropped. With no types nothing is written, whatever the data.
    void copyWritesTypesAndDataPairedByPosition_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QList<QByteArray>>("data");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("three types, two data")
            << QStringList{"public.html", "public.utf8-plain-text", "public.rtf"}
            << QList<QByteArray>{"<b>x</b>", "x"}
            << QList<QByteArray>{"public.html=<b>x</b>", "public.utf8-plain-text=x"};
        QTest::newRow("two types, three data")
            << QStringList{"public.html", "public.utf8-plain-text"}
            << QList<QByteArray>{"<b>x</b>", "x", "surplus"}
            << QList<QByteArray>{"public.html=<b>x</b>", "public.utf8-plain-text=x"};
        QTest::newRow("no types") << QStringList{} << QList<QByteArray>{"x"} << QList<QByteArray>{};
    }

    void copyWritesTypesAndDataPairedByPosition()
    {
        QFETCH(QStringList, types);
        QFETCH(QList<QByteArray>, data);
        QFETCH(QList<QByteArray>, expected);
        ContentPtr content = HistoryRecords::make(PBContent::Text, QStringLiteral("x"), 10);
        content->setPasteboardTypes(types);
        content->setDataArray(data);
        QVERIFY(HistoryRecords::insert(content));
        CategoryListViewController& list = showList(CategoryListViewController::Recents);
        pasteboard_->copyFromOtherApplication({});
        QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {}, rowCentre(0));
        QCOMPARE(written(*pasteboard_), expected);
    }

    void deleteKey_data()
    {
        QTest::addColumn<bool>("withCurrent");
        QTest::addColumn<int>("key");
        QTest::newRow("backspace, no current record") << false << int(Qt::Key_Backspace);
        QTest::newRow("backspace with a current record") << true << int(Qt::Key_Backspace);
        QTest::newRow("delete with a current record") << true << int(Qt::Key_Delete);
    }

    // The key reaches the host first whether or not anything is deleted, Delete included. With no
    // current record nothing is deleted. Clicking row 0 makes made[1] (r1) current, so deleting it
    // leaves only r0, and the current record becomes empty.
    void deleteKey()
    {
        QFETCH(bool, withCurrent);
        QFETCH(int, key);
        const ContentList made = insertTexts(2);
        CategoryListViewController& list = showList(CategoryListViewController::Recents);
        if (withCurrent) {
            QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {}, rowCentre(0));
            QCOMPARE(list.currentContent().get(), made[1]);
        }
        QTest::keyClick(list.tableView(), Qt::Key(key));
        QCOMPARE(host_->keys, QList<int>{key}); // passed on first, Delete included
        if (!withCurrent) {
            QCOMPARE(DBManager::sharedManager()->recentItems().size(), 2);
            return;
        }
        QTRY_COMPARE(DBManager::sharedManager()->recentItems().size(), 1);
        QTRY_VERIFY(!list.currentContent().get());
        QCOMPARE(list.tableView()->numberOfRows(), 1);
        QCOMPARE(rowText(0), QStringLiteral("r0"));
        // Other keys go on to the enclosing view only.
        QTest::keyClick(list.tableView(), Qt::Key_A);
        QCOMPARE(host_->keys.last(), int(Qt::Key_A));
        QCOMPARE(DBManager::sharedManager()->recentItems().size(), 1);
    }

    // In Search the list has no contents until a keyword is set. "r" then "ap" is set in quick
    // succession five times. After apple is found the test waits 50 ms more, so a late "r" search
    // that finished afterwards would show three rows instead of one.
    void searchShowsTheLatestKeywordOnly()
    {
        insertTexts(3);
        QVERIFY(HistoryRecords::insert(
            HistoryRecords::make(PBContent::Text, QStringLiteral("apple"), 2000)));
        QVERIFY(HistoryRecords::insert(
            HistoryRecords::make(PBContent::Text, QStringLiteral("banana"), 2001)));
        CategoryListViewController& list = showList(CategoryListViewController::Search);
        QVERIFY(!list.contents());
        // Quick typing: whichever search ends last, only the results of "ap" count.
        for (int round = 0; round < 5; ++round) {
            list.setKeyword(QStringLiteral("r"));
            list.setKeyword(QStringLiteral("ap"));
            QTRY_VERIFY(list.contents() && list.contents()->size() == 1);
            QTest::qWait(50);
            QCOMPARE(list.contents()->size(), 1);
            QCOMPARE(rowText(0), QStringLiteral("apple"));
        }
        // Emptied while a search runs: stays empty.
        list.setKeyword(QStringLiteral("r"));
        list.setKeyword(QString());
        QTest::qWait(200);
        QVERIFY(list.contents() && list.contents()->isEmpty());
        QVERIFY(list.empty().get());
        QCOMPARE(list.emptyView()->viewWithTag(1)->text(), QStringLiteral("No Result"));
        // Nothing found.
        list.setKeyword(QStringLiteral("cherry"));
        QTest::qWait(200);
        QVERIFY(list.empty().get());
    }

    // The chosen search row stays chosen through the next keyword's results (new objects) when
    // they hold its record, wherever it is among them, and goes when they do not.
    void aSearchKeepsTheChosenRecordAcrossKeywords_data()
    {
        // "r1" matches r13, r12, r11, r10 and r1, newest first, so r10 sits at row 3. Then "r10"
        // leaves it alone at row 0, and "r1" again keeps it at row 3. "r" lists r13 .. r0 with r10
        // still fourth, at row 3, and "r2" does not contain it, so nothing is selected.
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("row");
        QTest::newRow("narrowed") << "r10" << 0;
        QTest::newRow("the same again") << "r1" << 3;
        QTest::newRow("widened") << "r" << 3; // r13 .. r0
        QTest::newRow("without it") << "r2" << -1;
    }

    // Waiting until row 0 holds a different object than before shows that the next keyword's
    // results have arrived. A kept selection must point at the new result object for made[10], not
    // at the chosen one.
    void aSearchKeepsTheChosenRecordAcrossKeywords()
    {
        QFETCH(QString, next);
        QFETCH(int, row);
        const ContentList made = insertTexts(14); // r0 .. r13
        CategoryListViewController& list = showList(CategoryListViewController::Search);
        list.setKeyword(QStringLiteral("r1"));
        QTRY_COMPARE(list.tableView()->numberOfRows(), 5); // r13 .. r10, r1
        QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {}, rowCentre(3));
        QTRY_VERIFY(list.currentContent().get());
        QCOMPARE(list.currentContent().get()->uuid(), made[10]->uuid());
        const ContentPtr chosen = list.currentContent().get();
        const ContentPtr firstBefore = list.contentWithRow(0);
        pasteboard_->clearContents();

        list.setKeyword(next);
        QTRY_VERIFY(list.contentWithRow(0) && list.contentWithRow(0) != firstBefore);
        TableView* table = list.tableView();
        QCOMPARE(table->selectedRow(), qint64(row));
        if (row < 0) {
            QVERIFY(!list.currentContent().get());
        } else {
            QCOMPARE(list.contentWithRow(row)->uuid(), made[10]->uuid());
            QCOMPARE(list.currentContent().get(), list.contentWithRow(row));
            QVERIFY(list.currentContent().get() != chosen);
        }
        // Following the record copies nothing.
        QVERIFY(pasteboard_->ownItems().isEmpty());
    }

    // Deleting the current search result clears the current record but keeps its row until the
    // next search runs; searching "apple" again then finds nothing.
    void deletingASearchResultKeepsItsRowUntilTheNextKeyword()
    {
        QVERIFY(HistoryRecords::insert(
            HistoryRecords::make(PBContent::Text, QStringLiteral("apple"), 2000)));
        CategoryListViewController& list = showList(CategoryListViewController::Search);
        list.setKeyword(QStringLiteral("apple"));
        QTRY_COMPARE(list.tableView()->numberOfRows(), 1);
        QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {}, rowCentre(0));
        // A search record is a new object, never the store's list entry.
        QVERIFY(!DBManager::sharedManager()->recentItems().contains(list.currentContent().get()));
        list.deleteCurrentContent();
        QTRY_VERIFY(!list.currentContent().get());
        QCOMPARE(list.tableView()->numberOfRows(), 1);
        list.setKeyword(QStringLiteral("apple"));
        QTRY_COMPARE(list.tableView()->numberOfRows(), 0);
    }
};

QUILLBOX_TEST_MAIN(TestCategoryListViewController)
#include "tst_categorylistviewcontroller.moc"
