#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread that runs submitted work one item at a time, in submission order.
// `sync` waits for its work and rethrows what it threw; `async` does not wait, and work of its
// that throws is logged and dropped. Work submitted from the queue's own thread by `sync` runs
// at once, so nested calls cannot deadlock.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue(); // finishes the work already submitted, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    void sync(const std::function<void()>& work);
    bool isCurrent() const;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;
};
