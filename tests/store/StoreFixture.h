/*
 * Shared helpers for the store tests. Row and addRows write pb_items rows straight into the
 * database file over a separate SQLite connection. StoreFixture builds a DBManager::Environment
 * from its own fake notifier, pasteboard, settings and clock over a file in a fresh temporary
 * folder. WidgetEnd listens on the wormhole channel the way the widget would. The static and
 * member helpers wrap the store's asynchronous calls and wait for their callbacks. A store made by
 * makeStore reads settings and now through the fixture, so the fixture has to outlive it.
 */
#pragma once

#include "channel/PBContent_Extension.h"
#include "channel/Wormhole.h"
#include "platform/PasteboardTypes.h"
#include "resources/Resources.h"
#include "store/DBManager.h"
#include "store/DataManager.h"
#include "store/FirstReload.h"
#include "store/PBContent.h"
#include "store/SettingsModel.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"

#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <optional>
#include <utility>

// One row of pb_items as a test writes it straight into the file.
struct Row {
    // Every with* setter returns *this, so calls chain, as in Row(...).withMarked(1).
    Row(QString uuid, double date) : uuid(std::move(uuid)), date(date) {}
    // The comma operator assigns first and then yields *this.
    Row& withType(qint64 value) { return type = value, *this; }
    Row& withPbType(std::optional<QString> value) { return pbType = std::move(value), *this; }
    Row& withData(std::optional<QString> value) { return data = std::move(value), *this; }
    Row& withApp(std::optional<QString> value) { return app = std::move(value), *this; }
    Row& withMarked(qint64 value) { return marked = value, *this; }
    Row& withKeyword(std::optional<QString> value) { return keyword = std::move(value), *this; }

    QString uuid;
    double date = 0;
    // Defaults describe a plain unmarked text copy from the editor. Data and keyword start as
    // std::nullopt, which addRows binds as SQL NULL.
    qint64 type = PBContent::Text;
    std::optional<QString> pbType = PasteboardTypes::String;
    std::optional<QString> data;
    std::optional<QString> app = QStringLiteral("org.example.Editor");
    qint64 marked = 0;
    std::optional<QString> keyword;
};

// The widget's side of the channel: records every message of the given identifiers.
class WidgetEnd {
public:
    // Opens the channel and registers one listener for each identifier. Every message is appended
    // with its identifier, including those with no payload.
    WidgetEnd(const std::shared_ptr<SystemNotifier>& notifier, const QStringList& identifiers)
        : wormhole_(QStringLiteral("QZ8K3T6WPM.wormhole"), QStringLiteral("wormhole"), notifier)
    {
        for (const QString& identifier : identifiers) {
            wormhole_.listenForMessageWithIdentifier(
                identifier, [this, identifier](const OptionalPayload& payload) {
                    received.append({identifier, payload});
                });
        }
    }

    void send(const OptionalPayload& payload, const QString& identifier)
    {
        wormhole_.passMessageObject(payload, identifier);
    }

    // The summaries of the last message of `identifier` that carried a list.
    std::optional<SummaryList> lastList(const QString& identifier) const
    {
        // Walks from the newest message back and skips messages with no payload or with a payload
        // that is not a list.
        for (auto it = received.crbegin(); it != received.crend(); ++it) {
            if (it->first == identifier && it->second) {
                if (const auto* list = std::get_if<SummaryList>(&*it->second)) {
                    return *list;
                }
            }
        }
        return std::nullopt;
    }
    // The uuid of the last "insert" summary heard, or an empty string.
    QString lastInsertedUuid() const
    {
        for (auto it = received.crbegin(); it != received.crend(); ++it) {
            if (it->first == QLatin1String("insert") && it->second) {
                if (const auto* summary = std::get_if<SummaryPtr>(&*it->second)) {
                    // A summary without a uuid gives an empty string, the same as when no insert
                    // was heard.
                    return (*summary)->uuid.value_or(QString());
                }
            }
        }
        return {};
    }
    qsizetype count(const QString& identifier) const
    {
        return std::count_if(received.cbegin(), received.cend(),
                             [&](const auto& message) { return message.first == identifier; });
    }

    // Kept in arrival order and left public so tests can read or clear it.
    QList<std::pair<QString, OptionalPayload>> received;

private:
    Wormhole wormhole_;
};

// A store on a database file in a fresh folder, with the fake platform around it.
// The XDG folders (data files, channel) are the test's TempHome.
class StoreFixture {
public:
    StoreFixture()
    {
        // The database lives in a temporary folder that is removed with the fixture.
        dbPath = folder.filePath(QStringLiteral("db.sqlite3"));
        // Seconds since the epoch, with milliseconds as the fraction.
        now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    }

