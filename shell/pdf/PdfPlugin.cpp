/*
 * Reads a PDF's first page with QtPdf, returning its size in points and, when an image is asked
 * for, the page drawn to fit the bound.
 */
#include "shell/pdf/PdfPlugin.h"

#include <QPdfDocument>

QSizeF PdfPlugin::firstPage(QIODevice& device, QSize bound, QImage* image)
{
    QPdfDocument document;
    document.load(&device);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        return {};
    }
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty() || !image) {
        return points;
    }
    const QSize pixels = points.scaled(QSizeF(bound), Qt::KeepAspectRatio).toSize();
    // A bound with a zero side gives no image, only the size.
    if (!pixels.isEmpty()) {
        *image = document.render(0, pixels);
    }
    return points;
}
