#pragma once

#include "platform/PasteboardItem.h"
#include "store/PBContent.h"

#include <memory>

// Turns one pasteboard item into a new content record.
namespace PBContentParser {

// A new record of the kind the item's first recognised type decides, holding every
// representation that arrived; none when no kind lists any of its types, or when a password
// manager marked the item as secret.
std::shared_ptr<PBContent> contentWithPasteboardItem(const PasteboardItem& item);

} // namespace PBContentParser
