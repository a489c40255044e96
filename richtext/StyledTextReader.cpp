#include "richtext/StyledTextReader.h"

#include "platform/RegularFile.h"
#include "richtext/HtmlNesting.h"
#include "richtext/PreviewText.h"
#include "richtext/RtfReader.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>
#include <QUrl>

namespace {

// Stands for every image that is not shown: a null image would send Qt's text layout to load
// the name from disk itself.
QImage noImage()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The bytes of a data: URL ("data:[type][;base64],payload"), or none.
std::optional<QByteArray> dataUrlBytes(const QString& name)
{
    if (!name.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const qsizetype comma = name.indexOf(u',');
    if (comma < 0) {
        return std::nullopt;
    }
    const QStringView header = QStringView(name).sliced(5, comma - 5);
    const QByteArray payload =
        QByteArray::fromPercentEncoding(QStringView(name).sliced(comma + 1).toLatin1());
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        auto decoded = QByteArray::fromBase64Encoding(payload);
        return decoded ? std::optional<QByteArray>(std::move(*decoded)) : std::nullopt;
    }
    return payload;
}

QImage decodeImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    const int side = StyledTextDocument::maxImageSide;
    if (full.isValid() && (full.width() > side || full.height() > side)) {
        reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatio));
    }
    return reader.read();
}

// Text as UTF-8 (or UTF-16/32 after a byte-order mark); none for bytes that are no text. A
// sequence cut short at the end (the start of a longer file) is no error.
std::optional<QString> decodeText(const QByteArray& bytes)
{
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar(u'\0'))) {
        return std::nullopt;
    }
    return text;
}

int tableDepth(QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames()) {
        deepest = std::max(deepest, tableDepth(child));
    }
    return deepest + (qobject_cast<QTextTable*>(frame) ? 1 : 0);
}

// Cuts the text after `maxCharacters` characters and breaks paragraphs longer than the
// previews' longest line.
void bound(QTextDocument& document)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    if (document.characterCount() > StyledTextReader::maxCharacters) {
        cursor.setPosition(StyledTextReader::maxCharacters);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\n…"));
    }
    const int longest = int(PreviewText::maxLineLength);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        while (block.length() - 1 > longest) {
            int at = block.position() + longest;
            if (document.characterAt(at).isLowSurrogate()) {
                ++at; // never between the halves of a pair
            }
            cursor.setPosition(at);
            cursor.insertBlock();
            block = cursor.block(); // the rest, measured again
        }
    }
    cursor.endEditBlock();
}

} // namespace

void StyledTextDocument::loadImages()
{
    QSet<QString> names;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                names.insert(format.toImageFormat().name());
            }
        }
    }
    qsizetype budget = maxImageBytes;
    for (const QString& name : std::as_const(names)) {
        QImage image;
        if (name.size() <= maxImageSource && budget > 0) {
            if (const auto bytes = dataUrlBytes(name)) {
                image = decodeImage(*bytes);
            }
        }
        if (image.isNull() || image.sizeInBytes() > budget) {
            image = noImage();
        }
        budget -= image.sizeInBytes();
        addResource(ImageResource, QUrl(name), image);
    }
}

QVariant StyledTextDocument::loadResource(int type, const QUrl& name)
{
    if (type == ImageResource) {
        // Images the reader did not decode: never read here, on the thread that lays out.
        return noImage();
    }
    if (type == StyleSheetResource &&
        name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        return QTextDocument::loadResource(type, name);
    }
    return {};
}

std::unique_ptr<StyledTextDocument> StyledTextReader::read(const QString& path, QThread* target)
{
    // A pipe or a device is never waited on.
    const RegularFile file = RegularFile::open(path);
    if (!file.device()) {
        return nullptr;
    }
    const QByteArray bytes =
        file.device()->read(std::max({maxPlainBytes, maxHtmlBytes, maxRtfBytes}));
    if (bytes.isEmpty()) {
        return nullptr;
    }
    const bool cut = file.size() > bytes.size();
    auto document = std::make_unique<StyledTextDocument>();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        const QByteArray html = bytes.left(maxHtmlBytes);
        QStringDecoder decoder(
            QStringConverter::encodingForHtml(html).value_or(QStringConverter::Utf8));
        document->setHtml(HtmlNesting::bounded(decoder.decode(html)));
        // Tables still nested too deep for the layout: their text alone.
        if (tableDepth(document->rootFrame()) > HtmlNesting::maxTableDepth) {
            document->setPlainText(
                PreviewText::withShortLines(document->toPlainText().left(maxCharacters)));
        }
    } else if (RtfReader::looksLikeRtf(bytes)) {
        RtfReader::read(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), maxRtfBytes)),
                        *document);
    } else if (suffix == QLatin1String("rtf")) {
        return nullptr; // a flat RTFD or a damaged file
    } else if (const auto text = decodeText(bytes.left(maxPlainBytes))) {
        QString shown = PreviewText::withShortLines(text->left(maxCharacters));
        if (cut || bytes.size() > maxPlainBytes) {
            shown.append(QStringLiteral("\n…"));
        }
        document->setPlainText(shown);
    } else {
        return nullptr;
    }
    if (document->isEmpty()) {
        return nullptr;
    }
    bound(*document);
    if (document->characterCount() > 2 * maxCharacters) {
        // Text the cut could not reach (inside a table): its start alone.
        document->setPlainText(
            PreviewText::withShortLines(document->toPlainText().left(maxCharacters)));
    }
    document->loadImages();
    if (target) {
        document->moveToThread(target);
    }
    return document;
}
