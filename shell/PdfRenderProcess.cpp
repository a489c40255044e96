/*
 * Runs the PDF page drawer as a child program, one process per request. The PDF reaches it on
 * standard input; from its output come a size record, an image header and raw ARGB32 pixels. The
 * caller waits in short slices, checking the quit flag, its deadline and an optional wanted
 * callback between them. The child is limited in memory, processor time and core dumps, and is
 * killed if the parent dies. The program's path is found once, unless useProgram sets it first,
 * and anything the child writes outside the expected ranges ends the request with no page.
 */
#include "shell/PdfRenderProcess.h"

#include "core/Log.h"
#include "shell/LateLibrary.h"
#include "shell/pdf/PdfPageWire.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// How often a waiting caller looks at the quit.
constexpr int kSliceMs = 20;
// The largest page size believed, in points (a PDF page is at most 14,400 units wide).
constexpr double kMaxPoints = 1e6;

// Set by stopAll and never cleared in this code; every request after it returns nothing.
std::atomic<bool>& stopped()
{
    static std::atomic<bool> flag{false};
    return flag;
}

// The drawer's path, and whether it has been settled, behind one mutex so the search runs once
// even with callers on several workers.
struct Program {
    QMutex mutex;
    QString path;
    bool chosen = false;
};

Program& program()
{
    static Program instance;
    return instance;
}

QString programPath()
{
    Program& p = program();
    const QMutexLocker locker(&p.mutex);
    // A search that finds nothing is settled too: the empty path is kept and the warning is logged
    // only once.
    if (!p.chosen) {
        p.chosen = true;
        const QString name = QStringLiteral(QUILLBOX_PDF_RENDER_PROGRAM);
        for (const QString& folder :
             LateLibrary::searchFolders(QCoreApplication::applicationDirPath())) {
            const QFileInfo candidate(QDir(folder).filePath(name));
            // The first folder holding an executable file of that name wins.
            if (candidate.isFile() && candidate.isExecutable()) {
                p.path = candidate.absoluteFilePath();
                break;
            }
        }
        if (p.path.isEmpty()) {
            qCWarning(lcShell, "no %s beside the executable: PDF pages are not drawn",
                      qUtf8Printable(name));
        }
    }
    return p.path;
}

// What the drawer has written so far.
class Reply {
public:
    // bound is the largest image accepted, and it is also the bound sent to the drawer as its
    // arguments.
    explicit Reply(QSize bound) : bound_(bound) {}

    // Takes what `process` has ready; false when the drawer wrote something it must not.
    bool take(QProcess& process)
    {
        // Reads in three stages, each only once its whole record has arrived: the page size, then
        // the image header, then pixels straight into the image until it is full. Returning true
        // with partial data means waiting for more.
        while (!complete() && process.bytesAvailable() > 0) {
            if (!size_) {
                if (process.bytesAvailable() < PdfPageWire::kSizeBytes) {
                    return true;
                }
                char record[PdfPageWire::kSizeBytes];
                process.read(record, sizeof(record));
                const auto size = PdfPageWire::takeSize(record);
                // Example: a width of 0, NaN or 2e6 points is refused and ends the request.
                if (!size || !believable(size->first) || !believable(size->second)) {
                    return false;
                }
                size_ = QSizeF(size->first, size->second);
            } else if (image_.isNull()) {
                if (process.bytesAvailable() < PdfPageWire::kImageHeaderBytes) {
                    return true;
                }
                char record[PdfPageWire::kImageHeaderBytes];
                process.read(record, sizeof(record));
                const PdfPageWire::ImageHeader header = PdfPageWire::takeImageHeader(record);
                // An empty image, or one larger than the bound asked for, is refused; with a 512
                // by 512 bound, a header 600 pixels wide fails.
                if (header.width <= 0 || header.height <= 0 || header.width > bound_.width() ||
                    header.height > bound_.height()) {
                    return false;
                }
                // A failed allocation leaves a null image, which is refused like a bad header.
                image_ = QImage(header.width, header.height, QImage::Format_ARGB32);
                if (image_.isNull()) {
                    return false;
                }
            } else {
                // Pixels are copied raw into the image's buffer; filled_ counts the bytes so far,
                // and each read asks only for what is left, so no byte past the image is consumed.
                const qint64 read = process.read(reinterpret_cast<char*>(image_.bits()) + filled_,
                                                 image_.sizeInBytes() - filled_);
                if (read <= 0) {
                    return false;
                }
                filled_ += read;
            }
        }
        return true;
    }

    bool complete() const { return !image_.isNull() && filled_ == image_.sizeInBytes(); }

