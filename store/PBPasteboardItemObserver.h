#pragma once

#include "platform/PasteboardItem.h"

#include <QList>

// Told of every change of the general pasteboard made by another application.
class PBPasteboardItemObserver {
public:
    virtual ~PBPasteboardItemObserver() = default;
    virtual void pasteboardItemChanged(const QList<PasteboardItem>& items) = 0;
};
