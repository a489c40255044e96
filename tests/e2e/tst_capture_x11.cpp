#include "channel/SummaryArchive.h"
#include "platform/PasteboardTypes.h"
#include "tests/common/FileMode.h"
#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"
#include "tests/common/TrayHost.h"
#include "tests/common/WindowManager.h"
#include "tests/common/X11TestWindow.h"
#include "tests/common/Xdotool.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

#include <csignal>

namespace {

// One copy made by another application: one target through xclip, several through an owner.
struct Copy {
    ForeignClipboard::Targets targets;
};

// What one stored record must hold.
struct Expected {
    qint64 type;
    QStringList pbTypes;
    QString keyword;
    QList<QByteArray> data; // the bytes of each data file, in order
};

// The gate's first line: quillbox has read every item of the change it saw.
const QString kGateLine = QStringLiteral("quillbox.capture: (");
// The watcher's line for each change of the clipboard it sees, recorded or not.
const QString kChangeLine = QStringLiteral("pasteboard.changeCount: ");
// The keep-records pass, run when the application stops being the active one.
const QString kPolicyLine = QStringLiteral("delete data count: ");
// Waits on a desktop end as soon as their state is there; this long they may take when loaded.
constexpr int kPatienceMs = 15000;

} // namespace

Q_DECLARE_METATYPE(QList<Copy>)
Q_DECLARE_METATYPE(QList<Expected>)

