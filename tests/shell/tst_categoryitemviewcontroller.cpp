/*
 * Tests the history row controller on the offscreen platform against the real store in a temporary
 * home. Each test builds a fresh window and row through showRow, moves the pointer with
 * movePointer, and checks the bookmark and open buttons, the labels, the icon and the animation
 * container. PDF records get their page from a PdfImageHook whose renderer blocks on a
 * RendererGate. While the gate is shut the test can delete records or drop rows, then release it
 * and check RowIconLoader's pending and unfinished counts. initTestCase installs the fake platform
 * services before the store is first reached, and cleanup clears the stored records after every
 * test.
 */
#include "core/NotificationCenter.h"
#include "platform/Platform.h"
#include "resources/Resources.h"
#include "shell/CategoryItemViewController.h"
#include "shell/RowIconLoader.h"
#include "store/DataManager.h"
#include "store/PdfImageHook.h"
#include "store/StringAdd.h"
#include "store/TimeUpdater.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/common/WebEngineEnvironment.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"
#include "tests/shell/HistoryRecords.h"
#include "views/ImageView.h"
#include "views/TemplateButton.h"
#include "views/TrackingArea.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Holds the PDF renderer, on whichever thread calls it, until opened.
struct RendererGate {
    // Guards open; the renderer thread waits on it while the test thread releases it.
    std::mutex mutex;
    std::condition_variable opened;
    // Once set it stays set, so every later pass returns at once.
    bool open = false;
    // Counts calls to pass; atomic because the renderer bumps it on its own thread while the test
    // polls it from the main thread.
    std::atomic<int> entered{0};

    // Counts the call before blocking, so the test sees that a decode has started even while the
    // gate still holds it.
    void pass()
    {
        ++entered;
        std::unique_lock lock(mutex);
        // The predicate form rechecks open on every wakeup, so a release that came before this
        // wait still lets the renderer through instead of blocking it forever.
        opened.wait(lock, [this] { return open; });
    }
    void release()
    {
        // Setting open under the lock means no waiter can check it, miss the change and then sleep
        // through the notify.
        const std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

// A PDF record whose page, green, is drawn (and its size known) only once the gate opens.
ContentPtr gatedPdfRecord(const std::shared_ptr<RendererGate>& gate)
{
    // The drawn page is 60×85 but the reported size is 595×842; the row's text is expected to show
    // the reported size, not the pixel size.
    QImage page(60, 85, QImage::Format_RGB32);
    page.fill(Qt::green);
    // The hook holds the gate by shared_ptr, so the gate lives as long as any renderer call that
    // may still run. It ignores its Source argument and stays installed until a test installs an
    // empty one.
    PdfImageHook::install([gate, page](const PdfImageHook::Source&) {
        gate->pass();
        return std::optional<PdfImageHook::Page>({page, QSizeF(595, 842)});
    });
    // The data bytes are not a real PDF; only the PDF pasteboard type routes the record to the
    // hooked renderer.
    ContentPtr content = PBImageContent::createInstance();
    content->setPasteboardTypes({PasteboardTypes::PDF});
    content->setDataArray(QList<QByteArray>{"%PDF-1.4 page"});
    return content;
}

// Draws the icon at 32×32 so single pixels can be compared; a null image yields a null QImage, so
// a comparison fails instead of dereferencing null.
QImage rendered(const ImagePtr& image)
{
    return image ? image->icon().pixmap(QSize(32, 32)).toImage() : QImage();
}

} // namespace

// One history row on the offscreen platform, over the real store in a temporary home.
class TestCategoryItemViewController : public QObject {
    Q_OBJECT

    TempHome home_;
    // Owns the host window; row_ is reset before it in cleanup, so the controller goes while the
    // window that parents its view still exists.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<CategoryItemViewController> row_;

