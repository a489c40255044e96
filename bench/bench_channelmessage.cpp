// The largest messages the application sends the panel: a "delete" (or "mark", or
// "response.update.marked") naming every record of a large history, each summary with the
// longest text an archive carries. Prints the message file's size, the time to encode it and
// to read it back as the panel does (file read and decode), and the reader's peak memory,
// next to a plain read of the same file (the yardstick). Offscreen, no bus:
//   build/bench/bench_channelmessage [records...]   (default 1000 10000 100000)
#include "channel/MessageFile.h"
#include "channel/SummaryArchive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

SummaryList summaries(int count, bool wide)
{
    // ASCII text is archived one byte a unit, anything else two.
    const QString unit = wide ? QStringLiteral("é") : QStringLiteral("a");
    SummaryList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto summary = std::make_shared<PBContent_Extension>();
        summary->uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        summary->date = 1700000000.25 + i;
        summary->app = QStringLiteral("org.gnome.TextEditor");
        summary->desc = QString::number(i) + unit.repeated(SummaryArchive::kMaxDescLength);
        summary->marked = i % 2 == 0;
        list.append(summary);
    }
    return list;
}

// The process's peak resident memory (VmHWM: unlike getrusage, it starts afresh at exec).
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

// Reads and decodes the file as the panel does, in this fresh process, so that its peak memory
// is the reader's own.
int readAsThePanel(const QString& path, int records)
{
    const long before = peakKilobytes();
    QElapsedTimer clock;
    clock.start();
    const auto plain = MessageFile::read(path, std::numeric_limits<qsizetype>::max());
    const qint64 plainMs = clock.elapsed();
    const long afterPlain = peakKilobytes();
    clock.restart();
    auto bytes = MessageFile::read(path, SummaryArchive::kMaxArchiveBytes);
    const OptionalPayload payload =
        bytes ? SummaryArchive::decode(std::move(*bytes)) : std::nullopt;
    const qint64 readMs = clock.elapsed();
    const auto* list = payload ? std::get_if<SummaryList>(&*payload) : nullptr;
    std::printf("  read as the panel does: %lld ms (%s), peak memory %ld MB; "
                "plain file read %lld ms, %ld MB\n",
                static_cast<long long>(readMs),
                list && list->size() == records ? "whole" : "REFUSED",
                (peakKilobytes() - before) / 1024, static_cast<long long>(plainMs),
                (afterPlain - before) / 1024);
    return plain ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--read") {
        return readAsThePanel(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    QList<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.append(QString::fromLocal8Bit(argv[i]).toInt());
    }
    if (counts.isEmpty()) {
        counts = {1000, 10000, 100000};
    }
    std::printf("reader bound: %lld bytes, %lld summaries, %llu placed elements\n",
                static_cast<long long>(SummaryArchive::kMaxArchiveBytes),
                static_cast<long long>(SummaryArchive::kMaxSummaries),
                static_cast<unsigned long long>(SummaryArchive::kMaxArchiveElements));
    QTemporaryDir folder;
    for (const int count : counts) {
        for (const bool wide : {false, true}) {
            const SummaryList list = summaries(count, wide);
            QElapsedTimer clock;
            clock.start();
            const QByteArray archive = SummaryArchive::encode(ChannelPayload(list));
            const qint64 encodeMs = clock.elapsed();
            const QString path = folder.filePath(QStringLiteral("delete.archive"));
            MessageFile::write(path, archive);
            std::printf("%d summaries, %s text: %lld bytes (%.1f MiB), %.0f bytes a summary, "
                        "encoded in %lld ms\n",
                        count, wide ? "non-ASCII" : "ASCII", static_cast<long long>(archive.size()),
                        archive.size() / 1048576.0, double(archive.size()) / count,
                        static_cast<long long>(encodeMs));
            std::fflush(stdout);
            QProcess reader;
            reader.setProcessChannelMode(QProcess::ForwardedChannels);
            reader.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--read"), path, QString::number(count)});
            reader.waitForFinished(-1);
        }
    }
    return 0;
}
