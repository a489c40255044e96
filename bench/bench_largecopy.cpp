// Capture of large copies made by another application (xclip) into a running `quillbox`:
// from the start of the copy to the row stored, next to the time `xclip -o` takes to read the
// same clipboard in the same run. Needs a display:
//
//   scripts/isolated-session --display build/bench/bench_largecopy [runs]
#include "bench/common/FreshProcess.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRuns = 5;
constexpr int kTimeoutMs = 30000;

struct Payload {
    const char* name;
    std::string target; // xclip's target for the copy and the read
    QString file;
    qint64 bytes = 0;
    double limit = 0; // the ratio to stay under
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs a display: run it under scripts/isolated-session --display\n");
        return 1;
    }
    QTemporaryDir files;
    std::vector<Payload> payloads = {
        {"5 MB plain text", "UTF8_STRING", files.filePath(QStringLiteral("text.txt")), 0, 3.0},
        {"50 MB PNG", "image/png", files.filePath(QStringLiteral("image.png")), 0, 2.0}};
    const QByteArray text = plainText(5 * 1000 * 1000);
    const QByteArray png = noisePng(50 * 1000 * 1000);
    payloads[0].bytes = text.size();
    payloads[1].bytes = png.size();
    if (!writeFile(payloads[0].file, text) || !writeFile(payloads[1].file, png)) {
        return 1;
    }

    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        std::printf("load average (1 min) at start: %.2f on %d cores\n", load[0],
                    QThread::idealThreadCount());
    }
    BenchHome home;
    if (!home.prepare()) {
        return 1;
    }
    FreshProcess::FileWatch channel(home.channel());
    const pid_t quillbox = FreshProcess::spawn({QUILLBOX_EXECUTABLE}, home.environment());
    if (quillbox <= 0 || !channel.waitFor("response.update.recent.archive", kTimeoutMs)) {
        std::fprintf(stderr, "quillbox did not start\n");
        FreshProcess::terminate(quillbox);
        return 1;
    }
    QThread::msleep(300); // watching has begun
    SQLite::Database db(home.dbPath().toStdString(), SQLite::OPEN_READONLY);

    int failures = 0;
    for (const Payload& payload : payloads) {
        std::vector<double> captures;
        std::vector<double> reads;
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run) {
            const qint64 before = rowCount(db);
            QElapsedTimer timer;
            timer.start();
            // -quiet keeps xclip in the foreground, owning the clipboard until it is ended.
            const pid_t owner =
                FreshProcess::spawn({"xclip", "-quiet", "-selection", "clipboard", "-t",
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
            const double capture = timer.nsecsElapsed() / 1e6;
            const double read = FreshProcess::timedRun(
                {"xclip", "-selection", "clipboard", "-t", payload.target, "-o"});
            FreshProcess::terminate(owner);
            if (!stored) {
                std::fprintf(stderr, "%s: no row after %d ms\n", payload.name, kTimeoutMs);
                ++failures;
                break;
            }
            captures.push_back(capture);
            reads.push_back(read);
            ratios.push_back(capture / read);
            std::printf("%s, run %d: copy to row stored %.0f ms, xclip -o %.0f ms (%.2fx)\n",
                        payload.name, run + 1, capture, read, capture / read);
            QThread::msleep(300);
        }
        std::printf("%s (%lld bytes), median of %d: copy to row stored %.0f ms, xclip -o %.0f "
                    "ms, ratio %.2f (target <= %.1f)\n\n",
                    payload.name, static_cast<long long>(payload.bytes), runs,
                    FreshProcess::median(captures), FreshProcess::median(reads),
                    FreshProcess::median(ratios), payload.limit);
    }
    FreshProcess::terminate(quillbox);
    return failures == 0 ? 0 : 1;
}
