// Feeds arbitrary bytes to the binary-plist reader, the keyed unarchiver and the channel's
// payload decoder. Whatever decodes must survive a round trip through our own writer.
#include "archive/BinaryPlistReader.h"
#include "archive/BinaryPlistWriter.h"
#include "archive/KeyedUnarchiver.h"
#include "channel/SummaryArchive.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Counts the nodes of a value as a tree, stopping at `limit`: shared containers make trees
// far larger than their files.
qsizetype treeSize(const PlistValue& value, qsizetype limit)
{
    qsizetype size = 1;
    for (const PlistValue& element : value.toArray()) {
        size += treeSize(element, limit - size);
        if (size >= limit) {
            return limit;
        }
    }
    for (const auto& entry : value.toDictionary()) {
        size += treeSize(entry.second, limit - size);
        if (size >= limit) {
            return limit;
        }
    }
    return size;
}

// Equal in every archived field; a NaN date equals a NaN date.
bool sameSummary(const PBContent_Extension& a, const PBContent_Extension& b)
{
    const bool sameDate = a.date == b.date || (a.date != a.date && b.date != b.date);
    return sameDate && a.uuid == b.uuid && a.app == b.app && a.desc == b.desc &&
           a.marked == b.marked;
}

bool sameSummaries(const SummaryList& a, const SummaryList& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameSummary(*a[i], *b[i])) {
            return false;
        }
    }
    return true;
}

void checkPayloadRoundTrip(const ChannelPayload& payload)
{
    const QByteArray again = SummaryArchive::encode(payload);
    const OptionalPayload back = SummaryArchive::decode(again);
    if (!back || back->index() != payload.index()) {
        std::abort();
    }
    if (const auto* text = std::get_if<QString>(&payload)) {
        if (std::get<QString>(*back) != *text) {
            std::abort();
        }
    } else if (const auto* one = std::get_if<SummaryPtr>(&payload)) {
        if (!sameSummary(*std::get<SummaryPtr>(*back), **one)) {
            std::abort();
        }
    } else if (!sameSummaries(std::get<SummaryList>(*back), std::get<SummaryList>(payload))) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const auto plist = BinaryPlistReader::read(bytes);
    if (plist && treeSize(*plist, 100000) < 100000) {
        const auto back = BinaryPlistReader::read(BinaryPlistWriter::write(*plist));
        if (!back || !(*back == *plist)) {
            std::abort();
        }
    }

    (void)KeyedUnarchiver::unarchive(bytes, {});

    if (const OptionalPayload payload = SummaryArchive::decode(bytes)) {
        checkPayloadRoundTrip(*payload);
    }
    return 0;
}
