#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"
#include "tests/common/WindowManager.h"
#include "tests/common/Xdotool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

constexpr int kPatienceMs = 15000;

const QStringList kMiniWindow{QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^Quillbox Mini$")};
const QStringList kPreview{QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^Preview$")};
const QStringList kMainWindow{QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^Quillbox$")};

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The threads of the process that wait in open() for the other end of a named pipe.
QStringList threadsOpeningAPipe(qint64 pid)
{
    QStringList waiting;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile wchan(tasks.filePath(task + QStringLiteral("/wchan")));
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll() == "wait_for_partner" &&
            comm.open(QIODevice::ReadOnly)) {
            waiting.append(task + u' ' + QString::fromUtf8(comm.readAll().trimmed()));
        }
    }
    return waiting;
}

} // namespace

// Records whose files are no regular files (a named pipe, a device, a folder; a data file
// replaced by a pipe) or take long to draw (a heavy PDF page): the windows show and preview
// them without waiting on any, and a quit still ends at once.
class TestHostileFilesX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;
    std::unique_ptr<WindowManager> windowManager_;

    // Newest first, as the lists show them.
    QStringList uuids_;

    void seed()
    {
        const QString pipe = home_->path() + QStringLiteral("/pipe.png");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString folder = home_->path() + QStringLiteral("/folder");
        QVERIFY(QDir().mkdir(folder));

        QList<HistoryFile::Seed> seeds;
        double date = 1'700'000'000;
        const auto file = [&](const QString& path) {
            HistoryFile::Seed seed;
            seed.uuid = newUuid();
            seed.date = ++date;
            seed.type = 1;
            seed.pbTypes = {QStringLiteral("public.file-url")};
            const QByteArray url = QUrl::fromLocalFile(path).toEncoded();
            seed.data = {url};
            seed.keyword = QString::fromUtf8(url);
            seeds.prepend(seed);
        };
        // A PDF whose page takes seconds to draw, as a file and as an image record's data: the
        // last two previewed, still being drawn at the quit.
        const QByteArray heavy = TestData::heavyPdf(8 << 20);
        const QString heavyFile = home_->path() + QStringLiteral("/heavy.pdf");
        QVERIFY(TestData::writeFile(heavyFile, heavy));
        file(heavyFile);
        {
            HistoryFile::Seed seed;
            seed.uuid = newUuid();
            seed.date = ++date;
            seed.type = 2;
            seed.pbTypes = {QStringLiteral("com.adobe.pdf")};
            seed.data = {heavy};
            seeds.prepend(seed);
        }
        file(pipe);
        file(QStringLiteral("/dev/zero"));
        file(folder);
        // A text and an image record whose data files became pipes.
        for (const auto& [type, pbType] : {std::pair{0, QStringLiteral("public.utf8-plain-text")},
                                           std::pair{2, QStringLiteral("public.png")}}) {
            HistoryFile::Seed seed;
            seed.uuid = newUuid();
            seed.date = ++date;
            seed.type = type;
            seed.pbTypes = {pbType};
            seed.data = {"placeholder"};
            seeds.prepend(seed);
        }
        QVERIFY(HistoryFile::seed(seeds));
        const QString data = home_->dataHome() + QStringLiteral("/Quillbox/data/");
        for (const auto& [uuid, extension] :
             {std::pair{seeds.at(0).uuid, QStringLiteral(".png")},
              std::pair{seeds.at(1).uuid, QStringLiteral(".txt")}}) {
            const QString path = data + uuid + extension;
            QVERIFY(QFile::remove(path));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        for (const auto& seed : seeds) {
            uuids_.append(seed.uuid);
        }
    }

private slots:
    void init()
    {
        if (!WindowManager::isInstalled()) {
            QSKIP("openbox is not installed (scripts/setup.sh installs it)");
        }
        home_ = std::make_unique<TempHome>();
        windowManager_ = std::make_unique<WindowManager>();
        QVERIFY(windowManager_->start());
        uuids_.clear();
    }

    void cleanup()
    {
        windowManager_.reset();
        home_.reset();
    }

    void recordsOfPipesDevicesAndFoldersArePreviewedAndTheQuitEndsAtOnce()
    {
        seed();
        QVERIFY(QDir().mkpath(home_->configHome() + QStringLiteral("/Quillbox")));
        QFile defaults(home_->configHome() + QStringLiteral("/Quillbox/Quillbox.conf"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("[General]\nMiniWindowShortcut=Ctrl+Alt+N\n");
        defaults.close();

        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        QVERIFY2(quillbox.waitForCount(QStringLiteral("first frame with the tabs"), 1, kPatienceMs),
                 qPrintable(quillbox.lines().join(u'\n')));

        // The main window: a click on the newest row, then each row in turn.
        const QString window = Xdotool::waitForWindow(kMainWindow, kPatienceMs);
        QVERIFY(!window.isEmpty());
        QVERIFY(Xdotool::run({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                              QStringLiteral("400"), QStringLiteral("30"), QStringLiteral("click"),
                              QStringLiteral("1")}));
        for (qsizetype i = 1; i < uuids_.size(); ++i) {
            QTest::qWait(200);
            QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("Down")}));
        }

        // The mini window: Space previews each record in turn.
        QVERIFY2(quillbox.waitForCount(QStringLiteral("grabbed"), 1, kPatienceMs),
                 qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("ctrl+alt+n")}));
        const QString mini = Xdotool::waitForWindow(kMiniWindow, kPatienceMs);
        QVERIFY(WindowManager::waitForActive(mini, kPatienceMs));
        for (const QString& uuid : std::as_const(uuids_)) {
            QVERIFY(Xdotool::run(
                {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("space")}));
            if (!quillbox.waitForCount(QStringLiteral("preview of ") + uuid, 1, kPatienceMs)) {
                for (const QString& line : quillbox.lines()) {
                    qInfo("%s", qPrintable(line));
                }
                QFAIL("no preview");
            }
            // Escape, sent to the preview itself, closes it; the mini window has the keys again.
            const QString preview = Xdotool::waitForWindow(kPreview, kPatienceMs);
            QVERIFY(!preview.isEmpty());
            QVERIFY(Xdotool::run({QStringLiteral("keydown"), QStringLiteral("--window"), preview,
                                  QStringLiteral("Escape")}));
            QTRY_VERIFY_WITH_TIMEOUT(Xdotool::search(kPreview).isEmpty(), kPatienceMs);
            QVERIFY(WindowManager::waitForActive(mini, kPatienceMs));
        }
        QTest::qWait(500); // the previews' reads are under way or done

        const QStringList opening = threadsOpeningAPipe(quillbox.pid());
        QVERIFY2(opening.isEmpty(), qPrintable(opening.join(u'\n')));

        // A quit held by a file waits on it for good; one that ends takes a few hundred
        // milliseconds, and seconds on a loaded machine, so the wait is the patience.
        QElapsedTimer quit;
        quit.start();
        QVERIFY(quillbox.quitWith(SIGTERM, kPatienceMs));
        qInfo("quit after SIGTERM: %lld ms", static_cast<long long>(quit.elapsed()));
        // The heavy page was still being drawn: the quit ended its drawing.
        QVERIFY2(quillbox.count(QStringLiteral("PDF page drawing ended by the quit")) >= 1,
                 qPrintable(quillbox.lines().join(u'\n')));
    }
};

QUILLBOX_E2E_MAIN(TestHostileFilesX11)
#include "tst_hostilefiles_x11.moc"
