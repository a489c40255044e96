#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

// Paths of the suite's own data and build products.
namespace TestData {

// tests/data/<name>
QString path(const QString& name);
// The build tree (for executables under test).
QString binaryDir();
// A small PNG image of one colour.
QByteArray pngBytes(int width = 4, int height = 3, const QColor& colour = Qt::darkCyan);
// The image as a PNG file holds it.
QByteArray pngBytes(const QImage& image);
// A fresh uuid in the platform's text form (upper case, no braces).
QString newUuid();
// The whole file, or nothing when it cannot be read.
QByteArray readFile(const QString& path);
// Writes (replacing) the file; answers whether every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes);
// A PDF of one Letter page (612 x 792 points) whose content is `contentBytes` of stroked
// segments: cheap to store, seconds to draw (a few megabytes), and more memory to read than a
// page drawer may have (tens of megabytes). The shape of bench/make-preview-corpus's heavy.pdf.
QByteArray heavyPdf(qsizetype contentBytes);

} // namespace TestData