    std::optional<PdfImageHook::Page> page() const
    {
        if (!size_) {
            return std::nullopt;
        }
        // With a size but unfinished pixels, a page still comes back, with a null image: the
        // caller gets the page's size alone.
        return PdfImageHook::Page{complete() ? image_ : QImage(), *size_};
    }

private:
    static bool believable(double points)
    {
        // Rejects NaN, infinities, zero, negatives and anything over kMaxPoints.
        return std::isfinite(points) && points > 0 && points <= kMaxPoints;
    }

    const QSize bound_;
    std::optional<QSizeF> size_;
    QImage image_;
    qsizetype filled_ = 0;
};

void end(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        // Kill, then wait at most one second so the ended process is collected before the QProcess
        // goes.
        process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace

std::optional<PdfImageHook::Page> PdfRenderProcess::firstPage(int fd, QSize bound,
                                                              std::chrono::milliseconds deadline,
                                                              const Wanted& wanted)
{
    const QString path = programPath();
    // With no program, a bad descriptor, an empty bound or a quit already under way, nothing is
    // started.
    if (path.isEmpty() || fd < 0 || bound.isEmpty() || stopped()) {
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = deadline.count();
    // Past the deadline the drawer is killed; the processor limit ends it should nobody be
    // left to (SIGXCPU, then SIGKILL a second later).
    const rlim_t cpuSeconds = static_cast<rlim_t>(limitMs / 1000 + 1);
    QProcess process;
    // Input comes through the descriptor duplicated onto standard input in the child, and error
    // output is dropped.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec: system calls only.
    process.setChildProcessModifier([fd, cpuSeconds] {
        ::dup2(fd, STDIN_FILENO);
        // Address space is capped at kAddressSpaceBytes, so an oversized allocation fails inside
        // the child.
        const rlimit memory{static_cast<rlim_t>(kAddressSpaceBytes),
                            static_cast<rlim_t>(kAddressSpaceBytes)};
        ::setrlimit(RLIMIT_AS, &memory);
        const rlimit processor{cpuSeconds, cpuSeconds + 1};
        ::setrlimit(RLIMIT_CPU, &processor);
        const rlimit core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    // The bound's width and height are the drawer's two arguments; output is only read.
    process.start(path, {QString::number(bound.width()), QString::number(bound.height())},
                  QIODevice::ReadOnly);
    // Starting may use up to the whole deadline, and time spent here counts against the same
    // clock.
    if (!process.waitForStarted(static_cast<int>(limitMs))) {
        qCWarning(lcShell, "the PDF page drawer does not start: %s",
                  qUtf8Printable(process.errorString()));
        end(process);
        return std::nullopt;
    }
    Reply reply(bound);
    bool sound = true;
    for (;;) {
        // State is read before the output is taken, so bytes written just before the child ended
        // are still read before the loop stops.
        const bool ended = process.state() == QProcess::NotRunning;
        sound = reply.take(process);
        if (!sound || reply.complete() || ended) {
            break;
        }
        const qint64 left = limitMs - clock.elapsed();
        if (stopped()) {
            qCDebug(lcShell, "PDF page drawing ended by the quit");
            break;
        }
        if (left <= 0) {
            qCDebug(lcShell, "PDF page not drawn within %lld ms", qlonglong(limitMs));
            break;
        }
        // Asked only between slices, so a caller that loses interest waits about one slice at
        // most.
        if (wanted && !wanted()) {
            break;
        }
        // At most kSliceMs, 20 ms, per wait, so the quit, the deadline and wanted are looked at
        // often.
        process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, kSliceMs)));
    }
    // With a complete image, the child gets up to 100 ms to exit by itself before it is killed.
    if (reply.complete() && process.state() != QProcess::NotRunning) {
        process.waitForFinished(5 * kSliceMs);
    }
    end(process);
    // Output outside the expected ranges gives nothing, not even the size.
    if (!sound) {
        qCWarning(lcShell, "the PDF page drawer wrote what it must not");
        return std::nullopt;
    }
    if (reply.complete()) {
        qCDebug(lcShell, "PDF page drawn by %s in %lld ms", qUtf8Printable(path),
                qlonglong(clock.elapsed()));
    }
    // Null when no size arrived; a size with a null image when drawing stopped partway.
    return reply.page();
}

void PdfRenderProcess::stopAll()
{
    // Running requests notice within a slice and stop.
    stopped() = true;
}

void PdfRenderProcess::useProgram(const QString& path)
{
    Program& p = program();
    const QMutexLocker locker(&p.mutex);
    // Marked chosen so that programPath does not search over it; an empty path here turns drawing
    // off.
    p.path = path;
    p.chosen = true;
}
