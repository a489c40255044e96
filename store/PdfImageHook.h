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

// Installs (or, with an empty function, removes) the renderer.
void install(Renderer renderer);

// The first page, or none when no renderer is installed or the data is no readable PDF.
std::optional<Page> firstPage(const QByteArray& pdf);

} // namespace PdfImageHook
