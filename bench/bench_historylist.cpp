// The history list as a user meets it, on histories of 1,000, 10,000 and 100,000 records of
// realistic size (image and file records with their data files), each in a fresh process with the
// real store: the Recent list shown in a new window, from nothing to its first frame at the X
// server (target <= 50 ms); one scroll step of a page, to its frame (target <= 8 ms); a search
// keystroke, to the frame showing its results (target <= 60 ms); and the list's own resident memory
// (target: the same for every size of history). Next to yardsticks from the same run: a new
// window with one label, the unchanged list painted again, the store's search alone and the
// sqlite3 shell running the same search.
//
//   scripts/isolated-session --display build/bench/bench_historylist [records...]
// Without a display it runs on the offscreen platform, where a frame is the backing store
// painted (no server).
#include "bench/common/FreshProcess.h"
#include "bench/common/HistorySeed.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "shell/CategoryListViewController.h"
#include "shell/RowIconLoader.h"
#include "store/DBManager.h"
#include "store/DataManager.h"
#include "store/PBContent.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <xcb/xcb.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QList<int> kDefaultCounts = {1000, 10000, 100000};
constexpr int kShowRounds = 10;
constexpr int kPages = 60;
constexpr int kFrameTimeoutMs = 10000;
const QSize kWindowSize(360, 8 * CategoryListViewController::kRowHeight);
// Typed one character at a time, then cleared; "qzx" is the seed's rare word.
const QStringList kTyped = {QStringLiteral("report"), QStringLiteral("qzx")};

using FreshProcess::median;

qint64 residentBytes()
{
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

double worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Waits for the next frame of a window: the paint that the repaint manager flushes to the
// window system, then (on X11) a round trip, so the server has the pixels.
class FrameWatch final : public QObject {
public:
    FrameWatch() { qApp->installEventFilter(this); }

    // Starts the clock; a frame counts once `window` paints a widget inside `inside` (any
    // widget without one) while `ready` holds.
    void start() { timer_.start(); }
    void target(QWidget* window, QWidget* inside = nullptr, std::function<bool()> ready = {})
    {
        window_ = window;
        inside_ = inside;
        ready_ = std::move(ready);
        scheduled_ = false;
        doneNs_ = -1;
    }
    // Milliseconds from start() to the frame; -1 when none came.
    double wait()
    {
        QElapsedTimer limit;
        limit.start();
        while (doneNs_ < 0 && limit.elapsed() < kFrameTimeoutMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        window_ = nullptr;
        return doneNs_ < 0 ? -1 : doneNs_ / 1e6;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !window_ || scheduled_ || !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != window_ || (inside_ && !inside_->isAncestorOf(widget)) ||
            (ready_ && !ready_())) {
            return false;
        }
        scheduled_ = true;
        // Runs once the paint in progress is flushed.
        QTimer::singleShot(0, this, [this] {
            syncWithServer();
            doneNs_ = timer_.nsecsElapsed();
        });
        return false;
    }

private:
    static void syncWithServer()
    {
        const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection) {
            return;
        }
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    QElapsedTimer timer_;
    QPointer<QWidget> window_;
    QPointer<QWidget> inside_;
    std::function<bool()> ready_;
    bool scheduled_ = false;
    qint64 doneNs_ = -1;
};

// A window that the list (or the yardstick's label) fills.
std::unique_ptr<QWidget> makeWindow(const QString& title)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    window->resize(kWindowSize);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    return window;
}

// A list window: the controller goes before its window, which holds its view.
struct ListWindow {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<CategoryListViewController> list;

    ~ListWindow()
    {
        list.reset();
        window.reset();
    }
};

std::unique_ptr<ListWindow> openList(qint64 category)
{
    auto shown = std::make_unique<ListWindow>();
    shown->window = makeWindow(QStringLiteral("Quillbox"));
    shown->list = std::make_unique<CategoryListViewController>();
    shown->list->setFetchCategory(category);
    shown->window->layout()->addWidget(shown->list->view());
    return shown;
}

