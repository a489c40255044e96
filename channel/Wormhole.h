#pragma once

#include "channel/ChannelPayload.h"
#include "core/Subscription.h"
#include "platform/SystemNotifier.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

// One endpoint of the message channel between the application and the widget: a payload is
// stored in "<container>/<directory>/<identifier>.archive" and announced by a system-wide
// notification named by the identifier. The container is the one of the environment at the
// endpoint's making, for all its messages. A message's file is read and decoded off the main
// thread; listeners run on the main queue, in the order the notifications came.
class Wormhole {
public:
    using Listener = std::function<void(const OptionalPayload&)>;

    Wormhole(const QString& applicationGroupIdentifier, const QString& optionalDirectory,
             std::shared_ptr<SystemNotifier> notifier);
    ~Wormhole(); // ends every notification registration of this endpoint

    // Stores the payload (none: writes nothing) and announces it. Callable from any thread.
    void passMessageObject(const OptionalPayload& payload, const QString& identifier);
    // Makes `listener` this endpoint's one listener for `identifier`. Main thread.
    void listenForMessageWithIdentifier(const QString& identifier, Listener listener);

    // The message file of `identifier`; empty when there is no identifier or no container.
    QString filePathForIdentifier(const QString& identifier) const;

private:
    // Implementation details are the channel's own.
    struct Private;
    std::shared_ptr<Private> d_;
};
