#include "store/PBContentParser.h"

#include "platform/Log.h"
#include "platform/PasteboardTypes.h"
#include "store/StringAdd.h"

namespace {

struct Decision {
    std::shared_ptr<PBContent> content;
    std::optional<QString> keyword;
};

std::optional<Decision> decide(const PasteboardItem& item, const QString& type)
{
    if (PBTextContent::supportPasteboardTypes().contains(type)) {
        const auto text = item.stringForType(PasteboardTypes::String);
        if (text && StringAdd::isUrl(*text)) {
            return Decision{PBURLContent::createInstance(), text};
        }
        return Decision{PBTextContent::createInstance(), text};
    }
    if (PBFileContent::supportPasteboardTypes().contains(type)) {
        std::optional<QString> keyword;
        if (const auto data = item.dataForType(type)) {
            if (const auto text = StringAdd::decodeUtf8(*data)) {
                keyword = StringAdd::decodeString(*text);
            }
        }
        return Decision{PBFileContent::createInstance(), keyword};
    }
    if (PBImageContent::supportPasteboardTypes().contains(type)) {
        return Decision{PBImageContent::createInstance(), QString()};
    }
    if (PBURLContent::supportPasteboardTypes().contains(type)) {
        return Decision{PBURLContent::createInstance(),
                        item.stringForType(PasteboardTypes::String)};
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
    const QString keyword = decision->keyword.value_or(QString());
    content->setKeyword(keyword);
    // The length only: copied text may be a password.
    qCInfo(lcCapture, "keyword: <%lld characters>", static_cast<long long>(keyword.size()));
    return content;
}

} // namespace PBContentParser
