#pragma once

#include "store/PdfImageHook.h"

#include <QIODevice>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

// Draws the first page of a PDF with QtPdf, whose library is loaded on the first call (without
// it no page is drawn). Each call reads its own document, so it may run on any thread; files
// written by other programs (truncated, damaged, huge pages) give none.
class PdfPageRenderer {
public:
    // The first page drawn to fit within `bound` pixels, with the page's size in points.
    static std::optional<PdfImageHook::Page> firstPage(const QByteArray& pdf, QSize bound);
    static std::optional<PdfImageHook::Page> firstPage(QIODevice& device, QSize bound);
    // The first page's size in points, without drawing it.
    static std::optional<QSizeF> firstPageSize(const QByteArray& pdf);

    // Gives the store the icons of image records whose first representation is a PDF.
    static void installIconRenderer();
};
