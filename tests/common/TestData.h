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

} // namespace TestData
