#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Removes the data files that no row of the history names: what a copy left behind when its
// row never came (a crash or kill in the middle of a large write). Every name that a row's
// data paths end in is kept, in whatever folder the row says it lies.
class DataSweep {
public:
    DataSweep();
    ~DataSweep(); // stop()
    DataSweep(const DataSweep&) = delete;
    DataSweep& operator=(const DataSweep&) = delete;

    // Sweeps once on a thread of its own, on a small share of one core, through a read-only
    // connection of its own. Main thread. Only regular files last changed before `before` are
    // candidates, so the files of copies made meanwhile are never touched.
    void start(const QString& databasePath, const QString& dataFolder, const QDateTime& before);
    // Ends a sweep under way where it stands (each file it removed is one no row names) and
    // joins its thread. Main thread.
    void stop();

    // The sweep itself, on the calling thread: answers the number of files removed. When the
    // rows cannot all be read, nothing is removed. It ends early once `stopping` is set.
    static int sweep(const QString& databasePath, const QString& dataFolder,
                     const QDateTime& before, const std::atomic<bool>* stopping = nullptr);

private:
    std::atomic<bool> stopping_{false};
    std::unique_ptr<QThread> thread_;
};
