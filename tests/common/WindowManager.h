#pragma once

#include <QProcess>
#include <QString>

// A real window manager (openbox) on the test's X display: it frames, focuses and activates
// windows as a desktop does, and names the active one in _NET_ACTIVE_WINDOW.
class WindowManager {
public:
    WindowManager() = default;
    ~WindowManager(); // ends it
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    static bool isInstalled();
    // Starts it and waits until it manages the display.
    bool start();

    // The window named in _NET_ACTIVE_WINDOW, in xdotool's decimal form; empty for none.
    static QString activeWindow();
    // Waits until `window` is the active one.
    static bool waitForActive(const QString& window, int timeoutMs = 5000);
    // The visible windows (id, class, name) and the active one, for the message of a failed wait.
    static QString describe();

private:
    QProcess process_;
};
