#include "richtext/StyledTextReader.h"

#include "richtext/RtfReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>

QVariant StyledTextDocument::loadResource(int type, const QUrl& name)
{
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) {
        return {};
    }
    return QTextDocument::loadResource(type, name);
}

namespace {

// Text as UTF-8 (or UTF-16/32 after a byte-order mark); none for bytes that are no text.
std::optional<QString> decodeText(const QByteArray& bytes)
{
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8),
                           QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar(u'\0'))) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::unique_ptr<StyledTextDocument> StyledTextReader::read(const QString& path, QThread* target)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize) {
        return nullptr;
    }
    const QByteArray bytes = file.read(maxFileSize);
    if (bytes.isEmpty()) {
        return nullptr;
    }
    auto document = std::make_unique<StyledTextDocument>();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        QStringDecoder decoder(
            QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8));
        document->setHtml(decoder.decode(bytes));
    } else if (RtfReader::looksLikeRtf(bytes)) {
        RtfReader::read(bytes, *document);
    } else if (suffix == QLatin1String("rtf")) {
        return nullptr; // a flat RTFD or a damaged file
    } else if (const auto text = decodeText(bytes)) {
        document->setPlainText(*text);
    } else {
        return nullptr;
    }
    if (document->isEmpty()) {
        return nullptr;
    }
    if (target) {
        document->moveToThread(target);
    }
    return document;
}