    // The view sits at y 20 with height 81 inside a 400×120 window, so window point (5, 5) is off
    // the row and (100, 40) in view coordinates is on it. QVERIFY returns from the function it
    // sits in, so it is wrapped in lambdas here; a failure is still recorded and showRow still
    // returns the row. Passing activeWindow false leaves the window inactive for tests that need
    // another window in front.
    CategoryItemViewController& showRow(const ContentPtr& content, bool activeWindow = true)
    {
        window_ = std::make_unique<QWidget>();
        window_->setGeometry(100, 100, 400, 120);
        row_ = std::make_unique<CategoryItemViewController>();
        row_->setContent(content);
        row_->view()->setParent(window_.get());
        row_->view()->setGeometry(0, 20, 400, 81);
        window_->show();
        if (activeWindow) {
            QApplication::setActiveWindow(window_.get());
            [&] { QVERIFY(QTest::qWaitForWindowActive(window_.get())); }();
        }
        [&] { QVERIFY(QTest::qWaitForWindowExposed(window_.get())); }();
        QTest::mouseMove(window_.get(), QPoint(5, 5)); // off the row
        QTest::mouseMove(window_.get(), QPoint(6, 6));
        return *row_;
    }

    // Each path first puts the pointer on the opposite side, so the row always sees a real enter
    // or leave, wherever the pointer was before.
    void movePointer(bool over)
    {
        if (over) {
            QTest::mouseMove(window_.get(), QPoint(5, 5));
            QTest::mouseMove(row_->view(), QPoint(100, 40));
        } else {
            QTest::mouseMove(row_->view(), QPoint(100, 40));
            QTest::mouseMove(window_.get(), QPoint(5, 5));
        }
    }

public:
    // The pointer on a web address's row starts the web engine.
    static void initMain() { WebEngineEnvironment::prepare(); }

private slots:
    // The fakes are installed before DBManager::sharedManager is first called, so the store starts
    // up with them in place.
    void initTestCase()
    {
        Platform::setPasteboard(std::make_shared<FakePasteboard>());
        Platform::setWorkspace(std::make_shared<FakeWorkspace>());
        Platform::setNotifier(std::make_shared<FakeNotifier>());
        DBManager::sharedManager();
    }

    void cleanup()
    {
        row_.reset();
        window_.reset();
        HistoryRecords::clear();
    }

    // Expected values come from the row's rules. The bookmark shows when the record is marked or
    // the pointer is over the row, and its image name follows the mark alone. The open button
    // shows only with the pointer over a File or Url row. For example, "file unmarked pointer
    // over" expects bookmark shown, bookmark_n, open shown. "text marked pointer outside" expects
    // bookmark shown, bookmark_s, no open.
    void buttonsFollowPointerAndMark_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("pointerOver");
        QTest::addColumn<bool>("bookmarkShown");
        QTest::addColumn<QString>("bookmarkImage");
        QTest::addColumn<bool>("openShown");
        const qint64 kinds[] = {PBContent::Text, PBContent::File, PBContent::Image, PBContent::Url};
        const char* names[] = {"text", "file", "image", "url"};
        for (int k = 0; k < 4; ++k) {
            const bool opens = kinds[k] == PBContent::File || kinds[k] == PBContent::Url;
            for (bool marked : {false, true}) {
                for (bool over : {false, true}) {
                    QTest::addRow("%s %s pointer %s", names[k], marked ? "marked" : "unmarked",
                                  over ? "over" : "outside")
                        << kinds[k] << marked << over << (marked || over)
                        << QString::fromLatin1(marked ? "bookmark_s" : "bookmark_n")
                        << (over && opens);
                }
            }
        }
    }

