#pragma once

#include "platform/PasteboardItem.h"

#include <QList>

#include <functional>

// The general pasteboard (the CLIPBOARD selection on X11).
// The change count goes up by one for every change made by another application and by exactly
// one for each clearContents() of ours; the writes that follow a clear do not move it, and they
// reach the system clipboard together.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual qint64 changeCount() const = 0;
    // The current items, with every representation read.
    virtual QList<PasteboardItem> items() const = 0;
    // The current items, handed over: a pasteboard that holds another application's bytes lets
    // go of them, so that once a copy is stored they leave the process. The watcher asks once
    // per change.
    virtual QList<PasteboardItem> takeItems() { return items(); }
    // Empties the pasteboard and starts a new content of ours; answers the new change count.
    virtual qint64 clearContents() = 0;
    // Adds one representation to the content started by the last clearContents().
    virtual bool setData(const QByteArray& data, const QString& type) = 0;

    // Runs `changed` on the main thread each time the change count has moved (another
    // application's copy read in full, or a clearContents() of ours), until it is replaced; an
    // empty function ends the notice. Answers false when this pasteboard gives no notice of its
    // changes: then only asking the change count again and again finds them.
    virtual bool setChangeHandler(std::function<void()> /*changed*/) { return false; }
};
