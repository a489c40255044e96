#include "shell/PdfPageRenderer.h"

#include <QBuffer>
#include <QFile>
#include <QPdfDocument>

namespace {

std::optional<PdfImageHook::Page> render(QIODevice& device, QSize bound)
{
    QPdfDocument document;
    document.load(&device);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        return std::nullopt;
    }
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty() || bound.isEmpty()) {
        return std::nullopt;
    }
    const QSize pixels = points.scaled(QSizeF(bound), Qt::KeepAspectRatio).toSize();
    if (pixels.isEmpty()) {
        return std::nullopt;
    }
    QImage image = document.render(0, pixels);
    if (image.isNull()) {
        return std::nullopt;
    }
    return PdfImageHook::Page{std::move(image), points};
}

} // namespace

std::optional<PdfImageHook::Page> PdfPageRenderer::firstPage(const QByteArray& pdf, QSize bound)
{
    QBuffer buffer;
    buffer.setData(pdf);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return render(buffer, bound);
}

std::optional<PdfImageHook::Page> PdfPageRenderer::firstPageOfFile(const QString& path, QSize bound)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return render(file, bound);
}

std::optional<QSizeF> PdfPageRenderer::firstPageSize(const QByteArray& pdf)
{
    QBuffer buffer;
    buffer.setData(pdf);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        return std::nullopt;
    }
    const QSizeF points = document.pagePointSize(0);
    return points.isEmpty() ? std::nullopt : std::optional<QSizeF>(points);
}

void PdfPageRenderer::installIconRenderer()
{
    // Icons are shown at most a few hundred points wide; twice that keeps them sharp.
    PdfImageHook::install([](const QByteArray& pdf) { return firstPage(pdf, QSize(512, 512)); },
                          &PdfPageRenderer::firstPageSize);
}
