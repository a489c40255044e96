// The longest the main thread is held while a hostile record is shown, as a user meets it: a
// fresh process builds the preview pane (800 x 600, offscreen) and shows one record of one
// shape, while a timer on the main thread ticks every millisecond; the longest gap between two
// ticks is the stall (target: at most 50 ms). An image record's row text is made inside the
// same window, as a row does, and its row icon is decoded beside it. Also reported: how long
// until the pane showed the record, the process's peak resident memory (target: at most
// 256 MiB above the built pane), the peak resident memory of the largest PDF page drawer it
// started (a process of its own; together with ours within 256 MiB), and how long the process
// took to end after the preview, the drawers being stopped as the application's quit stops
// them (a preview must never hold the quit).
//
//   bench/make-preview-corpus /tmp/preview-corpus
//   build/bench/bench_previewstall /tmp/preview-corpus [shape ...]
#include "platform/PasteboardTypes.h"
#include "shell/PdfPageRenderer.h"
#include "shell/PdfRenderProcess.h"
#include "shell/PreviewViewController.h"
#include "shell/RowIconLoader.h"
#include "store/DataManager.h"
#include "store/PBContent.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kRunLimitMs = 120000;
// How long the pane is watched after it showed the record: lazy layout and painting.
constexpr int kSettleMs = 3000;

qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

QString typeForFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("rtf")) {
        return PasteboardTypes::RTF;
    }
    if (suffix == QLatin1String("html")) {
        return PasteboardTypes::HTML;
    }
    if (suffix == QLatin1String("pdf")) {
        return PasteboardTypes::PDF;
    }
    return PasteboardTypes::String;
}

std::shared_ptr<PBContent> makeRecord(const QString& kind, const QString& path)
{
    if (kind == QLatin1String("file")) {
        auto record = PBFileContent::createInstance();
        record->setPasteboardTypes({PasteboardTypes::FileURL});
        record->setDataArray(QList<QByteArray>{QUrl::fromLocalFile(path).toEncoded()});
        return record;
    }
    // Text and image records read their first data file, which lies in the data folder.
    const QString data =
        DataManager::sharedManager().savePath() + u'/' + QFileInfo(path).fileName();
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(data).constData()) != 0 &&
        !QFile::copy(path, data)) {
        return nullptr;
    }
    std::shared_ptr<PBContent> record;
    if (kind == QLatin1String("image")) {
        record = PBImageContent::createInstance();
    } else {
        record = PBTextContent::createInstance();
    }
    record->setPasteboardTypes({typeForFile(path)});
    record->setDataPathArray(QStringList{data});
    return record;
}

int show(int argc, char** argv, const QString& kind, const QString& path)
{
    QApplication application(argc, argv);
    PdfRenderProcess::useProgram(QStringLiteral(QUILLBOX_PDF_RENDER_PATH));
    PdfPageRenderer::installIconRenderer();
    PreviewViewController pane;
    pane.view()->resize(800, 600);
    pane.view()->show();
    pane.setPreviewContent(nullptr); // builds the three views
    QApplication::processEvents();
    const qint64 builtKb = statusKb("VmRSS:");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5"); // peak resident memory from here on
        clear.close();
    }
    const std::shared_ptr<PBContent> record = makeRecord(kind, path);
    if (!record) {
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ping;
    ping.setTimerType(Qt::PreciseTimer);
    ping.setInterval(1);
    QObject::connect(&ping, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    ping.start();
    qint64 shownMs = -1;
    QObject::connect(&pane, &PreviewViewController::previewShown, [&] {
        if (shownMs < 0) {
            shownMs = clock.elapsed();
        }
    });
    RowIconLoader::Ticket icon;
    QTimer::singleShot(0, [&] {
        if (kind == QLatin1String("image")) {
            // What a row of the record does on the main thread.
            record->desc();
            icon = RowIconLoader::shared().load(record, [](const ContentImage&) {});
        }
        pane.setPreviewContent(record);
    });
    QElapsedTimer settle;
    while (clock.elapsed() < kRunLimitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (shownMs >= 0 && !settle.isValid()) {
            settle.start();
        }
        if (settle.isValid() && settle.elapsed() >= kSettleMs) {
            break;
        }
    }
    pane.view()->grab(); // one more paint, as the window would
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - lastTick);
    rusage drawers{};
    ::getrusage(RUSAGE_CHILDREN, &drawers);
    std::printf("%lld %lld %lld %lld\n", static_cast<long long>(longest),
                static_cast<long long>(shownMs),
                static_cast<long long>(statusKb("VmHWM:") - builtKb),
                static_cast<long long>(drawers.ru_maxrss));
    std::fflush(stdout);
    // What the application's quit does first.
    PdfRenderProcess::stopAll();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--show") == 0) {
        return show(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-folder [shape ...]\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QCoreApplication application(argc, argv);
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    QStringList shapes;
    for (int i = 2; i < argc; ++i) {
        shapes << QString::fromLocal8Bit(argv[i]);
    }
    if (shapes.isEmpty()) {
        shapes = corpus.entryList(QDir::Files, QDir::Name);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("%-12s %-6s %14s %12s %14s %14s %10s\n", "shape", "record", "stall (ms)",
                "shown (ms)", "peak +MiB", "drawer MiB", "quit (ms)");
    for (const QString& shape : std::as_const(shapes)) {
        QStringList kinds{QStringLiteral("file")};
        if (shape.endsWith(QLatin1String(".pdf"))) {
            kinds << QStringLiteral("image");
        } else {
            kinds.prepend(QStringLiteral("text"));
        }
        for (const QString& kind : std::as_const(kinds)) {
            QProcess child;
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(self, {QStringLiteral("--show"), kind, corpus.filePath(shape)});
            QElapsedTimer run;
            run.start();
            QByteArray line;
            while (!line.contains('\n') && run.elapsed() < kRunLimitMs + 10000 &&
                   child.state() != QProcess::NotRunning) {
                child.waitForReadyRead(100);
                line += child.readAllStandardOutput();
            }
            QElapsedTimer quit;
            quit.start();
            const bool ended = child.waitForFinished(10000);
            const qint64 quitMs = quit.elapsed();
            if (!ended) {
                child.kill();
                child.waitForFinished();
            }
            const QList<QByteArray> figures = line.trimmed().split(' ');
            if (figures.size() != 4) {
                std::printf("%-12s %-6s %14s\n", qPrintable(shape), qPrintable(kind),
                            "(did not end)");
                continue;
            }
            std::printf("%-12s %-6s %14lld %12lld %14.1f %14.1f %10s\n", qPrintable(shape),
                        qPrintable(kind), figures[0].toLongLong(), figures[1].toLongLong(),
                        figures[2].toLongLong() / 1024.0, figures[3].toLongLong() / 1024.0,
                        ended ? qPrintable(QString::number(quitMs)) : "> 10000");
            std::fflush(stdout);
        }
    }
    return 0;
}
