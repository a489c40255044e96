#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

// The relative-time clock: while running, posts "com.notification.update.time" every 10 seconds
// on the main thread. At most one timer exists at any time.
class TimeUpdater final : public QObject {
    Q_OBJECT
public:
    // The process's clock, made on first use; it lives until endSharedUpdater(), or to the
    // end of the process.
    static TimeUpdater* sharedUpdater();
    // Destroys the process's clock, before the application object goes. Main thread.
    static void endSharedUpdater();

    static constexpr int kIntervalMs = 10000;
    static inline const QString kUpdateTimeNotification =
        QStringLiteral("com.notification.update.time");

    // Starts the clock, or restarts its period when it runs.
    void start();
    void stop();
    // The timer's action.
    void onTimer();

    // The running timer, or none while stopped.
    QTimer* timer() const { return timer_; }

private:
    TimeUpdater() = default;
    friend struct std::default_delete<TimeUpdater>;

    QPointer<QTimer> timer_;
};
