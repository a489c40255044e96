#pragma once

#include "archive/ArchiveValue.h"
#include "archive/PlistValue.h"

#include <QByteArray>

#include <optional>

// Archives a value as the root object of a keyed archive in Foundation's NSKeyedArchiver
// layout: "$objects" starts with "$null", an object takes its UID when first referenced, its
// fields follow depth first, and its class record comes after them, once per class.
class KeyedArchiver {
public:
    // The archive as a property list; none for a value that cannot be archived (an object
    // reached through itself, a null object, an array, object or nil marked inlined).
    static std::optional<PlistValue> archive(const ArchiveValue& root);
    // The same as a binary plist; empty when it cannot be archived.
    static QByteArray archivedData(const ArchiveValue& root);
};
