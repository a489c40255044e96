/*
 * Routes first-page PDF drawing to PdfRenderProcess, which reads through a file descriptor. Bytes
 * held in memory are first copied into an anonymous memory file; a file on disk is handed over by
 * its handle. installIconRenderer registers a hook that draws icons within kIconSide pixels square
 * and kIconDeadline, taking the bytes route when the source has no path.
 */
#include "shell/PdfPageRenderer.h"

#include "platform/RegularFile.h"
#include "shell/PdfRenderProcess.h"

#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

std::optional<PdfImageHook::Page> PdfPageRenderer::firstPage(const QByteArray& pdf, QSize bound,
                                                             std::chrono::milliseconds deadline)
{
    if (pdf.isEmpty()) {
        return std::nullopt;
    }
    // The drawer reads a file: the bytes go into one in memory.
    const int fd = ::memfd_create("quillbox-pdf", MFD_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QFile memory;
    // With AutoCloseHandle, the QFile closes fd when it goes; only when the open fails must fd be
    // closed by hand.
    if (!memory.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // A short write or a failed flush gives no page; the QFile closes the descriptor on return.
    if (memory.write(pdf) != pdf.size() || !memory.flush()) {
        return std::nullopt;
    }
    // memory lives until this call returns, so the descriptor stays open while the drawer runs.
    return PdfRenderProcess::firstPage(memory.handle(), bound, deadline);
}

std::optional<PdfImageHook::Page> PdfPageRenderer::firstPage(const QFile& file, QSize bound,
                                                             std::chrono::milliseconds deadline,
                                                             const std::function<bool()>& wanted)
{
    return PdfRenderProcess::firstPage(file.handle(), bound, deadline, wanted);
}

void PdfPageRenderer::installIconRenderer()
{
    PdfImageHook::install([](const PdfImageHook::Source& pdf) -> std::optional<PdfImageHook::Page> {
        // A square bound of 512 by 512 pixels that the page is fitted within.
        const QSize bound(kIconSide, kIconSide);
        // No path means the PDF came as bytes.
        if (pdf.path.isEmpty()) {
            return firstPage(pdf.bytes, bound, kIconDeadline);
        }
        // The drawer reads the data file itself; none of it is read here.
        const RegularFile file = RegularFile::open(pdf.path);
        // A path that does not open as a regular file gives no icon.
        if (!file.device()) {
            return std::nullopt;
        }
        return firstPage(*file.device(), bound, kIconDeadline);
    });
}
