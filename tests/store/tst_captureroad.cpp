#include "platform/PasteboardTypes.h"
#include "store/CaptureRoad.h"
#include "store/PBContentComparer.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/store/StoreFixture.h"

#include <QtTest>

namespace {

PasteboardItem textItem(const QByteArray& bytes)
{
    PasteboardItem item;
    item.append(PasteboardTypes::String, bytes);
    return item;
}

// The keyword column of the row `uuid`, as its bytes.
QByteArray storedKeyword(const QString& dbPath, const QString& uuid)
{
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT keyword FROM pb_items WHERE uuid = ?");
    query.bind(1, uuid.toStdString());
    if (!query.executeStep()) {
        return {};
    }
    const SQLite::Column column = query.getColumn(0);
    return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
}

} // namespace

// The capture road without a window: a change handed over on the main thread is stored
// from the road's own queue, as the store's lists and the widget have always seen it.
class TestCaptureRoad : public QObject {
    Q_OBJECT

    TempHome home_;
    std::unique_ptr<StoreFixture> fixture_;
    std::unique_ptr<DBManager> store_;
    qint64 copyMode_ = 0;

    std::unique_ptr<CaptureRoad> makeRoad()
    {
        CaptureRoad::Environment environment;
        environment.store = [this] { return store_.get(); };
        environment.dataManager = &DataManager::sharedManager();
        environment.copyMode = [this] { return copyMode_; };
        return std::make_unique<CaptureRoad>(std::move(environment));
    }

private slots:
    void init()
    {
        fixture_ = std::make_unique<StoreFixture>();
        store_ = fixture_->makeStore();
        StoreFixture::reload(*store_);
        copyMode_ = 0;
    }
    void cleanup()
    {
        store_.reset();
        fixture_.reset();
    }

    // The items of a change in order, each put first; the widget hears each insert.
    void aChangeIsStoredInItemOrder()
    {
        auto road = makeRoad();
        const int heard = fixture_->insertsHeard;
        road->capture({textItem("one"), textItem("two"), textItem("three")},
                      QStringLiteral("org.example.Editor"));
        road->waitUntilDone();
        QTRY_COMPARE(store_->recentItems().size(), 3);
        QCOMPARE(store_->recentItems().first()->keyword(), QStringLiteral("three"));
        QCOMPARE(store_->recentItems().last()->keyword(), QStringLiteral("one"));
        QCOMPARE(store_->recentItems().first()->app(), QStringLiteral("org.example.Editor"));
        QCOMPARE(store_->textCount().get(), 3);
        QTRY_COMPARE(fixture_->insertsHeard, heard + 3);
    }

    // The copy mode is the one set when the change was seen; the gate keeps its state from
    // change to change.
    void theGateSeesEveryChangeInOrder()
    {
        auto road = makeRoad();
        copyMode_ = 1;
        road->capture({textItem("twice")}, std::nullopt);
        road->capture({textItem("twice")}, std::nullopt);
        copyMode_ = 0;
        road->capture({textItem("twice")}, std::nullopt);
        road->waitUntilDone();
        QVERIFY(road->comparer().marked());
        QTRY_COMPARE(store_->recentItems().size(), 1);
    }

    // A copy larger than what rows and summaries show: its row holds the whole text, the
    // search finds what lies beyond the part the record keeps, and the record keeps only that
    // part of the text and none of the data once the row is written.
    void aLargeTextIsStoredWhole_data()
    {
        QTest::addColumn<QByteArray>("copied");
        QTest::addColumn<QByteArray>("stored");
        const QByteArray words = QByteArray("copied text ").repeated(40000);
        const QByteArray accents = QByteArray("d\xC3\xA9j\xC3\xA0 ").repeated(40000);
        QTest::newRow("ASCII") << words + "needle" << words + "needle";
        QTest::newRow("two-byte characters across the kept part's end")
            << accents + "needle" << accents + "needle";
        // The column holds the text with its length: nothing is cut at a NUL.
        const QByteArray withNul = words + "needle" + QByteArray(1, '\0') + "tail";
        QTest::newRow("a NUL inside") << withNul << withNul;
        QTest::newRow("invalid UTF-8 is stored as decoded text")
            << words + "\xFF needle" << words + "\xEF\xBF\xBD needle";
    }

    void aLargeTextIsStoredWhole()
    {
        QFETCH(QByteArray, copied);
        QFETCH(QByteArray, stored);
        auto road = makeRoad();
        road->capture({textItem(copied)}, std::nullopt);
        road->waitUntilDone();
        QTRY_COMPARE(store_->recentItems().size(), 1);
        const ContentPtr record = store_->recentItems().first();
        QCOMPARE(storedKeyword(fixture_->dbPath, record->uuid()), stored);

        const QString kept = record->keyword().value_or(QString());
        QVERIFY(!kept.isEmpty());
        QVERIFY(kept.toUtf8().size() <= PBContent::kKeptKeywordBytes);
        QVERIFY(QString::fromUtf8(stored).startsWith(kept));
        QVERIFY(record->desc().value_or(QString()).size() <= PBContent::kDescribedLength);
        QVERIFY(QString::fromUtf8(stored).startsWith(record->desc().value_or(QString())));
        // The data come back from the file, whole.
        QCOMPARE(record->dataArray().value_or(QList<QByteArray>()).value(0), copied);

        const ContentList found = StoreFixture::search(*store_, QStringLiteral("needle"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first()->uuid(), record->uuid());
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestCaptureRoad)
#include "tst_captureroad.moc"
