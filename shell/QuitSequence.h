#pragma once

class AppDelegate;
class DataSweep;

// The application's quit, in one order, each step ended (its threads joined) before the next:
// watching stops and the copies on their way are stored, the clock stops, the keep-records pass runs in its quitting form (its files removed), the
// settings file is written, "app.terminate" goes out behind every message before it, the
// store's queues drain and its threads are joined (data-file remover, checkpointer, channel
// reader and writer), the sweep ends, the icon loaders are joined. Runs once, when the
// application is about to quit; the windows, controllers and process-wide objects are destroyed
// afterwards, by their owners, while the application object still exists. Main thread.
class QuitSequence final {
public:
    QuitSequence(AppDelegate& delegate, DataSweep& sweep);

    void run();

private:
    AppDelegate& delegate_;
    DataSweep& sweep_;
    bool ran_ = false;
};
