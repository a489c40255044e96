#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One item of the general pasteboard: its types in order, with the data that arrived for each.
// A type whose data could not be had is listed without data.
class PasteboardItem {
public:
    PasteboardItem() = default;

    // Appends a type; `data` is empty (std::nullopt) when the owner did not deliver it.
    void append(const QString& type, std::optional<QByteArray> data);

    QStringList types() const;
    // The data for `type`, or none when the item has no data for it. An empty block is data.
    std::optional<QByteArray> dataForType(const QString& type) const;
    // The data for `type` read as UTF-8 text, or none.
    std::optional<QString> stringForType(const QString& type) const;

    bool operator==(const PasteboardItem&) const = default;

private:
    QList<std::pair<QString, std::optional<QByteArray>>> entries_;
};
