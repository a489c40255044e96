/*
 * Tests Utils against the shared DBManager store and fake platform services. It covers toggling
 * marks, opening content and mail, the launch-at-startup autostart entry, and quoting for the Exec
 * line. The notifier and pasteboard fakes are installed once. The workspace and alert fakes are
 * replaced before every test, and init also wipes the autostart folder and the app's QSettings, so
 * recorded calls, entries and settings never carry between tests. makeRecord builds records of
 * each kind, and storedMark reads the marked column straight from the database file to compare
 * with in-memory flags.
 */
#include "platform/PasteboardTypes.h"
#include "platform/Platform.h"
#include "store/DBManager.h"
#include "store/PBContent.h"
#include "store/Utils.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/fakes/FakeAlertPresenter.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"

#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

class TestUtils : public QObject {
    Q_OBJECT

private:
    TempHome home_;
    std::shared_ptr<FakeWorkspace> workspace_;
    std::shared_ptr<FakeAlertPresenter> alerts_;
    // Created with the object because it is installed once in initTestCase; tests call clearPosted
    // instead of replacing it.
    std::shared_ptr<FakeNotifier> notifier_ = std::make_shared<FakeNotifier>();

    QString autostartFolder() const { return home_.configHome() + QStringLiteral("/autostart"); }
    // The entry Utils is expected to write and remove, e.g.
    // <configHome>/autostart/quillbox.desktop.
    QString entryPath() const { return autostartFolder() + QStringLiteral("/quillbox.desktop"); }

    // Accepts the kinds "url", "file", "text" and "image"; any other kind returns an empty
    // pointer.
    static std::shared_ptr<PBContent> makeRecord(const QString& kind, const QString& value)
    {
        std::shared_ptr<PBContent> content;
        if (kind == u"url") {
            content = PBURLContent::createInstance();
            content->setPasteboardTypes({PasteboardTypes::String});
            content->setDataArray(QList<QByteArray>{value.toUtf8()});
            content->setKeyword(value);
        } else if (kind == u"file") {
            const QByteArray url = QUrl::fromLocalFile(value).toEncoded();
            content = PBFileContent::createInstance();
            content->setPasteboardTypes({PasteboardTypes::FileURL});
            content->setDataArray(QList<QByteArray>{url});
            content->setKeyword(QUrl::fromPercentEncoding(url));
        } else if (kind == u"text") {
            content = PBTextContent::createInstance();
            content->setPasteboardTypes({PasteboardTypes::String});
            content->setDataArray(QList<QByteArray>{value.toUtf8()});
            content->setKeyword(value);
        } else if (kind == u"image") {
            content = PBImageContent::createInstance();
            content->setPasteboardTypes({PasteboardTypes::PNG});
            content->setDataArray(QList<QByteArray>{QByteArray("\x89PNG")});
            content->setKeyword(QString());
        }
        return content;
    }