    std::unique_ptr<DBManager> makeStore(bool withTemplate = true,
                                         std::shared_ptr<FirstReload> firstReload = {})
    {
        DBManager::Environment environment;
        environment.databasePath = dbPath;
        // An empty template path makes the store start without the bundled template.
        environment.templatePath = withTemplate ? Resources::templateDatabasePath() : QString();
        environment.notifier = notifier;
        environment.pasteboard = pasteboard;
        environment.watcher = watcher;
        // Both lambdas capture this, so a test that changes settings or now later is seen by the
        // store.
        environment.settings = [this] { return settings; };
        environment.now = [this] { return now; };
        environment.firstReload = std::move(firstReload);
        return std::make_unique<DBManager>(std::move(environment));
    }

    // A full reload, waited for.
    static void reload(DBManager& store)
    {
        bool done = false;
        store.fetchAllItemsWithBlock([&] { done = true; });
        // QTRY_VERIFY runs the event loop until the block has run, or fails on timeout.
        QTRY_VERIFY(done);
    }

    static ContentList search(DBManager& store, const QString& text)
    {
        std::optional<ContentList> results;
        store.searchPbItems(text, [&](ContentList found) { results = std::move(found); });
        (void)QTest::qWaitFor([&] { return results.has_value(); });
        return results.value_or(ContentList());
    }

    // An insert that reaches its statement, waited for until a stored record's "insert" has
    // been heard too (the message leaves from the store's message queue).
    bool insert(DBManager& store, const ContentPtr& content)
    {
        std::optional<bool> inserted;
        // The count is taken before inserting. The wait ends at once on failure, or on success
        // once a newer "insert" has been heard. A timeout returns false.
        const int heard = insertsHeard;
        store.insertPbContent(content, [&](bool ok) { inserted = ok; });
        (void)QTest::qWaitFor(
            [&] { return inserted.has_value() && (!*inserted || insertsHeard > heard); });
        return inserted.value_or(false);
    }

    void addRow(const Row& row) const { addRows({row}); }

    void addRows(const QList<Row>& rows) const
    {
        // OPEN_CREATE plus one transaction commits all the rows together, which matters when tests
        // add 100000 of them.
        SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO pb_items (uuid, date, title, type, pb_type, "
                                     "data, app, marked, keyword) VALUES (?,?,'',?,?,?,?,?,?)");
        // A present text is bound as a string, an absent one as NULL.
        const auto bind = [&](int index, const std::optional<QString>& text) {
            if (text) {
                insert.bind(index, text->toStdString());
            } else {
                insert.bind(index);
            }
        };
        for (const Row& row : rows) {
            insert.bind(1, row.uuid.toStdString());
            insert.bind(2, row.date);
            insert.bind(3, static_cast<int64_t>(row.type));
            bind(4, row.pbType);
            bind(5, row.data);
            bind(6, row.app);
            insert.bind(7, static_cast<int64_t>(row.marked));
            bind(8, row.keyword);
            insert.exec();
            // reset lets the prepared statement run again with the next row's bindings.
            insert.reset();
        }
        transaction.commit();
    }

    // uuid -> marked of every row, read with a connection of its own.
    QMap<QString, qint64> tableRows() const
    {
        QMap<QString, qint64> rows;
        SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT uuid, marked FROM pb_items");
        while (query.executeStep()) {
            rows.insert(QString::fromStdString(query.getColumn(0).getString()),
                        query.getColumn(1).getInt64());
        }
        return rows;
    }

    QTemporaryDir folder;
    QString dbPath;
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    int insertsHeard = 0;
    // Declared after notifier, so the subscription is made once the notifier exists. It counts
    // every "insert" posted.
    Subscription hearInserts =
        notifier->observe(QStringLiteral("insert"), [this] { ++insertsHeard; });
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    // Null unless a test sets it before makeStore.
    PBWatcher* watcher = nullptr;
    SettingsModel settings;
    double now = 0;
};

// A captured text record, its data in memory (and, with `saveFiles`, in data files).
inline ContentPtr makeText(const QString& keyword, double date, bool saveFiles = false)
{
    ContentPtr content = PBTextContent::createInstance();
    content->setDate(date);
    content->setPasteboardTypes({PasteboardTypes::String});
    // The single representation is the keyword's UTF-8 bytes.
    content->setDataArray(QList<QByteArray>{keyword.toUtf8()});
    content->setKeyword(keyword);
    content->setApp(QStringLiteral("org.example.Editor"));
    if (saveFiles) {
        // Writes the data to files and stores the paths they were written to.
        content->setDataPathArray(DataManager::sharedManager()
                                      .saveDataOfContent(content->uuid(),
                                                         content->pasteboardTypes(),
                                                         content->dataArray())
                                      .value());
    }
    return content;
}

inline QStringList uuidsOf(const ContentList& contents)
{
    QStringList uuids;
    for (const ContentPtr& content : contents) {
        uuids.append(content->uuid());
    }
    return uuids;
}

inline QStringList uuidsOf(const SummaryList& summaries)
{
    QStringList uuids;
    for (const SummaryPtr& summary : summaries) {
        // A summary without a uuid contributes an empty string, so positions stay aligned with the
        // list.
        uuids.append(summary->uuid.value_or(QString()));
    }
    return uuids;
}
