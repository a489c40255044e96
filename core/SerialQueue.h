#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Runs submitted work one item at a time, in submission order, never two at once.
// `async` work runs on the queue's worker thread; work of its that throws is logged and dropped.
// `sync` waits for its work and rethrows what it threw; when nothing is queued or running, it
// runs the work on the calling thread (no hop to the worker and back), still alone on the queue:
// work that must never run on the main thread is handed over with `async`.
// Work submitted by `sync` from work of the queue runs at once, so nested calls cannot deadlock.
class SerialQueue {
public:
    // `name` is the worker thread's name as the system shows it (at most 15 bytes).
    explicit SerialQueue(const char* name);
    ~SerialQueue(); // finish()
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    void sync(const std::function<void()>& work);
    // True while the calling thread runs work of this queue.
    bool isCurrent() const;
    // True on the queue's own worker thread.
    bool isWorkerThread() const;
    // Runs the work already submitted, then joins the worker. Work submitted afterwards runs on
    // the thread that submits it, still one item at a time. Not from work of the queue.
    void finish();

private:
    void run();
    // Runs `work` on the calling thread as the queue's one running item.
    void runHere(const std::function<void()>& work);

    const std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool busy_ = false; // an item runs, on the worker or on a caller of `sync`
    bool stopping_ = false;
    bool joined_ = false; // under mutex_: no worker any more
    std::thread thread_;
};
