#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The files of the message channel live in a folder another process shares, so a path may
// hold anything: a named pipe, a link planted to a file elsewhere, a device. A read takes only
// a regular file, opened without blocking and without following a link; a write puts a new
// file in place of whatever is at the path, and never writes through a link.
class MessageFile {
public:
    // The whole file, or none when it is not a regular file, cannot be read or is larger than
    // `maxBytes`.
    static std::optional<QByteArray> read(const QString& path, qsizetype maxBytes);

    // Writes `bytes` to a new owner-only file beside `path`, then renames it over `path`.
    // Answers whether the new file is in place.
    static bool write(const QString& path, const QByteArray& bytes);
};
