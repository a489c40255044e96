#pragma once

#include "archive/PlistValue.h"

#include <QByteArray>

#include <optional>

// Reads a binary plist ("bplist00") written by another process. Every offset, size,
// reference and length is checked against the file before it is followed; cycles, deep
// nesting, oversized files and the object kinds keyed archives do not use are refused.
class BinaryPlistReader {
public:
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kMaxDepth = 32;

    // The root object, or none (with the reason in `error`) when the file is not valid.
    static std::optional<PlistValue> read(const QByteArray& bytes, QString* error = nullptr);
};
