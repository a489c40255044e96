#pragma once

#include "channel/ChannelPayload.h"
#include "core/Subscription.h"
#include "platform/SystemNotifier.h"

#include "core/SerialQueue.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

// One endpoint of the message channel between the application and the widget: a payload is
// stored in "<container>/<directory>/<identifier>.archive" and announced by a system-wide
// notification named by the identifier. The container is the one of the environment at the
// endpoint's making, for all its messages. Each endpoint writes its messages on one thread of
// its own, in the order they were handed to it, so the last message under an identifier is the
// one its file holds. A message's file is read and decoded off the main thread, on one reader
// thread that the process's endpoints share; listeners run on the main queue, in the order the
// notifications came.
class Wormhole {
public:
    using Listener = std::function<void(const OptionalPayload&)>;

    Wormhole(const QString& applicationGroupIdentifier, const QString& optionalDirectory,
             std::shared_ptr<SystemNotifier> notifier);
    ~Wormhole(); // close()

    // Stores the payload (none: writes nothing) and announces it, behind the messages handed
    // to the writer before; returns once it is out. Callable from any thread.
    void passMessageObject(const OptionalPayload& payload, const QString& identifier);
    // The same without waiting: the writer stores and announces it behind those before.
    void postMessageObject(OptionalPayload payload, const QString& identifier);
    // Sends what was handed to the writer, ends every notification registration and joins the
    // endpoint's threads (the reader once no endpoint uses it). Later messages are written on
    // the caller's thread; nothing is heard any more. Main thread.
    void close();
    // Makes `listener` this endpoint's one listener for `identifier`. Main thread.
    void listenForMessageWithIdentifier(const QString& identifier, Listener listener);

    // The message file of `identifier`; empty when there is no identifier or no container.
    QString filePathForIdentifier(const QString& identifier) const;

private:
    // Implementation details are the channel's own.
    struct Private;
    // Stores and announces one message; on the writer.
    static void write(const Private& d, const OptionalPayload& payload, const QString& identifier);

    std::shared_ptr<Private> d_;
    std::unique_ptr<SerialQueue> writer_;
};
