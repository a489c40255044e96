#pragma once

#include "channel/PBContent_Extension.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

using SummaryPtr = std::shared_ptr<PBContent_Extension>;
using SummaryList = QList<SummaryPtr>;

// What a channel message carries: the empty text, one summary, or a list of summaries.
using ChannelPayload = std::variant<QString, SummaryPtr, SummaryList>;
// A message may arrive without a payload (no file, or a file that does not decode).
using OptionalPayload = std::optional<ChannelPayload>;
