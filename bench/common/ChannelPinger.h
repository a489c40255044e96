#pragma once

#include "platform/linux/DBusNotifier.h"

#include <QString>

#include <atomic>
#include <thread>

// Asks a running application "app.isLaunched" over and over, on a thread of its own, and keeps
// the longest wait for its "app.launched": the listener and its answer run on the application's
// main thread, so the longest wait bounds the main thread's longest stall from above.
class ChannelPinger {
public:
    // `channel`: the folder of the application's message files.
    explicit ChannelPinger(const QString& channel);
    ~ChannelPinger();
    ChannelPinger(const ChannelPinger&) = delete;
    ChannelPinger& operator=(const ChannelPinger&) = delete;

    void start();
    // The longest answer in milliseconds since start().
    double stop();

private:
    QString channel_;
    DBusNotifier notifier_;
    std::atomic<bool> running_{false};
    std::atomic<qint64> longest_{0};
    std::thread thread_;
};