    static QString readEntry(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as an empty string, so checks on a missing entry see
        // no text.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Opens its own read-only connection to the store's file, so the result reflects what was
    // written, not the in-memory record. Returns nullopt when no row has the uuid, otherwise true
    // for any nonzero value.
    static std::optional<bool> storedMark(const QString& uuid)
    {
        SQLite::Database database(DBManager::sharedManager()->dbPath().toStdString(),
                                  SQLite::OPEN_READONLY);
        SQLite::Statement query(database, "SELECT marked FROM pb_items WHERE uuid = ?");
        query.bind(1, uuid.toStdString());
        if (!query.executeStep()) {
            return std::nullopt;
        }
        return query.getColumn("marked").getInt() != 0;
    }

private slots:
    // Runs once before all tests; these two fakes hold no state the tests inspect per test, apart
    // from the notifier's posted list.
    void initTestCase()
    {
        Platform::setNotifier(notifier_);
        Platform::setPasteboard(std::make_shared<FakePasteboard>());
    }

    // Runs before every test. It gives each test fresh workspace and alert fakes with empty call
    // records.
    void init()
    {
        workspace_ = std::make_shared<FakeWorkspace>();
        alerts_ = std::make_shared<FakeAlertPresenter>();
        Platform::setWorkspace(workspace_);
        Platform::setAlerts(alerts_);
        QDir(autostartFolder()).removeRecursively();
        // Clearing settings removes any contactAddress, so email falls back to its built-in
        // address unless a test sets one.
        QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox")).clear();
    }

    void toggleMarkedFlipsAtOnceThenStores()
    {
        DBManager* store = DBManager::sharedManager();
        const auto wasMarked = makeRecord(QStringLiteral("text"), QStringLiteral("one"));
        const auto wasNot = makeRecord(QStringLiteral("text"), QStringLiteral("two"));
        wasMarked->setMarked(true);
        int inserted = 0;
        for (const auto& content : {wasMarked, wasNot}) {
            store->insertPbContent(content, [&inserted](bool ok) { inserted += ok ? 1 : 0; });
        }
        QTRY_COMPARE(inserted, 2);
        notifier_->clearPosted();

        bool completed = false;
        // Each record's flag is inverted individually: marked becomes unmarked and unmarked
        // becomes marked.
        Utils::toggleMarked({wasMarked, wasNot}, [&completed] { completed = true; });
        // Observers of the flags see the change before the store has finished.
        QVERIFY(!wasMarked->marked());
        QVERIFY(wasNot->marked());
        QTRY_VERIFY(completed);

        // Reads the file itself, proving the store wrote both flips and not only the in-memory
        // objects.
        QCOMPARE(storedMark(wasMarked->uuid()), std::optional<bool>(false));
        QCOMPARE(storedMark(wasNot->uuid()), std::optional<bool>(true));
        QCOMPARE(store->markedItems(), ContentList{wasNot});
        QTRY_VERIFY(notifier_->posted().contains(QStringLiteral("mark")));
    }

    // A flag the file refuses to store: the record (a search result, whose summary was never
    // built) shows its stored flag again once the store has tried.
    void aToggleThatIsNotStoredFlipsBack()
    {
        DBManager* store = DBManager::sharedManager();
        bool inserted = false;
        store->insertPbContent(makeRecord(QStringLiteral("text"), QStringLiteral("held")),
                               [&inserted](bool ok) { inserted = ok; });
        QTRY_VERIFY(inserted);
        std::optional<ContentList> found;
        // The record under test comes from a search rather than from the inserted object, as the
        // comment above describes.
        store->searchPbItems(QStringLiteral("held"),
                             [&found](ContentList results) { found = std::move(results); });
        QTRY_VERIFY(found.has_value());
        QCOMPARE(found->size(), 1);
        const ContentPtr record = found->first();
        {
            // The scoped connection closes before the toggle runs. The trigger aborts any update
            // of marked on the row whose keyword is 'held', so the store's write of the flip
            // fails.
            SQLite::Database database(store->dbPath().toStdString(), SQLite::OPEN_READWRITE);
            database.exec("CREATE TRIGGER refuse_mark BEFORE UPDATE OF marked ON pb_items "
                          "WHEN old.keyword = 'held' BEGIN SELECT RAISE(ABORT, 'held'); END");
        }
        std::vector<bool> seen;
        const Subscription observed =
            record->observeMarked([&seen](bool flag) { seen.push_back(flag); });
        notifier_->clearPosted();
        bool completed = false;
        Utils::toggleMarked({record}, [&completed] { completed = true; });
        // The flip is visible at once, before the store has tried the write.
        QVERIFY(record->marked());
        QTRY_VERIFY(completed);
        QVERIFY(!record->marked());
        QCOMPARE(seen, (std::vector<bool>{false, true, false}));
        QCOMPARE(storedMark(record->uuid()), std::optional<bool>(false));
        QVERIFY(!store->markedItems().contains(record));
        // Removes the trigger so later updates of this row are not refused.
        SQLite::Database(store->dbPath().toStdString(), SQLite::OPEN_READWRITE)
            .exec("DROP TRIGGER refuse_mark");
    }

    void toggleMarkedOfNothingStillCompletes()
    {
        notifier_->clearPosted();
        bool completed = false;
        // An empty list still runs the completion and still posts the "mark" notification.
        Utils::toggleMarked({}, [&completed] { completed = true; });
        QTRY_VERIFY(completed);
        QTRY_VERIFY(notifier_->posted().contains(QStringLiteral("mark")));
    }

    void typeNames()
    {
        QCOMPARE(Utils::urlType(), QStringLiteral("public.url"));
        QCOMPARE(Utils::fileURLType(), QStringLiteral("public.file-url"));
    }

    // In each row, '@' is replaced by a fresh temporary folder, and "create" decides what exists
    // at the path before opening. Valid URLs are opened, while invalid or empty ones do nothing
    // and show no alert. Existing files and folders are revealed instead of opened, and a missing
    // file alerts "File has been moved". Text and image records do nothing, even when the text
    // looks like a web address.
    void openContent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");  // "@" stands for a temporary folder
        QTest::addColumn<QString>("create"); // "file", "folder" or nothing at `value`
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("revealed");
        QTest::addColumn<QStringList>("alerts");

        const QStringList none;
        QTest::newRow("url") << "url"
                             << "https://example.org/a?b=c"
                             << "" //
                             << "https://example.org/a?b=c"
                             << "" << none;
        QTest::newRow("invalid url") << "url"
                                     << "http://exa mple.org"
                                     << ""
                                     << ""
                                     << "" << none;
        QTest::newRow("empty url") << "url"
                                   << ""
                                   << ""
                                   << ""
                                   << "" << none;
        QTest::newRow("file") << "file"
                              << "@/a b.txt"
                              << "file"
                              << ""
                              << "@/a b.txt" << none;
        QTest::newRow("folder") << "file"
                                << "@/folder"
                                << "folder"
                                << ""
                                << "@/folder" << none;
        QTest::newRow("moved file") << "file"
                                    << "@/gone.txt"
                                    << ""
                                    << ""
                                    << "" << QStringList{"File has been moved"};
        QTest::newRow("text") << "text"
                              << "https://example.org"
                              << ""
                              << ""
                              << "" << none;
        QTest::newRow("image") << "image"
                               << ""
                               << ""
                               << ""
                               << "" << none;
    }

