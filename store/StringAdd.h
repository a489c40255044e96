#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Small text operations: the URL test, percent-decoding, size and relative-time texts.
// They keep no state and may run on any thread.
namespace StringAdd {

// Whether the text is an http(s) address; "www." texts are tested with "http://" in front.
bool isUrl(const QString& text);

// The text with every percent escape replaced by its bytes, read as UTF-8; none when an escape
// is malformed or the bytes are no valid UTF-8. A plus sign stays a plus sign.
std::optional<QString> decodeString(const QString& text);

// The bytes as UTF-8 text, every character kept (a leading U+FEFF too), or none when they are
// no valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

// "1023 B", "1 KB", "2 MB", "1023 GB" (powers of 1024, truncated); empty above 1023 GB.
QString stringWithSize(qint64 bytes);

// When the moment `time` (seconds since 1970) was, seen from now (or from `now`), comparing
// calendar fields in local time: "2019-3-7  09:05", "3-7  09:05", "2 hours ago", "5 minutes ago".
QString stringWithDate(double time);
QString stringWithDate(double time, const QDateTime& now);

} // namespace StringAdd
