#pragma once

#include "platform/Pasteboard.h"

// STUB: being written.
class LinuxPasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return 0; }
    QList<PasteboardItem> items() const override { return {}; }
    qint64 clearContents() override { return 0; }
    bool setData(const QByteArray&, const QString&) override { return false; }
};