    void openContent()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, create);
        QFETCH(QString, opened);
        QFETCH(QString, revealed);
        QFETCH(QStringList, alerts);

        // Deleted at the end of each row, so every row starts with an empty folder; "gone.txt" is
        // never created, which makes it the missing file.
        QTemporaryDir folder;
        value.replace(u'@', folder.path());
        revealed.replace(u'@', folder.path());
        if (create == u"file") {
            QFile file(value);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (create == u"folder") {
            QVERIFY(QDir().mkdir(value));
        }

        Utils::openContent(makeRecord(kind, value));

        // An empty expected string means no open call at all, not a call with an empty URL.
        QCOMPARE(workspace_->openedUrls,
                 opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        // Each reveal call records a list of URLs; a file row expects one call with one local-file
        // URL.
        QCOMPARE(workspace_->revealed, revealed.isEmpty()
                                           ? QList<QList<QUrl>>{}
                                           : QList<QList<QUrl>>{{QUrl::fromLocalFile(revealed)}});
        QCOMPARE(alerts_->shown, alerts);
    }

    void openNothing()
    {
        // A null record must produce no open, reveal or alert.
        Utils::openContent(nullptr);
        QVERIFY(workspace_->openedUrls.isEmpty());
        QVERIFY(workspace_->revealed.isEmpty());
        QVERIFY(alerts_->shown.isEmpty());
    }

    // Without an application for it on the desktop, opening shows why nothing opened.
    void openingWithoutAnApplicationAlerts_data()
    {
        // The "mail" row stores the value as contactAddress and calls email instead of
        // openContent, so its alert names the mailto URL.
        QTest::addColumn<QString>("kind"); // "mail" for the mail to the maker
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("alert");
        QTest::newRow("web address") << "url"
                                     << "https://example.org/a"
                                     << "No application to open https://example.org/a";
        QTest::newRow("file") << "file"
                              << "@/a.txt"
                              << "No application to open @/a.txt";
        QTest::newRow("mail") << "mail"
                              << "maker@example.org"
                              << "No application to open mailto:maker@example.org";
    }

    void openingWithoutAnApplicationAlerts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, alert);
        QTemporaryDir folder;
        value.replace(u'@', folder.path());
        alert.replace(u'@', folder.path());
        // Tells the fake workspace there is no application for anything, so each open fails and
        // must alert.
        workspace_->hasApplications = false;
        if (kind == u"mail") {
            QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"))
                .setValue(QStringLiteral("contactAddress"), value);
            Utils::email();
        } else {
            if (kind == u"file") {
                // The file must exist; a missing file alerts "File has been moved" instead.
                QFile file(value);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            Utils::openContent(makeRecord(kind, value));
        }
        QCOMPARE(alerts_->shown, QStringList{alert});
    }

    void emailOpensMailtoOfTheContactAddress()
    {
        // With settings cleared in init, the built-in address is used; the test checks only that
        // it is a mailto URL with an '@' and no query.
        Utils::email();
        QCOMPARE(workspace_->openedUrls.size(), 1);
        const QUrl builtIn = workspace_->openedUrls.first();
        QCOMPARE(builtIn.scheme(), QStringLiteral("mailto"));
        QVERIFY(builtIn.path().contains(u'@'));
        QVERIFY(builtIn.query().isEmpty());

        // A stored contactAddress replaces the built-in one in the mailto URL.
        QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"))
            .setValue(QStringLiteral("contactAddress"), QStringLiteral("maker@example.org"));
        Utils::email();
        QCOMPARE(workspace_->openedUrls.last(), QUrl(QStringLiteral("mailto:maker@example.org")));
    }

    void launchAtStartupTogglesOurEntryOnly()
    {
        // A foreign entry in the same folder must neither count as ours nor be touched when ours
        // is removed.
        QVERIFY(QDir().mkpath(autostartFolder()));
        const QString other = autostartFolder() + QStringLiteral("/other.desktop");
        {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");
        }
        QVERIFY(!Utils::isLaunchAtStartup());
        // Returns nullopt while our entry is absent and the entry's path while it is present.
        QVERIFY(!Utils::itemRefInLoginItems());

        Utils::toggleLaunchAtStartup();
        QVERIFY(Utils::isLaunchAtStartup());
        QCOMPARE(Utils::itemRefInLoginItems(), std::optional<QString>(entryPath()));
        // The written entry must be readable and writable by its owner only.
        QCOMPARE(QFileInfo(entryPath()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser);
        const QString entry = readEntry(entryPath());
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(entry.contains(QStringLiteral("\nType=Application\n")));
        QVERIFY(entry.contains(QStringLiteral("\nName=Quillbox\n")));
        // Exec holds the running executable's path wrapped in double quotes.
        QVERIFY(entry.contains(QStringLiteral("\nExec=\"") +
                               QCoreApplication::applicationFilePath() + QStringLiteral("\"\n")));

        Utils::toggleLaunchAtStartup();
        QVERIFY(!Utils::isLaunchAtStartup());
        QVERIFY(!QFileInfo::exists(entryPath()));
        // Toggling off deletes only our file; other.desktop remains.
        QCOMPARE(QDir(autostartFolder()).entryList(QDir::Files), QStringList{"other.desktop"});
    }

    void madeFolderIsOwnerOnly()
    {
        // With the folder wiped by init, toggling has to create it, and the folder must get
        // owner-only read, write and search permissions.
        Utils::toggleLaunchAtStartup();
        QCOMPARE(QFileInfo(autostartFolder()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                     QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    // Hidden=true inside [Desktop Entry], with or without spaces around '=', makes the entry count
    // as absent. Hidden=false, or Hidden=true under another group, leaves it present.
    void hiddenEntryCountsAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("present");
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nHidden=true\n")
                                << false;
        QTest::newRow("hidden with spaces")
            << QByteArray("[Desktop Entry]\nHidden = true\nName=Quillbox\n") << false;
        QTest::newRow("not hidden") << QByteArray("[Desktop Entry]\nHidden=false\n") << true;
        QTest::newRow("hidden in another group")
            << QByteArray("[Desktop Entry]\nName=Quillbox\n[Desktop Action x]\nHidden=true\n")
            << true;
    }

    void hiddenEntryCountsAsAbsent()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, present);
        QVERIFY(QDir().mkpath(autostartFolder()));
        {
            QFile file(entryPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QCOMPARE(Utils::isLaunchAtStartup(), present);

        // Toggling inverts what isLaunchAtStartup reported: a present entry is removed, and a
        // hidden one is rewritten as ours.
        Utils::toggleLaunchAtStartup();
        QCOMPARE(Utils::isLaunchAtStartup(), !present);
        if (!present) {
            // Adding replaces the hidden entry with a visible one of ours.
            QVERIFY(!readEntry(entryPath()).contains(QStringLiteral("Hidden")));
        }
    }

    // Values are wrapped in double quotes. Each ", $ and ` gains two backslashes, and each
    // backslash becomes four, e.g. /a\b gives "/a\\\\b". Each % is doubled, so /a%fb gives
    // "/a%%fb".
    void execArgumentQuoting_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "/usr/bin/quillbox"
                               << "\"/usr/bin/quillbox\"";
        QTest::newRow("space") << "/opt/my apps/quillbox"
                               << "\"/opt/my apps/quillbox\"";
        QTest::newRow("quote and dollar") << "/a\"b$c`d"
                                          << "\"/a\\\\\"b\\\\$c\\\\`d\"";
        QTest::newRow("backslash") << "/a\\b"
                                   << "\"/a\\\\\\\\b\"";
        QTest::newRow("percent") << "/a%fb"
                                 << "\"/a%%fb\"";
    }

    void execArgumentQuoting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, value);
        QCOMPARE(Utils::quotedExecArgument(argument), value);
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
