#include "store/PBContentParser.h"

#include "core/Log.h"
#include "core/Utf8.h"
#include "platform/PasteboardTypes.h"
#include "richtext/HtmlNesting.h"
#include "richtext/RtfReader.h"
#include "richtext/StyledTextReader.h"
#include "store/StringAdd.h"

#include <QStringDecoder>

#include <cstring>

namespace {

struct Decision {
    std::shared_ptr<PBContent> content;
    std::optional<QString> keyword;
    std::optional<QByteArray> keywordUtf8; // instead of `keyword`, when set
};

// The text of the item's rich representation, the first RTF or HTML among its types: what the
// plain-text read of an item without plain text answers. Of a large one, the text of its start,
// as much as the preview reads; none for one that holds no text.
std::optional<QString> richText(const PasteboardItem& item)
{
    for (const QString& type : item.types()) {
        const bool rtf = type == PasteboardTypes::RTF;
        if (!rtf && type != PasteboardTypes::HTML) {
            continue;
        }
        const auto bytes = item.dataForType(type);
        if (!bytes) {
            return std::nullopt;
        }
        const QByteArrayView start = QByteArrayView(*bytes).first(
            qMin(bytes->size(),
                 qsizetype(rtf ? StyledTextReader::maxRtfBytes : StyledTextReader::maxHtmlBytes)));
        // Never loads what the copied HTML names.
        StyledTextDocument document;
        if (rtf) {
            if (!RtfReader::read(start, document)) {
                return std::nullopt;
            }
        } else {
            const auto encoding = QStringConverter::encodingForHtml(start);
            QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
            document.setHtml(HtmlNesting::bounded(decoder.decode(start)));
        }
        return document.toPlainText();
    }
    return std::nullopt;
}

// The item's text as its keyword: valid UTF-8 without a byte-order mark is kept as it came,
// sharing the bytes of the data (a copied text of hundreds of megabytes would otherwise be
// decoded into a copy of twice its size); anything else as decoded text.
Decision textDecision(const PasteboardItem& item, std::shared_ptr<PBContent> plain)
{
    const auto bytes = item.dataForType(PasteboardTypes::String);
    if (!bytes) {
        const auto text = richText(item);
        if (text && StringAdd::isUrl(*text)) {
            return Decision{PBURLContent::createInstance(), text, std::nullopt};
        }
        return Decision{std::move(plain), text, std::nullopt};
    }
    const QByteArrayView view(*bytes);
    // Only these beginnings can make a link: the rest needs no decoding to tell.
    const bool maybeUrl =
        view.startsWith("http://") || view.startsWith("https://") || view.startsWith("www.");
    if (!maybeUrl && !view.startsWith("\xEF\xBB\xBF") && view.isValidUtf8()) {
        return Decision{std::move(plain), std::nullopt, *bytes};
    }
    const QString text = utf8Text(view);
    if (StringAdd::isUrl(text)) {
        return Decision{PBURLContent::createInstance(), text, std::nullopt};
    }
    return Decision{std::move(plain), text, std::nullopt};
}

// How many bytes of `word` have their top bit set, the only bit each may have: the sum of the
// bytes' ones, gathered in the top byte by one multiplication.
qsizetype bytesSet(quint64 word)
{
    return qsizetype(((word >> 7) * 0x0101010101010101ULL) >> 56);
}

// The UTF-16 length of valid UTF-8, counted without decoding it: one unit per character, two
// for one of four bytes. Eight bytes a step: a copied text may be hundreds of megabytes.
qsizetype utf16Length(QByteArrayView utf8)
{
    constexpr quint64 highBits = 0x8080808080808080ULL;
    const char* at = utf8.data();
    const char* const end = at + utf8.size();
    qsizetype units = utf8.size();
    for (; end - at >= 8; at += 8) {
        quint64 word;
        std::memcpy(&word, at, sizeof word);
        // Per byte, in its top bit: a continuation byte (10xxxxxx), a lead of four (11110xxx).
        const quint64 continuation = word & ~(word << 1) & highBits;
        const quint64 leadOfFour = word & (word << 1) & (word << 2) & (word << 3) & highBits;
        units += bytesSet(leadOfFour) - bytesSet(continuation);
    }
    for (; at != end; ++at) {
        const auto b = static_cast<uchar>(*at);
        units += (b >= 0xF0) - ((b & 0xC0) == 0x80);
    }
    return units;
}

std::optional<Decision> decide(const PasteboardItem& item, const QString& type)
{
    if (PBTextContent::supportPasteboardTypes().contains(type)) {
        return textDecision(item, PBTextContent::createInstance());
    }
    if (PBFileContent::supportPasteboardTypes().contains(type)) {
        std::optional<QString> keyword;
        if (const auto data = item.dataForType(type)) {
            if (const auto text = StringAdd::decodeUtf8(*data)) {
                keyword = StringAdd::decodeString(*text);
            }
        }
        return Decision{PBFileContent::createInstance(), keyword, std::nullopt};
    }
    if (PBImageContent::supportPasteboardTypes().contains(type)) {
        return Decision{PBImageContent::createInstance(), QString(), std::nullopt};
    }
    if (PBURLContent::supportPasteboardTypes().contains(type)) {
        return Decision{PBURLContent::createInstance(), item.stringForType(PasteboardTypes::String),
                        std::nullopt};
    }
    return std::nullopt;
}

} // namespace

namespace PBContentParser {

std::shared_ptr<PBContent> contentWithPasteboardItem(const PasteboardItem& item)
{
    QStringList types = item.types();
    // A password manager asked that this item not be kept.
    if (types.contains(PasteboardTypes::Concealed)) {
        qCInfo(lcCapture, "concealed item not recorded");
        return nullptr;
    }
    // The row joins the types with "|": a name holding one would shift every later type and
    // data path of the record when it is read back.
    const qsizetype offered = types.size();
    types.removeIf([](const QString& type) { return type.contains(QLatin1Char('|')); });
    if (types.size() != offered) {
        qCInfo(lcCapture, "left out %lld types whose names hold \"|\"",
               static_cast<long long>(offered - types.size()));
    }
    if (types.isEmpty()) {
        return nullptr;
    }
    std::optional<Decision> decision;
    for (const QString& type : types) {
        decision = decide(item, type);
        if (decision) {
            break;
        }
    }
    if (!decision) {
        return nullptr;
    }

    QList<QByteArray> data;
    QStringList presentTypes;
    for (const QString& type : types) {
        // A type the owner could not deliver is left out of both lists, keeping them paired.
        if (auto bytes = item.dataForType(type)) {
            data.append(std::move(*bytes));
            presentTypes.append(type);
        }
    }
    const auto& content = decision->content;
    content->setDataArray(std::move(data));
    content->setPasteboardTypes(presentTypes);
    qsizetype characters = 0;
    if (decision->keywordUtf8) {
        characters = utf16Length(*decision->keywordUtf8);
        content->setKeywordUtf8(std::move(*decision->keywordUtf8));
    } else {
        characters = decision->keyword ? decision->keyword->size() : 0;
        content->setKeyword(decision->keyword.value_or(QString()));
    }
    // The length only: copied text may be a password.
    qCInfo(lcCapture, "keyword: <%lld characters>", static_cast<long long>(characters));
    return content;
}

} // namespace PBContentParser
