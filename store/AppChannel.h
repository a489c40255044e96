#pragma once

#include "channel/ChannelPayload.h"
#include "store/ContentList.h"

#include <QObject>
#include <QString>

#include <memory>

class HistoryModel;
class Pasteboard;
class PBWatcher;
class SystemNotifier;
class Wormhole;

// The application's end of the message channel to the widget: answers its questions from the
// history's lists, puts the record it asks to copy on the pasteboard, and tells it of every
// change. Messages leave from one queue of their own, in the order the lists changed, so no
// caller waits for a message file. The only part of the store that talks over the channel.
class AppChannel : public QObject {
    Q_OBJECT

public:
    // Announces the launch once every listener is in place.
    AppChannel(const HistoryModel& model, std::shared_ptr<SystemNotifier> notifier,
               std::shared_ptr<Pasteboard> pasteboard, PBWatcher* watcher);
    ~AppChannel() override;

    Wormhole& wormhole() { return *wormhole_; }

    // What the lists took, told to the widget behind the messages already on their way.
    // Main thread.
    void inserted(const ContentPtr& content);
    void deleted(OptionalPayload summaries);
    void marked(const ContentList& contents);
    void reloaded();

    // Channel messages, sent behind those already on their way. Main thread.
    void passRecentItems();
    void passMarkedItems();
    void passLaunchedMessage();
    void passTerminalMessage();
    // Sends what was handed to the endpoint, then hears and answers nothing more; its threads
    // are joined. Main thread.
    void close();

private:
    void listenForWidget();
    void copyListener(const OptionalPayload& payload);
    // Hands a message to the message queue; the caller does not wait for its file. Main thread.
    void sendMessage(OptionalPayload payload, const QString& identifier);
    // Sends a message once those before it have gone, and waits for it. Main thread.
    void sendMessageNow(const OptionalPayload& payload, const QString& identifier);

    const HistoryModel& model_;
    std::shared_ptr<Pasteboard> pasteboard_; // where a widget's "copy" puts a record
    PBWatcher* watcher_;                     // told to skip that copy
    // A marked request answered before the first reload got an empty list; the first reload
    // answers it again (main thread).
    bool markedAnsweredUnloaded_ = false;
    // Writes the widget's message files one after another, on a thread of its own.
    std::shared_ptr<Wormhole> wormhole_;
};
