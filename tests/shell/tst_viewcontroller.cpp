/*
 * Drives ViewController::pasteboardItemChanged with the fake pasteboard, workspace and notifier
 * installed through Platform. Each test reads pb_items back over its own read-only SQLite
 * connection to see what the capture road stored. One controller is created in initTestCase and
 * shared by every slot, so rows pile up from test to test. Each test therefore takes a `before`
 * count first and compares against it. Storing is asynchronous, so tests either poll with QTRY or
 * call captureRoad()->waitUntilDone().
 */
#include "platform/PasteboardTypes.h"
#include "platform/Platform.h"
#include "shell/ViewController.h"
#include "store/CaptureRoad.h"
#include "store/DBManager.h"
#include "store/DataManager.h"
#include "store/PBContent.h"
#include "store/PBContentComparer.h"
#include "store/PBWatcher.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/common/WebEngineEnvironment.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"

#include <QDir>
#include <QTimer>

#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// Builds a pasteboard item that holds a single representation.
PasteboardItem item(const QString& type, const QByteArray& data)
{
    PasteboardItem pasteboardItem;
    pasteboardItem.append(type, data);
    return pasteboardItem;
}

// One pb_items row as read back. The app is kept as a QVariant so that SQL NULL and an empty
// string stay distinct.
struct Row {
    QString uuid;
    QVariant app; // null for NULL
    QString pbType;
    QString data;
};

} // namespace

// The capture road from pasteboard items to stored rows, on a real database in a temp home.
class TestViewController : public QObject {
    Q_OBJECT

    TempHome home_;
    std::shared_ptr<FakePasteboard> pasteboard_ = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeWorkspace> workspace_ = std::make_shared<FakeWorkspace>();
    std::shared_ptr<ViewController> controller_;

    // Opens a fresh read-only connection on every call, so only committed rows are seen. They come
    // in rowid order, which is the order of insertion.
    static QList<Row> rows()
    {
        SQLite::Database database(DBManager::sharedManager()->dbPath().toStdString(),
                                  SQLite::OPEN_READONLY);
        SQLite::Statement query(database,
                                "SELECT uuid, app, pb_type, data FROM pb_items ORDER BY rowid");
        QList<Row> result;
        while (query.executeStep()) {
            // The app column is checked for NULL before conversion, so a NULL comes back as an
            // invalid QVariant rather than a string.
            const SQLite::Column app = query.getColumn("app");
            result.append({QString::fromStdString(query.getColumn("uuid").getString()),
                           app.isNull() ? QVariant() : QVariant(QString::fromStdString(app)),
                           QString::fromStdString(query.getColumn("pb_type").getString()),
                           QString::fromStdString(query.getColumn("data").getString())});
        }
        return result;
    }

public:
    // The pages of the main window hold web views.
    static void initMain() { WebEngineEnvironment::prepare(); }

private slots:
    void initTestCase()
    {
        Platform::setPasteboard(pasteboard_);
        Platform::setWorkspace(workspace_);
        Platform::setNotifier(std::make_shared<FakeNotifier>());
        // The comparer does not exist until view() is called. Right after that it holds no
        // previous data and nothing is marked.
        controller_ = ViewController::create();
        QVERIFY(!controller_->comparer());
        controller_->view();
        QVERIFY(controller_->comparer());
        QVERIFY(!controller_->comparer()->lastDataArray());
        QVERIFY(!controller_->comparer()->marked());
    }

    // Sets an id that is present but empty, which is the "no active application" case, not an
    // absent one.
    void init() { workspace_->activeId = QString(); }

    void threeItemsAreStoredInItemOrder()
    {
        workspace_->activeId = QStringLiteral("org.example.Editor");
        // Four items, of which the unknown type is skipped, so three rows are expected.
        const QList<PasteboardItem> items = {
            item(PasteboardTypes::String, "first"),
            item(QStringLiteral("application/x-unknown"), "skipped"),
            item(PasteboardTypes::PNG, "\x89PNG\r\n\x1a\nsecond"),
            item(PasteboardTypes::String, "https://example.org/third"),
        };
        const qsizetype before = rows().size();
        controller_->pasteboardItemChanged(items);
        // The wait is on recentItems because the insert finishes after pasteboardItemChanged
        // returns.
        QTRY_COMPARE(DBManager::sharedManager()->recentItems().size(), before + 3);

        // mid(before) keeps only the rows this test added.
        const QList<Row> stored = rows().mid(before);
        QCOMPARE(stored.size(), 3);
        for (const Row& row : stored) {
            QCOMPARE(row.app, QVariant(QStringLiteral("org.example.Editor")));
            // The data files were written before the insert, one per representation.
            QVERIFY(!row.data.isEmpty());
            QVERIFY(QFileInfo::exists(row.data));
        }
        QCOMPARE(stored[0].pbType, PasteboardTypes::String);
        QCOMPARE(stored[1].pbType, PasteboardTypes::PNG);
        // The PNG representation's data file is named after the record's uuid with a .png
        // extension.
        QVERIFY(stored[1].data.endsWith(stored[1].uuid + QStringLiteral(".png")));

        const ContentList& recent = DBManager::sharedManager()->recentItems();
        // Recent items are newest first, so the last pasteboard item, a URL string typed as Url,
        // comes first.
        QCOMPARE(recent.first()->uuid(), stored[2].uuid); // the last item ends up first
        QCOMPARE(recent.first()->type(), qint64(PBContent::Url));
        QCOMPARE(recent[1]->uuid(), stored[1].uuid);
        QCOMPARE(recent[2]->uuid(), stored[0].uuid);
    }

