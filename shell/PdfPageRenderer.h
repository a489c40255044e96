#pragma once

#include "store/PdfImageHook.h"

#include <QByteArray>
#include <QSize>

#include <chrono>
#include <functional>
#include <optional>

class QFile;

// Draws the first page of a PDF (shell/PdfRenderProcess, in a process of its own). Each call
// waits for its page, at most until its deadline, so it runs on a worker, never on the main
// thread; files written by other programs (truncated, damaged, huge or slow pages) give none,
// or their size alone.
class PdfPageRenderer {
public:
    // How long a page may take to draw: an ordinary page takes well under a second.
    static constexpr std::chrono::milliseconds kPreviewDeadline{10000};
    static constexpr std::chrono::milliseconds kIconDeadline{5000};
    // Icons are shown at most a few hundred points wide; twice that keeps them sharp.
    static constexpr int kIconSide = 512;

    // The first page drawn to fit within `bound` pixels, with the page's size in points.
    static std::optional<PdfImageHook::Page>
    firstPage(const QByteArray& pdf, QSize bound,
              std::chrono::milliseconds deadline = kPreviewDeadline);
    // The same from a regular file opened for reading (platform/RegularFile); given up early
    // once `wanted` answers false.
    static std::optional<PdfImageHook::Page>
    firstPage(const QFile& file, QSize bound, std::chrono::milliseconds deadline = kPreviewDeadline,
              const std::function<bool()>& wanted = {});

    // Gives the store the icons of image records whose first representation is a PDF.
    static void installIconRenderer();
};
