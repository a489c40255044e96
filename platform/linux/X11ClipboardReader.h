#pragma once

#include "platform/PasteboardItem.h"
#include "platform/linux/MimeTypeMapping.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// One finished read of another application's offer, or the empty clipboard.
struct ClipboardSnapshot {
    QList<PasteboardItem> items;
    // The last content of ours the reader had taken over when it made the snapshot; a snapshot
    // older than a later content of ours is stale.
    quint64 ownGeneration = 0;
};

// Reads the CLIPBOARD offers of other applications on a thread and X connection of its own, so
// no other process can hold the caller. Woken by XFixes when the owner changes, it reads one
// offer as one snapshot (the password-manager hint first, then every type) within one deadline;
// a change of owner or timestamp during the read drops it and starts over. The same thread owns
// CLIPBOARD for the contents we publish, and takes over a recorded offer whose owner goes away
// (also when asked with SAVE_TARGETS as the desktop's clipboard manager), which is no change.
class X11ClipboardReader {
public:
    struct Limits {
        // For the whole offer: TARGETS, the hint and every type. A large INCR transfer that
        // keeps moving gets a second after each chunk, up to 30 s for the offer.
        std::chrono::milliseconds deadline{5000};
        // Types read per offer (real applications offer up to about 40).
        int maxTypes = 64;
        // Bytes of one representation; larger ones count as not delivered.
        qsizetype maxBytes = qsizetype(512) * 1024 * 1024;
        // Bytes of an offer kept to take it over when its owner goes away.
        qsizetype maxKept = qsizetype(64) * 1024 * 1024;
    };
    using Deliver = std::function<void(ClipboardSnapshot)>;

    // Starts the thread and returns once it watches the clipboard; `deliver` runs on it for
    // every change another application made.
    X11ClipboardReader(Limits limits, Deliver deliver);
    ~X11ClipboardReader();
    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;

    // Whether the reader watches the clipboard: it has its X connection and the server announces
    // the clipboard's owner changes. Known once the constructor returns.
    bool watching() const;

    // Owns CLIPBOARD with our content `generation`; from any thread, returns at once.
    void publish(quint64 generation, QList<std::pair<QString, QByteArray>> entries);

private:
    class Worker;
    std::unique_ptr<Worker> worker_;
};
