#pragma once

#include <QString>

#include <optional>

// What the X server says about the active window: the root window's _NET_ACTIVE_WINDOW, and on
// that window _GTK_APPLICATION_ID and WM_CLASS.
struct ActiveWindow {
    QString gtkApplicationId;
    QString instanceName; // WM_CLASS, first part
    QString className;    // WM_CLASS, second part
};

class X11ActiveWindow {
public:
    // None when there is no X connection or no window is active.
    static std::optional<ActiveWindow> current();
    // The root window's _NET_ACTIVE_WINDOW: 0 when it names no window, none when the property is
    // not set (no window manager that keeps it) or there is no X connection.
    static std::optional<quint32> activeWindowId();
};