    // After the pointer leaves, the bookmark must fall back to following the mark alone and the
    // open button must always be hidden.
    void buttonsFollowPointerAndMark()
    {
        QFETCH(qint64, kind);
        QFETCH(bool, marked);
        QFETCH(bool, pointerOver);
        QFETCH(bool, bookmarkShown);
        QFETCH(QString, bookmarkImage);
        QFETCH(bool, openShown);
        ContentPtr content = HistoryRecords::make(kind, QStringLiteral("/tmp/a file"), 1000);
        content->setMarked(marked);
        CategoryItemViewController& row = showRow(content);
        movePointer(pointerOver);
        QCOMPARE(row.bookmarkButton()->isVisible(), bookmarkShown);
        QCOMPARE(row.bookmarkButton()->imageName(), bookmarkImage);
        QVERIFY(row.bookmarkButton()->image()->isTemplate());
        QCOMPARE(row.openButton()->isVisible(), openShown);
        movePointer(false);
        QCOMPARE(row.bookmarkButton()->isVisible(), marked);
        QVERIFY(!row.openButton()->isVisible());
    }

    // The row's window is never made active and another window takes the activation. Hovering then
    // shows no buttons, because the tracking area only reports while its window is the key window.
    void noHoverWhileTheWindowIsNotActive()
    {
        ContentPtr content =
            HistoryRecords::make(PBContent::Url, QStringLiteral("https://a.example"), 1000);
        CategoryItemViewController& row = showRow(content, false);
        QWidget other;
        other.setGeometry(500, 500, 50, 50);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        movePointer(true);
        QVERIFY(!row.bookmarkButton()->isVisible());
        QVERIFY(!row.openButton()->isVisible());
        QCOMPARE(row.trackingArea()->options(),
                 TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveInKeyWindow);
    }

    // The record is inserted first so the mark can reach the store's marked list; QTRY waits
    // because the store may apply the change later.
    void bookmarkButtonMarksAndUnmarks()
    {
        ContentPtr content = HistoryRecords::make(PBContent::Text, QStringLiteral("mark me"), 1000);
        QVERIFY(HistoryRecords::insert(content));
        CategoryItemViewController& row = showRow(content);
        movePointer(true);
        QVERIFY(row.bookmarkButton()->isVisible());
        QTest::mouseClick(row.bookmarkButton(), Qt::LeftButton);
        QTRY_VERIFY(content->marked());
        QCOMPARE(row.bookmarkButton()->imageName(), QStringLiteral("bookmark_s"));
        QTRY_VERIFY(DBManager::sharedManager()->markedItems().contains(content));
        QTest::mouseClick(row.bookmarkButton(), Qt::LeftButton);
        QTRY_VERIFY(!content->marked());
        // Hidden at once, although the pointer is still over the row.
        QVERIFY(!row.bookmarkButton()->isVisible());
        QCOMPARE(row.bookmarkButton()->imageName(), QStringLiteral("bookmark_n"));
        movePointer(false);
        // Leaving and entering again proves that unmarking hid the button only until the next
        // enter.
        movePointer(true);
        QVERIFY(row.bookmarkButton()->isVisible());
    }

    // The row follows only its current record: after setContent, marking the old record no longer
    // changes the button, while marking the new one does.
    void markChangesFromElsewhereShowAtOnce()
    {
        ContentPtr content = HistoryRecords::make(PBContent::Text, QStringLiteral("x"), 1000);
        CategoryItemViewController& row = showRow(content);
        // Wherever the pointer is, a change of the mark applies at once.
        content->setMarked(true);
        QVERIFY(row.bookmarkButton()->isVisible());
        // A new record for the row: the old one is no longer followed.
        ContentPtr other = HistoryRecords::make(PBContent::Text, QStringLiteral("y"), 1000);
        row.setContent(other);
        QVERIFY(!row.bookmarkButton()->isVisible());
        content->setMarked(true);
        QVERIFY(!row.bookmarkButton()->isVisible());
        other->setMarked(true);
        QVERIFY(row.bookmarkButton()->isVisible());
    }

