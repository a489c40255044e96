/*
 * Drives the category page on the offscreen platform, over the real store in a temporary home,
 * with the pasteboard, workspace, alerts and notifier swapped for fakes once in initTestCase. Each
 * test seeds records through HistoryRecords, builds a fresh page in its own window with showPage,
 * acts on it, and checks the tool containers, the preview pane, the mark and sort images, the
 * clear sheet and the store's history. The history is compared as keyword-to-marked snapshots
 * taken before and after. The cleanup slot drops the page and window and empties the store and the
 * fakes' logs, so no test sees another's records.
 */
#include "platform/Platform.h"
#include "shell/CategoryItemViewController.h"
#include "shell/CategoryListViewController.h"
#include "shell/CategoryViewController.h"
#include "shell/MyTableRowView.h"
#include "shell/PreviewViewController.h"
#include "shell/QuickLookView.h"
#include "store/DataManager.h"
#include "store/Utils.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/common/WebEngineEnvironment.h"
#include "tests/fakes/FakeAlertPresenter.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"
#include "tests/shell/HistoryRecords.h"
#include "views/HighlightButton.h"
#include "views/TemplateButton.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWebEngineView>

namespace {

using Category = CategoryListViewController::FetchCategory;
using Records = QMap<QString, bool>; // keyword -> marked

// Every record of the history.
Records history()
{
    Records records;
    // Keyed by keyword, so records sharing a keyword collapse into one entry, and a record without
    // a keyword falls under an empty key.
    for (const ContentPtr& content : DBManager::sharedManager()->recentItems()) {
        records.insert(content->keyword().value_or(QString()), content->marked());
    }
    return records;
}

// These two strings are both a record's text and its keyword; tests find the file record by
// comparing keywords with kFile, and opening it is expected to raise the moved-file alert.
const QString kUrl = QStringLiteral("http://127.0.0.1:9/page");
const QString kFile = QStringLiteral("/nonexistent/quillbox/report.pdf");

} // namespace

// The category page on the offscreen platform, over the real store in a temporary home.
class TestCategoryViewController : public QObject {
    Q_OBJECT

    TempHome home_;
    // Shared pointers let the test read each fake's log (opened URLs, revealed files, shown
    // alerts) after handing the same object to Platform.
    std::shared_ptr<FakePasteboard> pasteboard_ = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeWorkspace> workspace_ = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeAlertPresenter> alerts_ = std::make_shared<FakeAlertPresenter>();
    // cleanup resets the page before its window, the same order in which these members would be
    // destroyed.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<CategoryViewController> page_;

    // Replaces any earlier page and window; the category is set before view() first builds the
    // page, and the page's view is sized to fill the window.
    CategoryViewController& showPage(qint64 category)
    {
        window_ = std::make_unique<QWidget>();
        // A fixed size gives the containers real geometry for the layout comparisons.
        window_->resize(900, 560);
        page_ = std::make_unique<CategoryViewController>();
        page_->setFetchCategory(category);
        page_->view()->setParent(window_.get());
        page_->view()->setGeometry(window_->rect());
        window_->show();
        QApplication::setActiveWindow(window_.get());
        // QVERIFY returns from the function it is in, which must return void; wrapping it in a
        // lambda records the failure while showPage can still return its reference.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(window_.get())); }();
        return *page_;
    }

    // Dates order the list: a higher date is newer and comes first by default, so a record dated
    // 20 is shown above one dated 10.
    static ContentPtr insert(qint64 kind, const QString& text, double date, bool marked = false)
    {
        ContentPtr content = HistoryRecords::make(kind, text, date);
        [&] { QVERIFY(HistoryRecords::insert(content)); }();
        if (marked) {
            // Marking goes through the same path the app uses, then waits until the store's marked
            // list holds the record, so a test starts with the flag stored.
            Utils::toggleMarked({content}, [] {});
            [&] { QTRY_VERIFY(DBManager::sharedManager()->markedItems().contains(content)); }();
        }
        return content;
    }

