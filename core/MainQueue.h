#pragma once

#include <functional>

// The main thread's event loop seen as a queue.
namespace MainQueue {

// Runs `work` on the main thread after the current main-thread work, from any thread.
void async(std::function<void()> work);

// True on the thread that runs the application object's event loop.
bool isMainThread();

} // namespace MainQueue

// Thread expectations at API edges.
#define QB_ASSERT_MAIN_THREAD() Q_ASSERT(MainQueue::isMainThread())
#define QB_ASSERT_NOT_MAIN_THREAD() Q_ASSERT(!MainQueue::isMainThread())
