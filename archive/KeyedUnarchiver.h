#pragma once

#include "archive/ArchiveValue.h"
#include "archive/BinaryPlistReader.h"
#include "archive/PlistValue.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// Reads the root object of a keyed archive in Foundation's NSKeyedArchiver layout. Strict:
// every UID is checked against "$objects", cycles and deep object graphs are refused, and
// with `allowedClasses` set, so is every object of a class not in it.
class KeyedUnarchiver {
public:
    static constexpr int kMaxDepth = 64;

    struct Options {
        std::optional<QSet<QString>> allowedClasses; // none: any class
        BinaryPlistReader::Limits limits;            // of the file under the archive
    };

    static std::optional<ArchiveValue> unarchive(const QByteArray& bytes, const Options& options,
                                                 QString* error = nullptr);
    static std::optional<ArchiveValue> unarchive(const PlistValue& archive, const Options& options,
                                                 QString* error = nullptr);
};