    // The text is trimmed and its line break becomes a space, so "  first line\nsecond  " shows as
    // "first line second". The time label keeps its old text when the date changes and is redrawn
    // only when the TimeUpdater notification is posted.
    void iconTextAndTimeAndTheTick()
    {
        const double now = QDateTime::currentSecsSinceEpoch();
        ContentPtr content = HistoryRecords::make(
            PBContent::Text, QStringLiteral("  first line\nsecond  "), now - 120);
        CategoryItemViewController& row = showRow(content);
        QVERIFY(row.iconView()->image());
        QCOMPARE(row.detailLabel()->text(), QStringLiteral("first line second"));
        QCOMPARE(row.timeLabel()->text(), StringAdd::stringWithDate(now - 120));
        content->setDate(now - 3 * 3600);
        QCOMPARE(row.timeLabel()->text(), StringAdd::stringWithDate(now - 120));
        NotificationCenter::defaultCenter().post(TimeUpdater::kUpdateTimeNotification);
        QCOMPARE(row.timeLabel()->text(), StringAdd::stringWithDate(now - 3 * 3600));
    }

    // An image row shows at once with its text; its icon, decoded away from the main thread,
    // follows.
    void imageRowGetsItsIconOnceDecoded_data()
    {
        // Only "memory" and "file" decode; "gone" and "garbage" expect the icon_miss_file resource
        // instead.
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("captured, in memory") << QStringLiteral("memory") << true;
        QTest::newRow("stored, read from its file") << QStringLiteral("file") << true;
        QTest::newRow("stored, its file gone") << QStringLiteral("gone") << false;
        QTest::newRow("bytes that are no image") << QStringLiteral("garbage") << false;
    }

    // For "file" and "gone" the record is saved through DataManager and rebuilt with only uuid,
    // date, types and data paths, so the row has to read the image from disk. The size prefix is
    // checked before waiting for the icon, so the text must not depend on the decode finishing.
    // Once the icon is shown, no request may be left pending in the loader.
    void imageRowGetsItsIconOnceDecoded()
    {
        QFETCH(QString, source);
        QFETCH(bool, decoded);
        ContentPtr content = HistoryRecords::make(PBContent::Image, QString(), 1000);
        if (source == QLatin1String("garbage")) {
            content->setDataArray(QList<QByteArray>{"no image"});
        } else if (source != QLatin1String("memory")) {
            const auto paths = DataManager::sharedManager().saveDataOfContent(
                content->uuid(), content->pasteboardTypes(), content->dataArray());
            QVERIFY(paths && paths->size() == 1);
            auto stored = PBContent::makeOfType(PBContent::Image);
            stored->setUuid(content->uuid());
            stored->setDate(1000);
            stored->setPasteboardTypes(content->pasteboardTypes());
            stored->setDataPathArray(paths);
            content = stored;
            if (source == QLatin1String("gone")) {
                QVERIFY(QFile::remove(paths->first()));
            }
        }
        CategoryItemViewController& row = showRow(content);
        if (decoded) {
            QVERIFY(row.detailLabel()->text().startsWith(QStringLiteral("64×32 ")));
        }
        QTRY_VERIFY(row.iconView()->image());
        const QImage shown = rendered(row.iconView()->image());
        if (decoded) {
            QCOMPARE(shown.pixelColor(8, 8), QColor(Qt::darkCyan));
        } else {
            QCOMPARE(shown, QIcon(Resources::imagePath(QStringLiteral("icon_miss_file")))
                                .pixmap(QSize(32, 32))
                                .toImage());
        }
        QCOMPARE(RowIconLoader::shared().pending(), 0);
    }

    // The worker holds no record: deleting it, and dropping its row, while its icon is being
    // drawn changes nothing but whether the icon is shown.
    void recordDeletedWhileItsIconDecodes_data()
    {
        // Either the row stays on screen, or the row, its window and the test's last reference to
        // the record are all dropped while the decode is held.
        QTest::addColumn<bool>("rowStays");
        QTest::newRow("the row stays") << true;
        QTest::newRow("the row and the record go") << false;
    }

