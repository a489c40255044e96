#include "shell/PdfPageRenderer.h"

#include "shell/LateLibrary.h"
#include "shell/pdf/PdfReader.h"

#include <QBuffer>

namespace {

PdfReader* reader()
{
    static PdfReader* const loaded = LateLibrary::instance<PdfReader>(
        QStringLiteral(QUILLBOX_PDF_LIBRARY), QStringLiteral("PDF pages are not drawn"));
    return loaded;
}

std::optional<PdfImageHook::Page> render(QIODevice& device, QSize bound)
{
    PdfReader* pdf = reader();
    if (!pdf || bound.isEmpty()) {
        return std::nullopt;
    }
    QImage image;
    const QSizeF points = pdf->firstPage(device, bound, &image);
    if (points.isEmpty() || image.isNull()) {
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

std::optional<PdfImageHook::Page> PdfPageRenderer::firstPage(QIODevice& device, QSize bound)
{
    return render(device, bound);
}

std::optional<QSizeF> PdfPageRenderer::firstPageSize(const QByteArray& pdf)
{
    PdfReader* reader = ::reader();
    QBuffer buffer;
    buffer.setData(pdf);
    if (!reader || !buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QSizeF points = reader->firstPage(buffer, QSize(), nullptr);
    return points.isEmpty() ? std::nullopt : std::optional<QSizeF>(points);
}

void PdfPageRenderer::installIconRenderer()
{
    // Icons are shown at most a few hundred points wide; twice that keeps them sharp.
    PdfImageHook::install([](const QByteArray& pdf) { return firstPage(pdf, QSize(512, 512)); },
                          &PdfPageRenderer::firstPageSize);
}
