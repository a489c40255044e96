// The memory a preview of a large image costs, measured as a user meets it: a fresh process
// builds the preview pane, shows an image record of a 50 MB PNG and paints it. The record's file
// lies in the data folder of a throw-away home, the only place record data is read from.
// Reported: the file size, the process's resident memory once the pane is built, its peak
// resident memory while the image is decoded, scaled and painted (target: peak <= 3 x the file
// size), and what the preview adds to the built pane.
//
//   build/bench/bench_previewmemory [image]     (without an image, a 50 MB PNG of noise is made;
//                                                a given image is copied into the data folder)
#include "platform/PasteboardTypes.h"
#include "shell/PreviewViewController.h"
#include "shell/QuickLookView.h"
#include "store/DataManager.h"
#include "store/PBContent.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A field of /proc/self/status in kB.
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

int writeImage(const QString& path)
{
    // Noise does not compress: 4800 x 3500 RGB pixels make a PNG of about 50 MB.
    QImage image(4800, 3500, QImage::Format_RGB888);
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        random.fillRange(line, image.bytesPerLine() / 4);
    }
    return image.save(path, "PNG", 0) ? 0 : 1;
}

int showImage(int argc, char** argv, const QString& path)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QApplication application(argc, argv);
    PreviewViewController pane;
    pane.view()->resize(800, 600);
    pane.view()->show();
    pane.setPreviewContent(nullptr); // builds the three views
    QApplication::processEvents();
    const qint64 builtKb = statusKb("VmRSS:");
    // Peak resident memory from here on (Linux: 5 resets the high-water mark).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
        clear.close();
    }

    auto record = PBImageContent::createInstance();
    record->setPasteboardTypes({PasteboardTypes::PNG});
    record->setDataPathArray(QStringList{path});
    QElapsedTimer timer;
    timer.start();
    QSignalSpy ready(pane.previewView(), &QuickLookView::previewReady);
    pane.setPreviewContent(record);
    if (!ready.wait(60000) || pane.previewView()->state() != QuickLookView::State::Image) {
        std::fprintf(stderr, "the image was not shown\n");
        return 1;
    }
    const qint64 shownMs = timer.elapsed();
    const QImage frame = pane.view()->grab().toImage();
    std::printf("%lld %lld %lld %lld %d %d\n", static_cast<long long>(builtKb),
                static_cast<long long>(statusKb("VmHWM:")),
                static_cast<long long>(statusKb("VmRSS:")), static_cast<long long>(shownMs),
                pane.previewView()->image().width(), pane.previewView()->image().height());
    return frame.isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--write") == 0) {
        return writeImage(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && qstrcmp(argv[1], "--show") == 0) {
        return showImage(argc, argv, QString::fromLocal8Bit(argv[2]));
    }

    // A throw-away home for this run and its children: the record's file goes into its data
    // folder.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QCoreApplication application(argc, argv);
    const QString folder = DataManager::sharedManager().savePath();
    const QString image = folder + QStringLiteral("/noise.png");
    const QString self = QCoreApplication::applicationFilePath();
    if (argc > 1 ? !QFile::copy(QString::fromLocal8Bit(argv[1]), image)
                 : QProcess::execute(self, {"--write", image}) != 0) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(image));
        return 1;
    }
    const qint64 fileBytes = QFileInfo(image).size();

    // Each run in a fresh process, on the offscreen platform.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    std::printf("image: %s, %.1f MB\n", qPrintable(image), fileBytes / 1048576.0);
    std::printf("%-4s %12s %14s %12s %16s %10s %s\n", "run", "built (MB)", "peak (MB)", "peak/file",
                "added/file", "shown (ms)", "decoded size");
    for (int run = 1; run <= 3; ++run) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(self, {"--show", image});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", run, child.readAllStandardError().data());
            return 1;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 6) {
            return 1;
        }
        const double builtMb = figures[0].toLongLong() / 1024.0;
        const double peakMb = figures[1].toLongLong() / 1024.0;
        std::printf("%-4d %12.1f %14.1f %12.2f %16.2f %10lld %sx%s\n", run, builtMb, peakMb,
                    peakMb * 1048576.0 / fileBytes, (peakMb - builtMb) * 1048576.0 / fileBytes,
                    figures[3].toLongLong(), figures[4].constData(), figures[5].constData());
    }
    return 0;
}
