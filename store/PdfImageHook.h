#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

// The first page of a PDF as an image. The store reads no PDF itself: the application installs
// a renderer at start-up, and without one no PDF gives an image. May be called on any thread;
// a renderer may take a while, so never on the main thread.
namespace PdfImageHook {

struct Page {
    QImage image; // the page drawn at a size of the renderer's choosing; null when it was not
    QSizeF size;  // the page's size in points
};

// What a PDF is read from: the file at `path` when one is named, else `bytes`.
struct Source {
    QByteArray bytes;
    QString path;
};

using Renderer = std::function<std::optional<Page>(const Source& pdf)>;

// Installs (or, with an empty function, removes) the renderer.
void install(Renderer renderer);

// The first page, or none when no renderer is installed or the data is no readable PDF; a page
// without its image when only its size could be read.
std::optional<Page> firstPage(const Source& pdf);

} // namespace PdfImageHook
