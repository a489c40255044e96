#pragma once

#include "store/PdfImageHook.h"

#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Draws the first page of a PDF in a process of its own, the page drawer (shell/pdf/): QtPdf
// cannot be interrupted once it draws, and one hostile page can take minutes and gigabytes.
// The drawer reads the file as its standard input, may take kAddressSpaceBytes of memory and
// a few seconds of processor time, dies with the application, and is killed at the caller's
// deadline or by stopAll(). The caller's thread waits for it: never the main thread.
class PdfRenderProcess {
public:
    // All the drawer may map, its libraries (about 80 MiB) included; with the page it hands
    // back (at most 16 MiB at 2048 pixels) one preview stays within 256 MiB.
    static constexpr qint64 kAddressSpaceBytes = qint64(224) << 20;

    // Whether the page is still wanted; asked every few milliseconds on the waiting thread.
    using Wanted = std::function<bool()>;

    // The first page of the PDF read from `fd` (a regular or memory file, read from its start)
    // drawn to fit within `bound`, with its size in points; the size alone when the drawing
    // failed, ran out of memory, ran past `deadline` or was no longer wanted; none when the
    // data is no PDF with a page, no drawer is installed or stopAll() ran.
    static std::optional<PdfImageHook::Page>
    firstPage(int fd, QSize bound, std::chrono::milliseconds deadline, const Wanted& wanted = {});

    // Kills every drawer under way and starts no other: the quit waits for no page. Any thread.
    static void stopAll();

    // The drawer to start instead of the one installed beside the executable (the tests' and
    // the benchmarks' programs live elsewhere in the build tree).
    static void useProgram(const QString& path);
};
