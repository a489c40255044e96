#include "tests/common/TestData.h"

#include <QBuffer>
#include <QImage>

namespace TestData {

QString path(const QString& name)
{
    return QStringLiteral(QUILLBOX_TEST_DATA "/") + name;
}

QString binaryDir()
{
    return QStringLiteral(QUILLBOX_BINARY_DIR);
}

QByteArray pngBytes(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace TestData
