// Capture of large copies made by another application (xclip) into a fresh `quillbox` for every
// run: from the start of the copy to the row stored, next to the time `xclip -o` takes to read
// the same clipboard from the same owner in the same run; the process's peak resident growth
// (VmHWM over the resident size before the copy) and what it keeps resident a second after
// the row is stored, both against the item's size; and the longest time the application's main
// thread took to answer a channel ping ("app.isLaunched", answered by "app.launched" from the
// main thread) while the copy was captured. Needs a display and a session bus:
//
//   scripts/isolated-session --display build/bench/bench_largecopy [runs]
//
// QUILLBOX_BENCH_EXECUTABLE names another build's `quillbox` to measure instead.
#include "bench/common/ChannelPinger.h"
#include "bench/common/FreshProcess.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRuns = 3;
constexpr int kTimeoutMs = 60000;

struct Payload {
    const char* name;
    std::string target; // xclip's target for the copy and the read
    QString file;
    qint64 bytes = 0;
    double limit = 0; // the ratio to stay under; 0: none
};

struct Run {
    double capture = 0; // ms from the copy to the row
    double read = 0;    // ms of one xclip -o
    double peakMiB = 0; // VmHWM growth
    double keptMiB = 0; // VmRSS growth a second after the row
    double stall = 0;   // longest ping answer, ms
};

QByteArray plainText(qint64 size)
{
    // Words and line breaks, no link: what a large log or document copied from an editor holds.
    static const char* const words[] = {"the ", "history ", "of ",     "copied ", "text ",
                                        "and ", "a ",       "record ", "value ",  "build\n"};
    QRandomGenerator random(7);
    QByteArray text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += words[random.bounded(10)];
    }
    text.truncate(size);
    return text;
}

