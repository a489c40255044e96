/*
 * Stores an item's types with their data as an ordered list of pairs and finds a type by linear
 * search.
 */
#include "platform/PasteboardItem.h"

#include "core/Utf8.h"

void PasteboardItem::append(const QString& type, std::optional<QByteArray> data)
{
    entries_.append({type, std::move(data)});
}

QStringList PasteboardItem::types() const
{
    QStringList types;
    types.reserve(entries_.size());
    for (const auto& entry : entries_) {
        types.append(entry.first);
    }
    return types;
}

std::optional<QByteArray> PasteboardItem::dataForType(const QString& type) const
{
    // With a type listed twice, the first entry wins, even when that entry has no data.
    for (const auto& entry : entries_) {
        if (entry.first == type) {
            return entry.second;
        }
    }
    return std::nullopt;
}

std::optional<QString> PasteboardItem::stringForType(const QString& type) const
{
    const auto data = dataForType(type);
    if (!data) {
        return std::nullopt;
    }
    // Goes through utf8Text, so a leading byte-order mark survives as U+FEFF.
    return utf8Text(*data);
}