    // One record of every kind, three of them marked.
    static void seed()
    {
        insert(PBContent::Text, QStringLiteral("text plain"), 100);
        insert(PBContent::Text, QStringLiteral("text marked"), 200, true);
        insert(PBContent::Image, QStringLiteral("image"), 300, true);
        insert(PBContent::Url, kUrl, 400);
        insert(PBContent::File, kFile, 500, true);
    }

    static void choose(CategoryViewController& page, qint64 row)
    {
        // The wait fails if the selected row does not give the page a current record.
        page.listViewController()->tableView()->selectRow(row);
        QTRY_VERIFY(page.currentContent());
    }

    static QString imageName(HighlightButton* button)
    {
        // An empty name means the button has no image.
        return button->image() ? button->image()->name() : QString();
    }

    // Which of the pane's views show: "web", "quicklook", "text".
    static QStringList previewShows(CategoryViewController& page)
    {
        // Names are listed in the fixed order web, quicklook, text; an empty list means the pane
        // shows nothing.
        PreviewViewController* pane = page.previewVC();
        QStringList names;
        if (pane->webView()->isVisible()) {
            names << "web";
        }
        if (pane->previewView()->isVisible()) {
            names << "quicklook";
        }
        if (pane->textScrollView()->isVisible()) {
            names << "text";
        }
        return names;
    }

    static QAbstractButton* button(QMessageBox* sheet, const char* title)
    {
        // Matches the exact button text; returns null when no button has it.
        for (QAbstractButton* button : sheet->buttons()) {
            if (button->text() == QLatin1String(title)) {
                return button;
            }
        }
        return nullptr;
    }

    QMessageBox* askToClear(CategoryViewController& page)
    {
        // The confirmation must exist right after the click; only its showing is awaited.
        page.emptyButton()->click();
        QMessageBox* sheet = page.emptyConfirmation();
        [&] {
            QVERIFY(sheet);
            QTRY_VERIFY(sheet->isVisible());
        }();
        return sheet;
    }

public:
    static void initMain() { WebEngineEnvironment::prepare(); }

private slots:
    // The fakes go in before the shared store is first created, which happens here once for all
    // tests.
    void initTestCase()
    {
        Platform::setPasteboard(pasteboard_);
        Platform::setWorkspace(workspace_);
        Platform::setAlerts(alerts_);
        Platform::setNotifier(std::make_shared<FakeNotifier>());
        DBManager::sharedManager();
    }

    // Clearing the fakes' logs matters because tests compare them against exact lists.
    void cleanup()
    {
        page_.reset();
        window_.reset();
        HistoryRecords::clear();
        workspace_->openedUrls.clear();
        workspace_->revealed.clear();
        alerts_->shown.clear();
    }

    void toolBarFollowsTheListsEmptiness()
    {
        CategoryViewController& page = showPage(Category::Recents);
        // With an empty list, both tool rows and every preview view stay hidden.
        QVERIFY(page.toolsContainer()->isHidden());
        QVERIFY(page.previewToolsContainer()->isHidden());
        QVERIFY(previewShows(page).isEmpty());
        // The list and the pane are the page's children and fill their containers.
        QCOMPARE(page.listViewController()->parentViewController(), &page);
        QCOMPARE(page.previewVC()->parentViewController(), &page);
        QCOMPARE(page.listViewController()->view()->parentWidget(), page.listContainer());
        QCOMPARE(page.listViewController()->view()->geometry(), page.listContainer()->rect());
        QCOMPARE(page.previewVC()->view()->geometry(), page.previewContainer()->rect());

        insert(PBContent::Text, QStringLiteral("first"), 10);
        // A new record shows the tools without waiting, while hiding after a clear is awaited.
        QVERIFY(page.toolsContainer()->isVisible());
        QVERIFY(page.previewToolsContainer()->isHidden()); // nothing chosen yet
        HistoryRecords::clear();
        QTRY_VERIFY(page.toolsContainer()->isHidden());
    }