// `quillbox` records what other applications copy on the X display: rows, data files and the
// "insert" messages, with the application that was in front.
class TestCaptureX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;
    std::unique_ptr<QuillboxProcess> quillbox_;
    std::unique_ptr<ForeignClipboard> clipboard_;
    std::unique_ptr<X11TestWindow> editor_;
    std::unique_ptr<WindowManager> windowManager_;
    std::unique_ptr<TrayHost> tray_;
    QString mainWindow_;

    QString documents() const { return home_->dataHome() + QStringLiteral("/Quillbox"); }
    QString messageFile(const QString& identifier) const
    {
        return home_->dataHome() + QStringLiteral("/QZ8K3T6WPM.wormhole/wormhole/") + identifier +
               QStringLiteral(".archive");
    }

    void writeDesktopEntry(const QString& id, const QByteArray& extra)
    {
        const QString folder = home_->dataHome() + QStringLiteral("/applications");
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + u'/' + id + QStringLiteral(".desktop"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Example\nExec=example\n" + extra);
    }

    void writeConfig(const QByteArray& json)
    {
        QVERIFY(QDir().mkpath(documents()));
        QFile file(documents() + QStringLiteral("/config"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // Makes the copy and waits until quillbox has read it: a copy that came sooner could take
    // the clipboard while quillbox still reads the previous owner's targets.
    void copy(const Copy& what)
    {
        const int seen = quillbox_->count(kGateLine);
        if (what.targets.size() == 1) {
            QVERIFY(clipboard_->xclip(what.targets.first().first, what.targets.first().second));
        } else {
            QVERIFY(clipboard_->offer(what.targets));
        }
        QVERIFY2(quillbox_->waitForCount(kGateLine, seen + 1),
                 qPrintable(quillbox_->lines().join(u'\n')));
    }

    void startQuillbox()
    {
        quillbox_ = std::make_unique<QuillboxProcess>();
        QVERIFY(quillbox_->start());
    }

    // A desktop as users have it: a window manager that names the active window and a tray for
    // Quillbox's icon; then Quillbox, whose main window comes up active.
    void startDesktop()
    {
        windowManager_ = std::make_unique<WindowManager>();
        QVERIFY(windowManager_->start());
        tray_ = std::make_unique<TrayHost>();
        QVERIFY(tray_->start());
        startQuillbox();
        QVERIFY2(waitForActiveMainWindow(), qPrintable(quillbox_->lines().join(u'\n')));
        mainWindow_ = WindowManager::activeWindow();
        // Quillbox has seen it too (a switch before it looked would be no leaving of its own).
        QVERIFY2(quillbox_->waitForCount(QStringLiteral("one of our windows is active"), 1),
                 qPrintable(quillbox_->lines().join(u'\n')));
    }

    // Waits until the main window, named after the application, is the active window.
    static bool waitForActiveMainWindow()
    {
        return QTest::qWaitFor(
            [] {
                const QString active = WindowManager::activeWindow();
                return !active.isEmpty() && Xdotool::output({QStringLiteral("getwindowname"),
                                                             active}) == QStringLiteral("Quillbox");
            },
            kPatienceMs);
    }

    // The user brings the other application's window to the front.
    void activateEditor()
    {
        QVERIFY(Xdotool::run(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor_->id()}));
        QVERIFY(WindowManager::waitForActive(editor_->id(), kPatienceMs));
    }

    // A copy that quillbox sees and does not record: it logs the change and goes no further.
    void copyNotRecorded(const QByteArray& text)
    {
        const int changes = quillbox_->count(kChangeLine);
        const int reports = quillbox_->count(kGateLine);
        QVERIFY(clipboard_->xclip(QStringLiteral("text/plain"), text));
        QVERIFY2(quillbox_->waitForCount(kChangeLine, changes + 1),
                 qPrintable(quillbox_->lines().join(u'\n')));
        QCOMPARE(quillbox_->count(kGateLine), reports);
    }

    QStringList storedKeywords()
    {
        QStringList keywords;
        for (const HistoryFile::Row& row : HistoryFile::rows()) {
            keywords.append(row.keyword);
        }
        return keywords;
    }

    static bool desktopInstalled()
    {
        return WindowManager::isInstalled() && TrayHost::isInstalled();
    }

private slots:
    void init()
    {
        home_ = std::make_unique<TempHome>();
        clipboard_ = std::make_unique<ForeignClipboard>();
        writeDesktopEntry(QStringLiteral("org.example.Editor"), "StartupWMClass=ExampleEditor\n");
        editor_ = std::make_unique<X11TestWindow>(QStringLiteral("editor"),
                                                  QStringLiteral("ExampleEditor"));
        QVERIFY(editor_->isValid());
        editor_->activate();
    }

    void cleanup()
    {
        if (quillbox_) {
            quillbox_->quitWith(SIGTERM);
        }
        quillbox_.reset();
        tray_.reset();
        windowManager_.reset();
        editor_.reset();
        clipboard_.reset();
        home_.reset();
    }

    void copiesAreStored_data()
    {
        QTest::addColumn<QList<Copy>>("copies");
        QTest::addColumn<QList<Expected>>("expected");
        const QString text = QStringLiteral("text/plain");
        const QByteArray png = TestData::pngBytes();

        QTest::newRow("text") << QList<Copy>{{{{text, "  Hello, clipboard\n"}}}}
                              << QList<Expected>{{0,
                                                  {PasteboardTypes::String},
                                                  "  Hello, clipboard\n",
                                                  {"  Hello, clipboard\n"}}};
        QTest::newRow("html with text")
            << QList<Copy>{{{{QStringLiteral("text/html"), "<b>Bold</b> move"},
                             {text, "Bold move"}}}}
            << QList<Expected>{{0,
                                {PasteboardTypes::HTML, PasteboardTypes::String},
                                "Bold move",
                                {"<b>Bold</b> move", "Bold move"}}};
        // A copy offering only rich text is found by the words it shows.
        QTest::newRow("html alone")
            << QList<Copy>{{{{QStringLiteral("text/html"), "<p><b>Bold</b> move</p>"}}}}
            << QList<Expected>{
                   {0, {PasteboardTypes::HTML}, "Bold move", {"<p><b>Bold</b> move</p>"}}};
        QTest::newRow("png") << QList<Copy>{{{{QStringLiteral("image/png"), png}}}}
                             << QList<Expected>{{2, {PasteboardTypes::PNG}, "", {png}}};
        QTest::newRow("file list")
            << QList<Copy>{{{{QStringLiteral("text/uri-list"),
                              "file:///srv/shared/a%20b.txt\r\nfile:///srv/shared/c.txt\r\n"}}}}
            << QList<Expected>{{1,
                                {PasteboardTypes::FileURL},
                                "file:///srv/shared/a b.txt",
                                {"file:///srv/shared/a%20b.txt"}},
                               {1,
                                {PasteboardTypes::FileURL},
                                "file:///srv/shared/c.txt",
                                {"file:///srv/shared/c.txt"}}};
        QTest::newRow("url text") << QList<Copy>{{{{text, "https://example.org/page"}}}}
                                  << QList<Expected>{{3,
                                                      {PasteboardTypes::String},
                                                      "https://example.org/page",
                                                      {"https://example.org/page"}}};
        QTest::newRow("several copies")
            << QList<Copy>{{{{text, "one"}}},
                           {{{QStringLiteral("image/png"), png}}},
                           {{{text, "two"}}}}
            << QList<Expected>{{0, {PasteboardTypes::String}, "one", {"one"}},
                               {2, {PasteboardTypes::PNG}, "", {png}},
                               {0, {PasteboardTypes::String}, "two", {"two"}}};
    }

    void copiesAreStored()
    {
        QFETCH(QList<Copy>, copies);
        QFETCH(QList<Expected>, expected);
        startQuillbox();
        for (const Copy& each : copies) {
            copy(each);
        }
        QTRY_COMPARE(HistoryFile::rows().size(), expected.size());

        const QList<HistoryFile::Row> rows = HistoryFile::rows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const HistoryFile::Row& row = rows[i];
            const Expected& want = expected[i];
            QCOMPARE(row.uuid.size(), 36);
            QCOMPARE(row.uuid, row.uuid.toUpper());
            QVERIFY(row.date > 0);
            QCOMPARE(row.title, QVariant(QString()));
            QCOMPARE(row.type, want.type);
            QCOMPARE(row.pbType, want.pbTypes.join(u'|'));
            QCOMPARE(row.app, QVariant(QStringLiteral("org.example.Editor")));
            QVERIFY(!row.marked);
            QCOMPARE(row.keyword, want.keyword);

            const QStringList paths = row.data.split(u'|');
            QCOMPARE(paths.size(), want.data.size());
            for (qsizetype j = 0; j < paths.size(); ++j) {
                const QString stem = documents() + QStringLiteral("/data/") + row.uuid;
                const QString extension =
                    want.pbTypes.first() == PasteboardTypes::HTML  ? QStringLiteral(".html")
                    : want.pbTypes.first() == PasteboardTypes::PNG ? QStringLiteral(".png")
                                                                   : QStringLiteral(".txt");
                const QString name =
                    j == 0
                        ? QString(stem + extension)
                        : QString(stem + u' ' + QString::number(j + 1) + QStringLiteral(".data"));
                QCOMPARE(paths[j], name);
                QFile file(paths[j]);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), want.data[j]);
                QCOMPARE(fileMode(paths[j]), 0600);
            }
        }
        QCOMPARE(fileMode(documents() + QStringLiteral("/db.sqlite3")), 0600);
        QCOMPARE(fileMode(documents() + QStringLiteral("/data")), 0700);

        // The widget hears of the last insert: its summary is in the "insert" file.
        const QString insertFile = messageFile(QStringLiteral("insert"));
        const auto lastInserted = [&insertFile]() -> SummaryPtr {
            QFile file(insertFile);
            if (!file.open(QIODevice::ReadOnly)) {
                return nullptr;
            }
            const OptionalPayload payload = SummaryArchive::decode(file.readAll());
            return payload && std::holds_alternative<SummaryPtr>(*payload)
                       ? std::get<SummaryPtr>(*payload)
                       : nullptr;
        };
        QTRY_VERIFY(lastInserted() && lastInserted()->uuid == rows.last().uuid);
        QCOMPARE(fileMode(insertFile), 0600);
        const SummaryPtr summary = lastInserted();
        QCOMPARE(summary->app, std::optional<QString>(QStringLiteral("org.example.Editor")));
        QCOMPARE(summary->desc, std::optional<QString>(rows.last().keyword.trimmed()));
        QCOMPARE(summary->date, rows.last().date);
        QVERIFY(!summary->marked);
    }

    void sourceApplication_data()
    {
        QTest::addColumn<QString>("window"); // "entry", "gtk", "unknown" or "none"
        QTest::addColumn<QVariant>("app");
        QTest::newRow("window of a desktop entry")
            << "entry" << QVariant(QStringLiteral("org.example.Editor"));
        QTest::newRow("GTK application id") << "gtk" << QVariant(QStringLiteral("org.example.Gtk"));
        QTest::newRow("window without an entry") << "unknown" << QVariant();
        QTest::newRow("no active window") << "none" << QVariant(QString());
    }

    void sourceApplication()
    {
        QFETCH(QString, window);
        QFETCH(QVariant, app);
        std::unique_ptr<X11TestWindow> other;
        if (window == u"gtk") {
            other = std::make_unique<X11TestWindow>(QStringLiteral("gtk"), QStringLiteral("Gtk"),
                                                    QStringLiteral("org.example.Gtk"));
            other->activate();
        } else if (window == u"unknown") {
            other = std::make_unique<X11TestWindow>(QStringLiteral("nameless"),
                                                    QStringLiteral("Nameless"));
            other->activate();
        } else if (window == u"none") {
            editor_->deactivateAll();
        }
        startQuillbox();
        copy({{{QStringLiteral("text/plain"), "from somewhere"}}});
        QTRY_COMPARE(HistoryFile::rows().size(), 1);
        const QVariant stored = HistoryFile::rows().first().app;
        QCOMPARE(stored.isNull(), app.isNull());
        QCOMPARE(stored, app);
    }

    void repeatsFollowTheCopyMode_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("ownerQuits");
        QTest::newRow("copy") << QByteArray("{\"copyMode\":0}") << QStringList{"A", "A", "B", "A"}
                              << QStringList{"A", "B", "A"} << false;
        QTest::newRow("copy twice")
            << QByteArray("{\"copyMode\":1}") << QStringList{"A", "A", "A", "B", "B", "C"}
            << QStringList{"A", "B"} << false;
        // The copy outlives its application: its quitting is no change of the clipboard.
        QTest::newRow("copy, each application quits after its copy")
            << QByteArray("{\"copyMode\":0}") << QStringList{"A", "A", "B", "A"}
            << QStringList{"A", "B", "A"} << true;
        QTest::newRow("copy twice, each application quits after its copy")
            << QByteArray("{\"copyMode\":1}") << QStringList{"A", "A", "A", "B", "B", "C"}
            << QStringList{"A", "B"} << true;
    }

    void repeatsFollowTheCopyMode()
    {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, copies);
        QFETCH(QStringList, stored);
        QFETCH(bool, ownerQuits);
        writeConfig(config);
        startQuillbox();
        for (const QString& text : copies) {
            if (!ownerQuits) {
                copy({{{QStringLiteral("text/plain"), text.toUtf8()}}});
                continue;
            }
            // An owner process of ours, so that it can be ended.
            copy({{{QStringLiteral("text/plain"), text.toUtf8()},
                   {QStringLiteral("text/html"), "<p>" + text.toUtf8() + "</p>"}}});
            clipboard_->endOwners();
            QTRY_COMPARE(ForeignClipboard::read(QStringLiteral("text/plain")).value_or(""),
                         text.toUtf8());
        }
        // The capture road runs on one thread: once a later copy has reached the gate, every
        // insert of the earlier ones has been written.
        copy({{{QStringLiteral("text/plain"), "sentinel"}}});
        QStringList keywords;
        for (const HistoryFile::Row& row : HistoryFile::rows()) {
            if (row.keyword != u"sentinel") {
                keywords.append(row.keyword);
            }
        }
        QCOMPARE(keywords, stored);
    }

    void whatWasThereAtStartIsNotRecorded()
    {
        QVERIFY(clipboard_->xclip(QStringLiteral("text/plain"), "before start"));
        QTRY_COMPARE(ForeignClipboard::read(QStringLiteral("text/plain")).value_or(""),
                     QByteArray("before start"));
        startQuillbox();
        copy({{{QStringLiteral("text/plain"), "after start"}}});
        QTRY_COMPARE(HistoryFile::rows().size(), 1);
        QCOMPARE(HistoryFile::rows().first().keyword, QStringLiteral("after start"));
    }

    // The tray menu is no window the user works in: opening and closing it, or pausing and
    // resuming from it, leaves the other application in front, and its copies are recorded.
    void copiesAfterTheTrayMenuAreRecorded_data()
    {
        QTest::addColumn<bool>("pauseAndResume");
        QTest::newRow("menu closed with Escape") << false;
        QTest::newRow("Pause, then Resume") << true;
    }

    void copiesAfterTheTrayMenuAreRecorded()
    {
        QFETCH(bool, pauseAndResume);
        if (!desktopInstalled()) {
            QSKIP("openbox or trayer is not installed (scripts/setup.sh installs them)");
        }
        startDesktop();
        activateEditor();
        // Leaving the main window is leaving the application: one keep-records pass.
        QVERIFY2(quillbox_->waitForCount(kPolicyLine, 1, kPatienceMs),
                 qPrintable(quillbox_->lines().join(u'\n')));
        if (pauseAndResume) {
            for (const QString& line :
                 {QStringLiteral("Stop Watching"), QStringLiteral("Start Watching")}) {
                const int seen = quillbox_->count(line);
                QVERIFY(tray_->chooseFromMenu(1)); // "Recording..." or "Paused"
                QVERIFY2(quillbox_->waitForCount(line, seen + 1, kPatienceMs),
                         qPrintable(quillbox_->lines().join(u'\n')));
            }
        } else {
            const QString menu = tray_->openMenu();
            QVERIFY2(!menu.isEmpty(), qPrintable(quillbox_->lines().join(u'\n')));
            QVERIFY(Xdotool::run({QStringLiteral("keydown"), QStringLiteral("--window"), menu,
                                  QStringLiteral("Escape")}));
            QTRY_VERIFY_WITH_TIMEOUT(
                !Xdotool::search({QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                  QStringLiteral("^quillbox$")})
                     .contains(menu),
                kPatienceMs);
        }
        activateEditor();
        copy({{{QStringLiteral("text/plain"), "after the menu"}}});
        QTRY_COMPARE(storedKeywords(), QStringList{QStringLiteral("after the menu")});
        // And still later on.
        QTest::qWait(1000);
        copy({{{QStringLiteral("text/plain"), "a second later"}}});
        QTRY_COMPARE(storedKeywords(), (QStringList{QStringLiteral("after the menu"),
                                                    QStringLiteral("a second later")}));
    }

    // Quillbox's own windows count from the moment they are active to the moment another window
    // is: a copy made while the main window is in front is Quillbox's own, one made just after
    // the user switched to another application is that application's.
    void copiesFollowTheActiveWindow()
    {
        if (!desktopInstalled()) {
            QSKIP("openbox or trayer is not installed (scripts/setup.sh installs them)");
        }
        startDesktop();
        QStringList stored;
        // Back and forth, as a user goes between the history and an editor.
        for (int round = 1; round <= 5; ++round) {
            QVERIFY(Xdotool::run(
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainWindow_}));
            QVERIFY(WindowManager::waitForActive(mainWindow_, kPatienceMs));
            QVERIFY(quillbox_->waitForCount(QStringLiteral("one of our windows is active"), round));
            copyNotRecorded("in the main window " + QByteArray::number(round));

            const int passes = quillbox_->count(kPolicyLine);
            QVERIFY(Xdotool::run(
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor_->id()}));
            QTest::qWait(50);
            const QByteArray text = "50 ms after switching " + QByteArray::number(round);
            copy({{{QStringLiteral("text/plain"), text}}});
            stored.append(QString::fromUtf8(text));
            QTRY_COMPARE(storedKeywords(), stored);
            QVERIFY(quillbox_->waitForCount(kPolicyLine, passes + 1));
        }
        for (const HistoryFile::Row& row : HistoryFile::rows()) {
            QCOMPARE(row.app, QVariant(QStringLiteral("org.example.Editor")));
        }
    }
};

QUILLBOX_E2E_MAIN(TestCaptureX11)
#include "tst_capture_x11.moc"
