// The PDF page drawer: draws the first page of the PDF on its standard input (a regular file)
// to fit within the pixels given, and writes its size and its pixels on its standard output
// (shell/pdf/PdfPageWire.h). The application starts one for each page it shows, with limits
// on its memory and time, and kills it at a deadline or at the quit: QtPdf cannot be stopped
// once it draws, and a hostile page must cost nothing but this process.
#include "shell/pdf/PdfPageWire.h"

#include <QFile>
#include <QImage>
#include <QPdfDocument>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(const char* data, qsizetype length)
{
    while (length > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, static_cast<size_t>(length));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

int side(const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end && *end == '\0' && value > 0 && value <= 16384) ? static_cast<int>(value) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QSize bound = argc == 3 ? QSize(side(argv[1]), side(argv[2])) : QSize();
    if (bound.isEmpty()) {
        std::fprintf(stderr, "usage: %s width height < file.pdf\n", argc > 0 ? argv[0] : "");
        return 2;
    }
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) {
        return 1;
    }
    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly) || !input.seek(0)) {
        return 1;
    }
    QPdfDocument document;
    document.load(&input);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        return 1;
    }
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty()) {
        return 1;
    }
    char size[PdfPageWire::kSizeBytes];
    PdfPageWire::putSize(size, points.width(), points.height());
    if (!writeAll(size, sizeof(size))) {
        return 1;
    }
    const QSize pixels = points.scaled(QSizeF(bound), Qt::KeepAspectRatio).toSize();
    if (pixels.isEmpty()) {
        return 1;
    }
    // QtPdf draws in the format the wire carries; a conversion would start threads, which the
    // address-space limit may refuse.
    QImage image = document.render(0, pixels);
    if (image.format() != QImage::Format_ARGB32) {
        image = image.convertToFormat(QImage::Format_ARGB32);
    }
    if (image.isNull() || image.size() != pixels) {
        return 1;
    }
    char header[PdfPageWire::kImageHeaderBytes];
    PdfPageWire::putImageHeader(header, {image.width(), image.height()});
    if (!writeAll(header, sizeof(header))) {
        return 1;
    }
    const qsizetype row = qsizetype(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        if (!writeAll(reinterpret_cast<const char*>(image.constScanLine(y)), row)) {
            return 1;
        }
    }
    return 0;
}