    void recordToolsByKind_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("preview");
        QTest::newRow("text") << qint64(PBContent::Text) << "a note" << false << "text";
        QTest::newRow("image") << qint64(PBContent::Image) << "image" << false << "quicklook";
        QTest::newRow("file") << qint64(PBContent::File) << kFile << true << "quicklook";
        QTest::newRow("url") << qint64(PBContent::Url) << kUrl << true << "web";
    }

    void recordToolsByKind()
    {
        QFETCH(qint64, kind);
        QFETCH(QString, text);
        QFETCH(bool, opens);
        QFETCH(QString, preview);
        ContentPtr content = HistoryRecords::make(kind, text, 10);
        // The pane reads a text record from its data file, as a stored record has it.
        content->setDataPathArray(DataManager::sharedManager().saveDataOfContent(
            content->uuid(), content->pasteboardTypes(), content->dataArray()));
        QVERIFY(HistoryRecords::insert(content));
        CategoryViewController& page = showPage(Category::Recents);
        QVERIFY(page.previewToolsContainer()->isHidden());

        // The only record is row 0.
        choose(page, 0);
        QCOMPARE(page.currentContent(), content);
        QVERIFY(page.previewToolsContainer()->isVisible());
        QCOMPARE(page.openContainer()->isVisible(), opens);
        QTRY_COMPARE(previewShows(page), QStringList{preview});

        // Open is clicked for every kind; only URLs reach the workspace and only the missing file
        // raises an alert.
        page.openButton()->click();
        if (kind == PBContent::Url) {
            QCOMPARE(workspace_->openedUrls, QList<QUrl>{QUrl(kUrl)});
        }
        if (kind == PBContent::File) {
            QCOMPARE(alerts_->shown, QStringList{"File has been moved"});
        }

        // Choosing nothing hides the tools and empties the preview.
        page.listViewController()->tableView()->selectRow(-1);
        QTRY_VERIFY(!page.currentContent());
        QVERIFY(page.previewToolsContainer()->isHidden());
        QCOMPARE(previewShows(page), QStringList());
    }

    void noRecordToolActsWithoutARecord()
    {
        seed();
        CategoryViewController& page = showPage(Category::Recents);
        const Records before = history();
        pasteboard_->clearContents();
        // Taken after clearing, so any item the tools wrote would raise this count.
        const auto written = pasteboard_->ownItems().size();
        // The slots are called directly because their buttons are hidden without a record.
        page.onOpenButton();
        page.onBookmarkButton();
        page.onCopyButton();
        page.onDeleteButton();
        QCOMPARE(history(), before);
        QCOMPARE(pasteboard_->ownItems().size(), written);
        QVERIFY(workspace_->openedUrls.isEmpty() && workspace_->revealed.isEmpty());
    }

    void markImageFollowsTheCurrentRecord()
    {
        ContentPtr older = insert(PBContent::Text, QStringLiteral("older"), 10);
        ContentPtr newer = insert(PBContent::Text, QStringLiteral("newer"), 20);
        CategoryViewController& page = showPage(Category::Recents);
        choose(page, 0);
        QCOMPARE(page.currentContent(), newer);
        QCOMPARE(imageName(page.markButton()), QStringLiteral("bookmark_n"));

        // The mark button flips the flag, stores it, and the image follows.
        page.markButton()->click();
        // The flag flips at once; the store's marked list is awaited.
        QVERIFY(newer->marked());
        QCOMPARE(imageName(page.markButton()), QStringLiteral("bookmark_s"));
        QTRY_VERIFY(DBManager::sharedManager()->markedItems().contains(newer));

        // The row's own mark button flips the same record, and the page's image follows.
        MyTableRowView* row = page.listViewController()->selectRowView();
        QVERIFY(row);
        row->contentVC()->bookmarkButton()->click();
        QVERIFY(!newer->marked());
        QCOMPARE(imageName(page.markButton()), QStringLiteral("bookmark_n"));

        // The previous record is followed no more.
        choose(page, 1);
        QCOMPARE(page.currentContent(), older);
        QCOMPARE(imageName(page.markButton()), QStringLiteral("bookmark_n"));
        // After choosing the older record, marking the newer one must not move the page's image.
        Utils::toggleMarked({newer}, [] {});
        QCOMPARE(imageName(page.markButton()), QStringLiteral("bookmark_n"));
        QTRY_VERIFY(DBManager::sharedManager()->markedItems().contains(newer));
    }

    void sortButtonFlipsTheOrderAndItsImage()
    {
        insert(PBContent::Text, QStringLiteral("older"), 10);
        insert(PBContent::Text, QStringLiteral("newer"), 20);
        CategoryViewController& page = showPage(Category::Recents);
        CategoryListViewController* list = page.listViewController();
        const auto firstRow = [&] { return list->contentWithRow(0)->keyword().value(); };
        QCOMPARE(imageName(page.sortButton()), QStringLiteral("sort_aes"));
        QCOMPARE(firstRow(), QStringLiteral("newer"));

        page.sortButton()->click();
        QVERIFY(list->asc());
        QCOMPARE(imageName(page.sortButton()), QStringLiteral("sort_desc"));
        QCOMPARE(firstRow(), QStringLiteral("older"));

        page.sortButton()->click();
        QVERIFY(!list->asc());
        QCOMPARE(imageName(page.sortButton()), QStringLiteral("sort_aes"));
        QCOMPARE(firstRow(), QStringLiteral("newer"));
    }

    void clearAsksInASheet()
    {
        seed();
        CategoryViewController& page = showPage(Category::Recents);
        QMessageBox* sheet = askToClear(page);
        QCOMPARE(sheet->text(), QStringLiteral("Are you sure you want to clear the list?"));
        QVERIFY(sheet->informativeText().isEmpty());
        QCOMPARE(sheet->parentWidget(), window_.get());
        // The sheet is window-modal on the page's window, with Cancel as both default and escape
        // button, so Return and Escape keep the list.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->buttons().size(), 2);
        QVERIFY(button(sheet, "Clear"));
        QCOMPARE(sheet->defaultButton(), button(sheet, "Cancel"));
        QCOMPARE(sheet->escapeButton(), button(sheet, "Cancel"));
        // A second press while it is shown asks nothing more.
        page.onEmptyButton();
        QCOMPARE(page.emptyConfirmation(), sheet);
        QCOMPARE(window_->findChildren<QMessageBox*>().size(), 1);
        // The default is Cancel, so this only dismisses, and the page forgets the sheet.
        sheet->defaultButton()->click();
        QTRY_VERIFY(!page.emptyConfirmation());
    }

    void onlyClearActs_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Return takes the default") << "return";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("closed") << "close";
    }

    void onlyClearActs()
    {
        QFETCH(QString, answer);
        seed();
        const Records before = history();
        CategoryViewController& page = showPage(Category::Recents);
        QMessageBox* sheet = askToClear(page);
        if (answer == QLatin1String("cancel")) {
            button(sheet, "Cancel")->click();
        } else if (answer == QLatin1String("return")) {
            QTest::keyClick(sheet, Qt::Key_Return);
        } else if (answer == QLatin1String("escape")) {
            QTest::keyClick(sheet, Qt::Key_Escape);
        } else {
            sheet->close();
        }
        QTRY_VERIFY(!page.emptyConfirmation());
        // Give a wrong deletion every chance to land.
        bool reloaded = false;
        // The block runs once the full reload is done, so waiting for it lets any stray deletion
        // reach the store's lists first.
        DBManager::sharedManager()->fetchAllItemsWithBlock([&] { reloaded = true; });
        QTRY_VERIFY(reloaded);
        QCOMPARE(history(), before);
    }

    void clearByCategory_data()
    {
        QTest::addColumn<qint64>("category");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<Records>("left");
        const Records all{{"text plain", false},
                          {"text marked", true},
                          {"image", true},
                          {kUrl, false},
                          {kFile, true}};
        const auto without = [&](const QStringList& gone) {
            Records records = all;
            for (const QString& keyword : gone) {
                records.remove(keyword);
            }
            return records;
        };
        // Clearing Recents removes every record, including marked ones.
        QTest::newRow("Recents: everything, marked too")
            << qint64(Category::Recents) << QString() << Records();
        QTest::newRow("Text: every text")
            << qint64(Category::Text) << QString() << without({"text plain", "text marked"});
        QTest::newRow("Image") << qint64(Category::Image) << QString() << without({"image"});
        QTest::newRow("URL") << qint64(Category::Url) << QString() << without({kUrl});
        QTest::newRow("File") << qint64(Category::File) << QString() << without({kFile});
        // The marked page only unmarks, so every record remains with its flag false.
        Records unmarked = all;
        for (auto it = unmarked.begin(); it != unmarked.end(); ++it) {
            it.value() = false;
        }
        QTest::newRow("Marked: unmarks, deletes nothing")
            << qint64(Category::Marked) << QString() << unmarked;
        // Searching "text" matches just the two text keywords, so clearing removes those two.
        QTest::newRow("Search: the results only")
            << qint64(Category::Search) << "text" << without({"text plain", "text marked"});
    }

    void clearByCategory()
    {
        QFETCH(qint64, category);
        QFETCH(QString, keyword);
        QFETCH(Records, left);
        seed();
        CategoryViewController& page = showPage(category);
        if (!keyword.isEmpty()) {
            page.setKeyword(keyword);
            // With "text", the plain and marked text records make two rows.
            QTRY_COMPARE(page.listViewController()->tableView()->numberOfRows(), 2);
        }
        QVERIFY(page.toolsContainer()->isVisible());
        QMessageBox* sheet = askToClear(page);
        button(sheet, "Clear")->click();
        // The store's lists follow at once; a search's results are objects of their own, so
        // the lists lose them only at the next full reload.
        if (category != Category::Search) {
            QTRY_COMPARE(history(), left);
        }
        bool reloaded = false;
        DBManager::sharedManager()->fetchAllItemsWithBlock([&] { reloaded = true; });
        QTRY_VERIFY(reloaded);
        QCOMPARE(history(), left);
        // A search page keeps its results, so only other pages are expected to hide their tools.
        if (category != Category::Search) {
            QTRY_VERIFY(page.toolsContainer()->isHidden());
        }
    }

    void deleteButtonHidesTheToolsAndEmptiesThePreview()
    {
        seed();
        // The Text page lists the two text records; row 0 is the marked one (date 200).
        CategoryViewController& page = showPage(Category::Text);
        choose(page, 0);
        const ContentPtr chosen = page.currentContent();
        QTRY_VERIFY(!previewShows(page).isEmpty());
        page.deleteButton()->click();
        QTRY_VERIFY(!page.currentContent());
        QVERIFY(page.previewToolsContainer()->isHidden());
        QCOMPARE(previewShows(page), QStringList());
        QVERIFY(!history().contains(chosen->keyword().value()));
        // Five seeded records less the deleted one leave four.
        QCOMPARE(history().size(), 4);
    }

    void aRecordDeletedElsewhereLeavesThePage_data()
    {
        QTest::addColumn<qint64>("category");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("how");
        QTest::newRow("Recents, its kind's page cleared")
            << qint64(Category::Recents) << QString() << "clear File";
        QTest::newRow("Recents, deleted on another page")
            << qint64(Category::Recents) << QString() << "delete on File";
        QTest::newRow("File, deleted on Recents")
            << qint64(Category::File) << QString() << "delete on Recents";
        QTest::newRow("Marked, the history cleared")
            << qint64(Category::Marked) << QString() << "clear Recents";
        QTest::newRow("a search result, its kind's page cleared")
            << qint64(Category::Search) << QStringLiteral("report") << "clear File";
        QTest::newRow("a search result, deleted on Recents")
            << qint64(Category::Search) << QStringLiteral("report") << "delete on Recents";
    }

    void aRecordDeletedElsewhereLeavesThePage()
    {
        QFETCH(qint64, category);
        QFETCH(QString, keyword);
        QFETCH(QString, how);
        seed();
        CategoryViewController& page = showPage(category);
        if (!keyword.isEmpty()) {
            page.setKeyword(keyword);
            // "report" matches only the file record's keyword, so the search shows one row.
            QTRY_COMPARE(page.listViewController()->tableView()->numberOfRows(), 1);
        }
        CategoryListViewController* list = page.listViewController();
        // Walks the rows until the file record; the loop stops early if a row has no record, and
        // on Recents the file is row 0 as the newest.
        qint64 row = 0;
        while (list->contentWithRow(row) && list->contentWithRow(row)->keyword() != kFile) {
            ++row;
        }
        choose(page, row);
        QCOMPARE(page.currentContent()->keyword(), kFile);
        QTRY_VERIFY(!previewShows(page).isEmpty());
        QVERIFY(page.previewToolsContainer()->isVisible());

        // Another page acts, as the user would in another tab.
        QWidget otherWindow;
        otherWindow.resize(900, 560);
        // This second page lives in its own window and is not activated or awaited.
        CategoryViewController other;
        other.setFetchCategory(how.endsWith("File") ? Category::File : Category::Recents);
        other.view()->setParent(&otherWindow);
        other.view()->setGeometry(otherWindow.rect());
        otherWindow.show();
        if (how.startsWith("clear")) {
            QMessageBox* sheet = askToClear(other);
            button(sheet, "Clear")->click();
        } else {
            // Row 0 is the file record both on the File page and on Recents, where it is newest.
            other.listViewController()->tableView()->selectRow(0);
            QTRY_COMPARE(other.currentContent()->keyword(), kFile);
            other.deleteButton()->click();
        }
        // The store's change is awaited before checking that the first page let go of the record.
        QTRY_VERIFY(!history().contains(kFile));

        // The page, the list and the selection all forget the deleted record, and the pane
        // empties.
        QTRY_VERIFY(!page.currentContent());
        QVERIFY(!list->currentContent().get());
        QCOMPARE(list->tableView()->selectedRow(), -1);
        QVERIFY(page.previewToolsContainer()->isHidden());
        QCOMPARE(previewShows(page), QStringList());
        // Its Copy has nothing to put back.
        pasteboard_->clearContents();
        // With no current record, the list's copy writes nothing.
        list->copyCurrentContent();
        QVERIFY(pasteboard_->ownItems().isEmpty());
    }

    void copyButtonWritesTheRecordBack()
    {
        insert(PBContent::Text, QStringLiteral("copied text"), 10);
        CategoryViewController& page = showPage(Category::Recents);
        choose(page, 0);
        pasteboard_->clearContents();
        QVERIFY(pasteboard_->ownItems().isEmpty());
        page.copyButton()->click();
        // One pasteboard item is written, with the record's text under the string type.
        QCOMPARE(pasteboard_->ownItems().size(), 1);
        QCOMPARE(pasteboard_->ownItems().first().dataForType(PasteboardTypes::String),
                 QByteArray("copied text"));
    }

    void keywordReachesTheListOnlyOnceLoaded()
    {
        insert(PBContent::Text, QStringLiteral("needle"), 10);
        auto early = std::make_unique<CategoryViewController>();
        early->setFetchCategory(Category::Search);
        early->setKeyword(QStringLiteral("needle"));
        QCOMPARE(early->keyword(), QStringLiteral("needle"));
        // The list controller does not exist until view() builds the page.
        QVERIFY(!early->listViewController());
        early->view();
        QVERIFY(early->listViewController()->keyword().isEmpty());
        // The early page is dropped before showPage builds the one under test.
        early.reset();

        CategoryViewController& page = showPage(Category::Search);
        page.setKeyword(QStringLiteral("needle"));
        // Once built, the keyword reaches the list at once, while its rows arrive later and are
        // awaited.
        QCOMPARE(page.listViewController()->keyword(), QStringLiteral("needle"));
        QTRY_COMPARE(page.listViewController()->tableView()->numberOfRows(), 1);
        QVERIFY(page.toolsContainer()->isVisible());
    }
};

QUILLBOX_TEST_MAIN(TestCategoryViewController)
#include "tst_categoryviewcontroller.moc"
