/*
 * Locates test inputs through paths fixed at build time and makes test payloads in memory: PNG
 * bytes, upper-case uuids, whole-file reads and writes, and a synthetic one-page PDF whose size
 * the caller chooses.
 */
#include "tests/common/TestData.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QUuid>

#include <algorithm>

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
    return pngBytes(image);
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save leaves the array empty.
    image.save(&buffer, "PNG");
    return bytes;
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty array, just like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray heavyPdf(qsizetype contentBytes)
{
    QByteArray step;
    // One step holds 4096 move/line pairs whose coordinates stay inside the 612 x 792 page through
    // the modulos; i = 100 gives "100 700 m 76 300 l".
    for (int i = 0; i < 4096; ++i) {
        step += QByteArray::number(i % 612) + ' ' + QByteArray::number((i * 7) % 792) + " m " +
                QByteArray::number((i * 13) % 612) + ' ' + QByteArray::number((i * 3) % 792) +
                " l\n";
    }
    const QByteArray content =
        step.repeated(std::max<qsizetype>(1, contentBytes / step.size())) + "S\n";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Each offset is taken before its object is appended, so it is the byte position of "n 0
        // obj" that the xref table needs.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has objects + 1 entries: free entry 0, then one 20-byte line per object with its
    // offset padded to 10 digits.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : std::as_const(offsets)) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace TestData
