#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <functional>
#include <optional>

// The first page of a PDF as an image. The store reads no PDF itself: the application installs
// a renderer at start-up, and without one no PDF gives an image. May be called on any thread.
namespace PdfImageHook {

struct Page {
    QImage image; // the page drawn at a size of the renderer's choosing
    QSizeF size;  // the page's size in points
};

using Renderer = std::function<std::optional<Page>(const QByteArray& pdf)>;
using SizeReader = std::function<std::optional<QSizeF>(const QByteArray& pdf)>;

// Installs (or, with an empty function, removes) the renderer, and the reader of the first
// page's size alone, which costs less than drawing it.
void install(Renderer renderer, SizeReader sizeReader = {});

// The first page, or none when no renderer is installed or the data is no readable PDF.
std::optional<Page> firstPage(const QByteArray& pdf);

// The first page's size in points, without drawing it; none without a size reader or when the
// data is no readable PDF.
std::optional<QSizeF> firstPageSize(const QByteArray& pdf);

} // namespace PdfImageHook