QByteArray noisePng(qint64 atLeast)
{
    // Noise does not compress: the PNG is about as large as its pixels.
    const int side = static_cast<int>(std::sqrt(atLeast / 4.0)) + 1;
    QImage image(side, side, QImage::Format_ARGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            line[x] = random.generate();
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return png;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

qint64 rowCount(SQLite::Database& db)
{
    try {
        SQLite::Statement query(db, "SELECT count(*) FROM pb_items");
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    } catch (const SQLite::Exception&) {
        return -1;
    }
}

std::optional<Run> measure(const Payload& payload, const char* executable)
{
    BenchHome home;
    if (!home.prepare()) {
        return std::nullopt;
    }
    FreshProcess::FileWatch channel(home.channel());
    const pid_t quillbox = FreshProcess::spawn({executable}, home.environment());
    if (quillbox <= 0 || !channel.waitFor("response.update.recent.archive", kTimeoutMs)) {
        std::fprintf(stderr, "quillbox did not start\n");
        FreshProcess::terminate(quillbox);
        return std::nullopt;
    }
    // Watching has begun and the start has settled: the resident size holds still (a late
    // library loaded once the window is idle counts as the start, not as the copy).
    {
        QElapsedTimer settle;
        settle.start();
        qint64 last = -1;
        int still = 0;
        while (settle.elapsed() < 15000 && still < 6) {
            QThread::msleep(250);
            const qint64 now = FreshProcess::statusKb(quillbox, "VmRSS:");
            still = now == last ? still + 1 : 0;
            last = now;
        }
    }
    SQLite::Database db(home.dbPath().toStdString(), SQLite::OPEN_READONLY);
    ChannelPinger pinger(home.channel());
    pinger.start();
    QThread::msleep(200);
    const qint64 before = rowCount(db);
    const qint64 rssBefore = FreshProcess::statusKb(quillbox, "VmRSS:");

    Run run;
    QElapsedTimer timer;
    timer.start();
    // -quiet keeps xclip in the foreground, owning the clipboard until it is ended.
    const pid_t owner = FreshProcess::spawn({"xclip", "-quiet", "-selection", "clipboard", "-t",
                                             payload.target, "-i", payload.file.toStdString()},
                                            {});
    bool stored = false;
    while (timer.elapsed() < kTimeoutMs) {
        if (rowCount(db) > before) {
            stored = true;
            break;
        }
        QThread::usleep(500);
    }
    run.capture = timer.nsecsElapsed() / 1e6;
    QThread::msleep(1000);
    run.stall = pinger.stop();
    run.keptMiB = (FreshProcess::statusKb(quillbox, "VmRSS:") - rssBefore) / 1024.0;
    run.peakMiB = (FreshProcess::statusKb(quillbox, "VmHWM:") - rssBefore) / 1024.0;
    run.read =
        FreshProcess::timedRun({"xclip", "-selection", "clipboard", "-t", payload.target, "-o"});
    FreshProcess::terminate(owner);
    FreshProcess::terminate(quillbox);
    if (!stored) {
        std::fprintf(stderr, "%s: no row after %d ms\n", payload.name, kTimeoutMs);
        return std::nullopt;
    }
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "needs a display and a session bus: run it under "
                             "scripts/isolated-session --display\n");
        return 1;
    }
    const char* executable = std::getenv("QUILLBOX_BENCH_EXECUTABLE");
    if (!executable || !*executable) {
        executable = QUILLBOX_EXECUTABLE;
    }
    std::printf("quillbox: %s\n", executable);
    QTemporaryDir files;
    std::vector<Payload> payloads = {
        {"5 MB plain text", "UTF8_STRING", files.filePath(QStringLiteral("text.txt")), 0, 2.0},
        {"50 MB PNG", "image/png", files.filePath(QStringLiteral("image.png")), 0, 1.5},
        {"200 MB plain text", "UTF8_STRING", files.filePath(QStringLiteral("large.txt")), 0, 0}};
    {
        const QByteArray text = plainText(5 * 1000 * 1000);
        const QByteArray png = noisePng(50 * 1000 * 1000);
        const QByteArray large = plainText(200 * 1000 * 1000);
        payloads[0].bytes = text.size();
        payloads[1].bytes = png.size();
        payloads[2].bytes = large.size();
        if (!writeFile(payloads[0].file, text) || !writeFile(payloads[1].file, png) ||
            !writeFile(payloads[2].file, large)) {
            return 1;
        }
    }

    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        std::printf("load average (1 min) at start: %.2f on %d cores\n", load[0],
                    QThread::idealThreadCount());
    }
    int failures = 0;
    for (const Payload& payload : payloads) {
        std::vector<double> captures, reads, ratios, peaks, kept, stalls;
        const double itemMiB = payload.bytes / 1048576.0;
        for (int i = 0; i < runs; ++i) {
            const std::optional<Run> run = measure(payload, executable);
            if (!run) {
                ++failures;
                break;
            }
            captures.push_back(run->capture);
            reads.push_back(run->read);
            ratios.push_back(run->capture / run->read);
            peaks.push_back(run->peakMiB / itemMiB);
            kept.push_back(run->keptMiB);
            stalls.push_back(run->stall);
            std::printf("%s, run %d: copy to row stored %.0f ms, xclip -o %.0f ms (%.2fx); peak "
                        "growth %.0f MiB (%.2fx the item), kept %.0f MiB; longest main-thread "
                        "answer %.0f ms\n",
                        payload.name, i + 1, run->capture, run->read, run->capture / run->read,
                        run->peakMiB, run->peakMiB / itemMiB, run->keptMiB, run->stall);
        }
        if (captures.empty()) {
            continue;
        }
        std::printf("%s (%.1f MiB), median of %zu: copy to row stored %.0f ms, xclip -o %.0f ms, "
                    "ratio %.2f",
                    payload.name, itemMiB, captures.size(), FreshProcess::median(captures),
                    FreshProcess::median(reads), FreshProcess::median(ratios));
        if (payload.limit > 0) {
            std::printf(" (target <= %.1f)", payload.limit);
        }
        std::printf("; peak growth %.2fx the item (target <= 2), kept %.0f MiB; longest "
                    "main-thread answer %.0f ms (target <= 100)\n\n",
                    FreshProcess::median(peaks), FreshProcess::median(kept),
                    *std::max_element(stalls.begin(), stalls.end()));
    }
    return failures == 0 ? 0 : 1;
}
