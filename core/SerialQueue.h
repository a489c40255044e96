#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs submitted work one item at a time, in submission order, never two at once.
// `async` work runs on the queue's worker thread; work of its that throws is logged and dropped.
// `sync` waits for its work and rethrows what it threw; when nothing is queued or running, it
// runs the work on the calling thread (no hop to the worker and back), still alone on the queue.
// Work submitted by `sync` from work of the queue runs at once, so nested calls cannot deadlock.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue(); // finishes the work already submitted, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    void sync(const std::function<void()>& work);
    // True while the calling thread runs work of this queue.
    bool isCurrent() const;

private:
    void run();
    // Runs `work` on the calling thread as the queue's one running item.
    void runHere(const std::function<void()>& work);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool busy_ = false; // an item runs, on the worker or on a caller of `sync`
    bool stopping_ = false;
    std::thread thread_;
};
