#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

// Paths of the suite's own data and build products.
namespace TestData {

// tests/data/<name>
QString path(const QString& name);
// The build tree (for executables under test).
QString binaryDir();
// A small PNG image of one colour.
QByteArray pngBytes(int width = 4, int height = 3, const QColor& colour = Qt::darkCyan);

} // namespace TestData