    void sourceApplication_data()
    {
        QTest::addColumn<std::optional<QString>>("active");
        QTest::addColumn<QVariant>("stored");
        // An engaged empty id is stored as an empty string, while std::nullopt is stored as SQL
        // NULL.
        QTest::newRow("no active application")
            << std::optional<QString>(QString()) << QVariant(QString());
        QTest::newRow("application without identifier") << std::optional<QString>() << QVariant();
    }

    void sourceApplication()
    {
        QFETCH(std::optional<QString>, active);
        QFETCH(QVariant, stored);
        workspace_->activeId = active;
        // The text differs for each data row, so the second row is not skipped as a repeat of the
        // first.
        const QByteArray text = "source " + QByteArray(QTest::currentDataTag());
        const qsizetype before = rows().size();
        controller_->pasteboardItemChanged({item(PasteboardTypes::String, text)});
        QTRY_COMPARE(rows().size(), before + 1);
        QCOMPARE(rows().last().app, stored);
        // Nullness is checked separately so that an empty string and NULL cannot pass for each
        // other.
        QCOMPARE(rows().last().app.isNull(), stored.isNull());
    }

    void repeatIsNotStoredInCopyMode()
    {
        // First make sure "again" is stored and is the newest record.
        controller_->pasteboardItemChanged({item(PasteboardTypes::String, "again")});
        QTRY_VERIFY(!DBManager::sharedManager()->recentItems().isEmpty() &&
                    DBManager::sharedManager()->recentItems().first()->keyword() ==
                        QStringLiteral("again"));
        const qsizetype before = rows().size();
        // The repeat of the newest content is skipped and "other" is stored. Waiting for the road
        // makes the count final: exactly one new row.
        controller_->pasteboardItemChanged({item(PasteboardTypes::String, "again")});
        controller_->pasteboardItemChanged({item(PasteboardTypes::String, "other")});
        controller_->captureRoad()->waitUntilDone();
        QCOMPARE(rows().size(), before + 1);
        QTRY_COMPARE(DBManager::sharedManager()->recentItems().first()->keyword().value_or(""),
                     QStringLiteral("other"));
    }

    void unrecognisedChangeStoresNothing()
    {
        const qsizetype before = rows().size();
        controller_->pasteboardItemChanged({item(QStringLiteral("application/x-unknown"), "x")});
        controller_->captureRoad()->waitUntilDone();
        // A change with nothing recognised still replaces the comparer's last data, with an empty
        // array.
        QVERIFY(controller_->comparer()->lastDataArray().has_value());
        QVERIFY(controller_->comparer()->lastDataArray()->isEmpty());
        QCOMPARE(rows().size(), before);
    }

    // A full disk (here a file-size limit): a record whose files cannot all be written whole
    // is not stored, and none of its files stay behind.
    void aCopyThatCannotBeWrittenWholeIsNotStored()
    {
        const QDir data(DataManager::sharedManager().savePath());
        const QStringList filesBefore = data.entryList(QDir::Files | QDir::Hidden);
        const qsizetype before = rows().size();
        PasteboardItem copy;
        copy.append(PasteboardTypes::String, "fits");
        copy.append(PasteboardTypes::HTML, QByteArray(100000, 'h'));
        {
            // With a 4096-byte limit, "fits" can be written but the 100000-byte HTML cannot. The
            // limit ends with this scope, before the next capture.
            const FileSizeLimit limit(4096);
            controller_->pasteboardItemChanged({copy});
            controller_->captureRoad()->waitUntilDone();
        }
        // A short wait lets anything queued after the road's end settle before counting.
        QTest::qWait(50);
        QCOMPARE(rows().size(), before);
        // The data folder's file list, hidden files included, must be exactly as before, so no
        // partial file is left behind.
        QCOMPARE(data.entryList(QDir::Files | QDir::Hidden), filesBefore);

        // Once the limit is gone, capturing works again.
        controller_->pasteboardItemChanged({item(PasteboardTypes::String, "room again")});
        QTRY_COMPARE(rows().size(), before + 1);
    }

    // The window goes on while a copy is written: a history file that another connection
    // holds locked keeps the record waiting, never the main thread.
    void aLockedHistoryDoesNotHoldTheWindow()
    {
        const qsizetype before = rows().size();
        {
            SQLite::Database locker(DBManager::sharedManager()->dbPath().toStdString(),
                                    SQLite::OPEN_READWRITE);
            // BEGIN IMMEDIATE takes the write lock and holds it until COMMIT, so the store's
            // insert has to wait.
            locker.exec("BEGIN IMMEDIATE");
            bool turned = false;
            // A zero-delay timer fires only when the event loop turns. Its flag going true shows
            // the main thread was not stuck behind the locked write.
            QTimer::singleShot(0, this, [&] { turned = true; });
            controller_->pasteboardItemChanged({item(PasteboardTypes::String, "while locked")});
            QTRY_VERIFY(turned);
            QTest::qWait(100);
            // Nothing is stored while the lock is held.
            QCOMPARE(rows().size(), before);
            locker.exec("COMMIT");
        }
        // After COMMIT the waiting record lands.
        QTRY_COMPARE(rows().size(), before + 1);
    }

    void watcherReachesTheController()
    {
        const qsizetype before = rows().size();
        // With the watcher running, a change made by another application on the fake pasteboard
        // reaches the controller.
        PBWatcher::sharedWatcher().startWatch();
        pasteboard_->copyFromOtherApplication({item(PasteboardTypes::String, "from the watcher")});
        QTRY_COMPARE(rows().size(), before + 1);
        PBWatcher::sharedWatcher().stopWatch();
        QTRY_COMPARE(DBManager::sharedManager()->recentItems().first()->keyword().value_or(""),
                     QStringLiteral("from the watcher"));
    }
};

QUILLBOX_TEST_MAIN(TestViewController)
#include "tst_viewcontroller.moc"
