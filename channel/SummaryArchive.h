#pragma once

#include "channel/ChannelPayload.h"

#include <QByteArray>

// The keyed archives of channel payloads: the empty text, one `PBContent_Extension` summary,
// or an NSArray of summaries. Decoding accepts only these classes (and the forms Foundation
// writes for them: mutable classes, integers for doubles, inline numbers, missing keys).
class SummaryArchive {
public:
    static constexpr const char* kClassName = "PBContent_Extension";
    // The most UTF-16 units of `desc` an archive carries: more than a one-line row shows, and
    // small enough that 20 summaries stay far below what a reader accepts, however large the
    // copied text. The record keeps its whole keyword.
    static constexpr qsizetype kMaxDescLength = 512;
    // The most summaries one message may carry. A "delete", "mark" or marked list can name
    // every record of the history, which is built for 100,000 records: this leaves room.
    static constexpr qsizetype kMaxSummaries = qsizetype(1) << 17;
    // What a reader takes of a channel file: that many summaries, each with the longest text
    // in two-byte units (about 1,210 bytes archived) and room for a long application name;
    // each summary places 11 elements.
    static constexpr qsizetype kMaxArchiveBytes = kMaxSummaries * 1280;
    static constexpr quint64 kMaxArchiveElements = quint64(kMaxSummaries) * 16;

    // The archive, or empty when the payload holds a null summary.
    static QByteArray encode(const ChannelPayload& payload);
    // The payload, or none when `bytes` is not an archive of a channel payload or passes the
    // bounds above.
    static OptionalPayload decode(const QByteArray& bytes);
    // As above; `bytes` is let go of once parsed, before the objects are built, so that the
    // file's bytes and the whole decoded archive are never held at once.
    static OptionalPayload decode(QByteArray&& bytes);
    // Whether a reader takes the message: its archive and its number of summaries are within
    // the bounds.
    static bool fitsReader(const ChannelPayload& payload, const QByteArray& archive);
};
