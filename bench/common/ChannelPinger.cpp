/*
 * Pings a running application from a background thread and records the slowest reply. The
 * constructor writes an encoded empty-text payload as the "app.isLaunched" message file. start()
 * loops: post the notification, wait for "app.launched.archive" to appear, then pause 5 ms. stop()
 * joins the loop and returns the longest round trip in milliseconds.
 */
#include "bench/common/ChannelPinger.h"

#include "bench/common/FreshProcess.h"
#include "channel/ChannelPayload.h"
#include "channel/SummaryArchive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>

ChannelPinger::ChannelPinger(const QString& channel) : channel_(channel)
{
    const QByteArray archive = SummaryArchive::encode(ChannelPayload(QString()));
    QFile file(channel + QStringLiteral("/app.isLaunched.archive"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(archive);
    }
}

ChannelPinger::~ChannelPinger()
{
    stop();
}

void ChannelPinger::start()
{
    // Joining any earlier loop first means a second start() never overwrites a joinable
    // std::thread, which would terminate the program.
    stop();
    longest_ = 0;
    running_ = true;
    thread_ = std::thread([this] {
        // The watch exists before the first post, so a quick answer cannot slip past it.
        FreshProcess::FileWatch watch(channel_);
        while (running_) {
            QElapsedTimer timer;
            timer.start();
            notifier_.post(QStringLiteral("app.isLaunched"));
            // A missing answer ends the wait after 10 s, and that 10 s then counts as the round
            // trip.
            watch.waitFor("app.launched.archive", 10000);
            longest_ = std::max<qint64>(longest_, timer.nsecsElapsed());
            QThread::msleep(5);
        }
    });
}

double ChannelPinger::stop()
{
    running_ = false;
    if (thread_.joinable()) {
        thread_.join();
    }
    // Nanoseconds to milliseconds, e.g. 2,500,000 ns gives 2.5.
    return double(longest_) / 1e6;
}
