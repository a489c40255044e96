#pragma once

#include "channel/Wormhole.h"

#include <QtTest>

#include <memory>

// Waits until every channel message notified so far in this process has reached its listeners.
// The process reads message files one after another and its listeners run in that order, so a
// message of this endpoint's own, sent last, is heard last.
class ChannelSettle {
public:
    explicit ChannelSettle(std::shared_ptr<SystemNotifier> notifier)
        : wormhole_(QStringLiteral("QZ8K3T6WPM.wormhole"), QStringLiteral("wormhole"),
                    std::move(notifier))
    {
        wormhole_.listenForMessageWithIdentifier(kIdentifier,
                                                 [this](const OptionalPayload&) { ++heard_; });
    }

    // False when the own message does not come back within the patience.
    [[nodiscard]] bool wait()
    {
        const int target = ++sent_;
        wormhole_.passMessageObject(QString(), kIdentifier);
        return QTest::qWaitFor([&] { return heard_ >= target; }, 30000);
    }

private:
    static inline const QString kIdentifier = QStringLiteral("test.settled");
    Wormhole wormhole_;
    int sent_ = 0;
    int heard_ = 0;
};