    // The scope guard opens the gate and removes the hook even when a check returns early, so no
    // renderer thread is left blocked after the test.
    void recordDeletedWhileItsIconDecodes()
    {
        QFETCH(bool, rowStays);
        auto gate = std::make_shared<RendererGate>();
        const auto opener = qScopeGuard([gate] {
            gate->release();
            PdfImageHook::install({});
        });
        ContentPtr content = gatedPdfRecord(gate);
        content->setDate(1000);
        QVERIFY(HistoryRecords::insert(content));

        CategoryItemViewController& row = showRow(content);
        // The row waits for nothing: its text tells the page size once the icon is drawn.
        QVERIFY(!row.detailLabel()->text().isEmpty());
        QVERIFY(!row.detailLabel()->text().contains(u'×'));
        // QTRY because the renderer runs on another thread; once entered is at least 1, the decode
        // is in progress and held.
        QTRY_VERIFY(gate->entered.load() >= 1);
        bool deleted = false;
        // The record is deleted from the store while its page is still held in the renderer.
        DBManager::sharedManager()->deletePbContents({content}, [&] { deleted = true; });
        QTRY_VERIFY(deleted);
        QVERIFY(DBManager::sharedManager()->recentItems().isEmpty());
        if (!rowStays) {
            row_.reset();
            window_.reset();
            content.reset();
        }
        gate->release();
        // Releasing the gate lets the held decode finish; the test then waits until the loader
        // reports no unfinished work. A row that stayed must get the green page and the 595×842
        // size, although its record is gone from the store.
        QTRY_COMPARE(RowIconLoader::shared().unfinished(), 0);
        if (rowStays) {
            QVERIFY(row.iconView()->image());
            QCOMPARE(rendered(row.iconView()->image()).pixelColor(8, 8), QColor(Qt::green));
            QVERIFY(row.detailLabel()->text().startsWith(QStringLiteral("595×842 ")));
        }
        QCOMPARE(RowIconLoader::shared().pending(), 0);
    }

    // Two rows of one record, or a row shown again while its icon decodes, share one decode.
    void oneRecordInTwoRowsIsDecodedOnce()
    {
        // The first row's request is held in the renderer while updateUI asks again and a second
        // row asks for the same record. After release both rows get the icon, but entered stays at
        // 1, so the renderer ran exactly once.
        auto gate = std::make_shared<RendererGate>();
        const auto opener = qScopeGuard([gate] {
            gate->release();
            PdfImageHook::install({});
        });
        ContentPtr content = gatedPdfRecord(gate);
        CategoryItemViewController& row = showRow(content);
        QTRY_VERIFY(gate->entered.load() >= 1);
        row.updateUI(); // shown again: the request under way is withdrawn and asked anew
        CategoryItemViewController other;
        other.setContent(content);
        other.view()->setParent(window_.get());
        other.view()->setGeometry(0, 0, 400, 20);
        other.view()->show();
        gate->release();
        QTRY_VERIFY(row.iconView()->image() && other.iconView()->image());
        QCOMPARE(rendered(other.iconView()->image()).pixelColor(8, 8), QColor(Qt::green));
        QCOMPARE(gate->entered.load(), 1);
        QCOMPARE(RowIconLoader::shared().unfinished(), 0);
    }

    // A text record with no text still fills the time label; the detail label stays empty.
    void recordWithoutTextStillShowsItsTime()
    {
        ContentPtr content = PBTextContent::createInstance();
        content->setDate(1000);
        CategoryItemViewController& row = showRow(content);
        QCOMPARE(row.detailLabel()->text(), QString());
        QCOMPARE(row.timeLabel()->text(), StringAdd::stringWithDate(1000));
    }

    // The animation container covers the whole row, and startAnimation adds exactly one direct
    // child view to it.
    void confirmationPlaysOverTheRow()
    {
        CategoryItemViewController& row =
            showRow(HistoryRecords::make(PBContent::Text, QStringLiteral("x"), 1000));
        QCOMPARE(row.animationContainer()->geometry(), row.view()->rect());
        row.startAnimation();
        QCOMPARE(
            row.animationContainer()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    }
};

QUILLBOX_TEST_MAIN(TestCategoryItemViewController)
#include "tst_categoryitemviewcontroller.moc"
