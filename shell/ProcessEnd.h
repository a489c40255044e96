#pragma once

// Ends the process-wide objects in one order when it goes: it is made right after the
// application object, so it goes right before it, after the windows and their controllers.
// The preferences window, the watcher (and the observers it keeps), the icon loader, the store,
// the settings manager, the clock and the platform's implementations are destroyed; work handed to
// the main queue that never ran is dropped, deferred deletes run, all while the application object
// exists.
class ProcessEnd final {
public:
    ProcessEnd() = default;
    ~ProcessEnd();
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;
};
