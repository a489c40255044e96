#pragma once

#include "channel/ChannelPayload.h"

#include <QByteArray>

// The keyed archives of channel payloads: the empty text, one `PBContent_Extension` summary,
// or an NSArray of summaries. Decoding accepts only these classes (and the forms Foundation
// writes for them: mutable classes, integers for doubles, inline numbers, missing keys).
class SummaryArchive {
public:
    static constexpr const char* kClassName = "PBContent_Extension";

    // The archive, or empty when the payload holds a null summary.
    static QByteArray encode(const ChannelPayload& payload);
    // The payload, or none when `bytes` is not an archive of a channel payload.
    static OptionalPayload decode(const QByteArray& bytes);
};
