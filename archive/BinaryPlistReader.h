#pragma once

#include "archive/PlistValue.h"

#include <QByteArray>

#include <optional>

// Reads a binary plist ("bplist00") written by another process. Every offset, size,
// reference and length is checked against the file before it is followed; cycles, deep
// nesting, oversized files, too many elements and the object kinds keyed archives do not use
// are refused.
class BinaryPlistReader {
public:
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kMaxDepth = 32;
    // The most array elements and dictionary entries one read builds, an object counted each
    // time it is placed: a file of few bytes can refer to one object millions of times.
    static constexpr quint64 kMaxElements = quint64(1) << 19;

    // What one read takes; a reader that expects larger files of its own kind says so.
    struct Limits {
        qsizetype maxBytes = kMaxBytes;
        quint64 maxElements = kMaxElements;
    };

    // The root object, or none (with the reason in `error`) when the file is not valid.
    static std::optional<PlistValue> read(const QByteArray& bytes, QString* error = nullptr);
    static std::optional<PlistValue> read(const QByteArray& bytes, const Limits& limits,
                                          QString* error = nullptr);
};
