#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QtPlugin>

class QIODevice;

// What the application asks of QtPdf, which lives in a library of its own that is loaded on the
// first PDF read: QtPdf and what it pulls in (the network stack among them) would cost every
// start of the application before its window. Each call reads its own document, so it may run
// on any thread.
class PdfReader {
public:
    virtual ~PdfReader() = default;

    // The first page's size in points, and with `image` the page drawn to fit within `bound`
    // pixels; an empty size (and a null image) for data that is no readable PDF with a page.
    virtual QSizeF firstPage(QIODevice& device, QSize bound, QImage* image) = 0;
};

#define PdfReader_iid "org.quillbox.PdfReader/1.0"
Q_DECLARE_INTERFACE(PdfReader, PdfReader_iid)
