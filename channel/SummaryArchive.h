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

    // The archive, or empty when the payload holds a null summary.
    static QByteArray encode(const ChannelPayload& payload);
    // The payload, or none when `bytes` is not an archive of a channel payload.
    static OptionalPayload decode(const QByteArray& bytes);
};