// How many colours the window's rows show at the window system, read back from it.
int coloursOnScreen(QWidget* window, QImage* shot)
{
    *shot = window->screen()->grabWindow(window->winId()).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < shot->height(); y += 2) {
        for (int x = 0; x < shot->width(); x += 2) {
            colours.insert(shot->pixel(x, y));
        }
    }
    return int(colours.size());
}

// A screenshot-like image: gradients, panels and text, so PNG compresses it as it would one.
QByteArray screenshotPng()
{
    QImage image(1440, 900, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 1440, 900);
    sky.setColorAt(0, QColor(0x2b, 0x5b, 0x84));
    sky.setColorAt(1, QColor(0xe0, 0x9f, 0x3e));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 12; ++i) {
        painter.fillRect(QRect(40 + i * 110, 80 + (i % 3) * 220, 100, 180),
                         QColor::fromHsv((i * 30) % 360, 80, 240));
        painter.drawText(QRect(45 + i * 110, 90 + (i % 3) * 220, 90, 170), Qt::TextWordWrap,
                         QStringLiteral("window %1: the quick brown fox jumps over").arg(i));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives the records whose rows read their data file one: every image record a link to one PNG,
// every file record its file URL. Answers the number of image files.
int writeDataFiles(const QString& dbPath, const QString& folder)
{
    const QString original = folder + QStringLiteral("/screenshot.png");
    QFile file(original);
    if (!file.open(QIODevice::WriteOnly) || file.write(screenshotPng()) < 0) {
        return -1;
    }
    file.close();
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT type, data, keyword FROM pb_items WHERE type IN (?, ?)");
    query.bind(1, static_cast<int64_t>(PBContent::Image));
    query.bind(2, static_cast<int64_t>(PBContent::File));
    int images = 0;
    while (query.executeStep()) {
        const QString path = QString::fromStdString(query.getColumn(1).getString());
        if (query.getColumn(0).getInt64() == PBContent::File) {
            QFile url(path);
            if (url.open(QIODevice::WriteOnly)) {
                url.write(query.getColumn(2).getString().c_str());
            }
        } else if (::link(QFile::encodeName(original).constData(),
                          QFile::encodeName(path).constData()) == 0) {
            ++images;
        }
    }
    return images;
}

template <typename Done> void waitFor(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

int runOne(int argc, char** argv, int records, const QString& shotPath)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quillbox.*.info=false"));
    Platform::setPasteboard(std::make_shared<FakePasteboard>());
    Platform::setNotifier(std::make_shared<FakeNotifier>());

    Paths::makePrivateFolder(Paths::dataFolder());
    const QString dbPath = Paths::dataFolder() + QStringLiteral("/db.sqlite3");
    const QString folder = DataManager::sharedManager().savePath();
    if (!HistorySeed::createFromTemplate(dbPath)) {
        std::fprintf(stderr, "could not make the history\n");
        return 1;
    }
    const HistorySeed::Summary seeded = HistorySeed::fill(dbPath, folder, records);
    const int images = writeDataFiles(dbPath, folder);

    const qint64 residentEmpty = residentBytes();
    DBManager& store = *DBManager::sharedManager();
    bool loaded = false;
    store.fetchAllItemsWithBlock([&] { loaded = true; });
    waitFor([&] { return loaded; });
    const qint64 residentLoaded = residentBytes();
    std::printf("\n== %lld records (%d image files), platform %s ==\n",
                static_cast<long long>(store.recentItems().size()), images,
                qPrintable(QGuiApplication::platformName()));
    std::printf("store's lists: %.1f MiB resident (%.1f MB of keyword text)\n",
                (residentLoaded - residentEmpty) / 1048576.0, seeded.keywordChars * 2 / 1e6);

    FrameWatch watch;

    // First frame: a new window of one label (yardstick) and a new window of the Recent list,
    // each from nothing, in turn.
    std::vector<double> labelShows;
    std::vector<double> listShows;
    std::vector<double> listResident;
    double firstListResident = 0;
    int colours = 0;
    for (int round = 0; round < kShowRounds; ++round) {
        {
            watch.start();
            auto window = makeWindow(QStringLiteral("Yardstick"));
            window->layout()->addWidget(new QLabel(QStringLiteral("Nothing to list")));
            watch.target(window.get());
            window->show();
            labelShows.push_back(watch.wait());
        }
        const qint64 before = residentBytes();
        watch.start();
        std::unique_ptr<ListWindow> shown = openList(CategoryListViewController::Recents);
        watch.target(shown->window.get(), shown->list->tableView()->viewport());
        shown->window->show();
        listShows.push_back(watch.wait());
        const double resident = (residentBytes() - before) / 1048576.0;
        if (round == 0) {
            firstListResident = resident;
            QImage shot;
            colours = coloursOnScreen(shown->window.get(), &shot);
            if (!shotPath.isEmpty()) {
                shot.save(shotPath);
            }
        } else {
            listResident.push_back(resident);
        }
    }
    std::printf("first frame of a new window, median of %d (worst):\n", kShowRounds);
    std::printf("  Recent list       %7.1f ms (%.1f)   target <= 50 ms\n", median(listShows),
                worst(listShows));
    std::printf("  one label         %7.1f ms (%.1f)   yardstick\n", median(labelShows),
                worst(labelShows));
    std::printf("  the list's frame read back from the window system: %d colours%s\n", colours,
                colours < 16 ? " -- NO ROWS PAINTED?" : "");

    // Scrolling: one page step to its frame, and the same window painted again unchanged.
    std::unique_ptr<ListWindow> shown = openList(CategoryListViewController::Recents);
    watch.start();
    watch.target(shown->window.get(), shown->list->tableView()->viewport());
    shown->window->show();
    watch.wait();
    const qint64 beforeScroll = residentBytes();
    QScrollBar* bar = shown->list->tableView()->verticalScrollBar();
    std::vector<double> pages;
    std::vector<double> repaints;
    std::vector<double> iconsShown;
    for (int page = 0; page < kPages && bar->value() < bar->maximum(); ++page) {
        watch.start();
        watch.target(shown->window.get(), shown->list->tableView()->viewport());
        shown->list->tableView()->viewport()->update();
        repaints.push_back(watch.wait());
        watch.start();
        watch.target(shown->window.get(), shown->list->tableView()->viewport());
        bar->setValue(bar->value() + bar->pageStep());
        pages.push_back(watch.wait());
        // Images come a moment later, decoded off the main thread: the clock runs on to the
        // frame that shows the last of them.
        if (RowIconLoader::shared().pending() > 0) {
            watch.target(shown->window.get(), shown->list->tableView()->viewport(),
                         [] { return RowIconLoader::shared().pending() == 0; });
            iconsShown.push_back(watch.wait());
        } else {
            iconsShown.push_back(pages.back());
        }
    }
    const double scrolledResident = (residentBytes() - beforeScroll) / 1048576.0;
    std::printf("scrolling, %zu page steps of %d rows, median (worst):\n", pages.size(),
                bar->pageStep() / CategoryListViewController::kRowHeight);
    std::printf("  page step         %7.1f ms (%.1f)   target <= 8 ms\n", median(pages),
                worst(pages));
    std::printf("  unchanged repaint %7.1f ms (%.1f)   yardstick\n", median(repaints),
                worst(repaints));
    std::printf("  ... to its images %7.1f ms (%.1f)   (decoded off the main thread)\n",
                median(iconsShown), worst(iconsShown));
    shown.reset();

    // Searching: each keystroke to the frame that shows its results.
    std::unique_ptr<ListWindow> search = openList(CategoryListViewController::Search);
    int reloads = 0;
    Subscription reloadsHeard = search->list->empty().subscribe([&](bool) { ++reloads; });
    watch.start();
    watch.target(search->window.get());
    search->window->show();
    watch.wait();
    std::printf("search keystrokes (list / store's search alone / sqlite3 shell, same search):\n");
    std::vector<double> keystrokes;
    std::vector<double> storeAlone;
    std::vector<double> shellRuns;
    for (const QString& word : kTyped) {
        for (qsizetype length = 1; length <= word.size(); ++length) {
            const QString keyword = word.left(length);
            const int reloadsBefore = reloads;
            watch.start();
            watch.target(search->window.get(), search->list->view(),
                         [&] { return reloads > reloadsBefore; });
            search->list->setKeyword(keyword);
            const double typed = watch.wait();
            const qsizetype hits = search->list->contents() ? search->list->contents()->size() : 0;

            QElapsedTimer timer;
            timer.start();
            bool found = false;
            store.searchPbItems(keyword, [&](ContentList) { found = true; });
            waitFor([&] { return found; });
            const double alone = timer.nsecsElapsed() / 1e6;
            const std::string sql = "SELECT uuid, date, title, type, pb_type, data, app, marked, "
                                    "keyword FROM pb_items WHERE keyword LIKE '%" +
                                    keyword.toStdString() + "%' ORDER BY date DESC";
            const double shell = FreshProcess::timedRun({"sqlite3", dbPath.toStdString(), sql});
            keystrokes.push_back(typed);
            storeAlone.push_back(alone);
            shellRuns.push_back(shell);
            std::printf("  %-8s %7lld hits %7.1f ms / %6.1f ms / %6.1f ms\n",
                        qPrintable(QLatin1Char('"') + keyword + QLatin1Char('"')),
                        static_cast<long long>(hits), typed, alone, shell);
        }
        search->list->setKeyword(QString());
        waitFor([&] { return search->list->empty().get(); });
    }
    std::printf("  median   %7.1f ms / %6.1f ms / %6.1f ms   target <= 60 ms\n", median(keystrokes),
                median(storeAlone), median(shellRuns));
    search.reset();

    std::printf("list's own resident memory: first list of the process %.2f MiB, later lists "
                "median %.2f MiB; after %zu page steps %+.2f MiB\n",
                firstListResident, median(listResident), pages.size(), scrolledResident);
    std::printf("#memory %d %.2f %.2f %.2f %.2f\n", records,
                (residentLoaded - residentEmpty) / 1048576.0, firstListResident,
                median(listResident), scrolledResident);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--run") == 0) {
        return runOne(argc, argv, std::atoi(argv[2]),
                      argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    }
    QCoreApplication application(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.append(std::max(1, std::atoi(argv[i])));
    }
    if (counts.isEmpty()) {
        counts = kDefaultCounts;
    }
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        std::printf("load average (1 min) at start: %.2f on %d cores; platform %s\n", load[0],
                    QThread::idealThreadCount(), std::getenv("DISPLAY") ? "xcb" : "offscreen");
    }
    std::fflush(stdout);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("DISPLAY"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QStringList memory;
    for (int records : counts) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments = {QStringLiteral("--run"), QString::number(records)};
        if (const QByteArray shot = qgetenv("QUILLBOX_BENCH_SHOT"); !shot.isEmpty()) {
            arguments.append(QString::fromLocal8Bit(shot) + QStringLiteral("-%1.png").arg(records));
        }
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "the run with %d records failed\n", records);
            return 1;
        }
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("#memory ")) {
                memory.append(QString::fromLatin1(line.mid(8)));
            } else {
                std::printf("%s\n", line.constData());
            }
        }
        std::fflush(stdout);
    }
    std::printf("resident memory (MiB): records, store's lists, first list, later lists, "
                "after scrolling\n");
    for (const QString& line : memory) {
        std::printf("  %s\n", qPrintable(line));
    }
    return 0;
}
