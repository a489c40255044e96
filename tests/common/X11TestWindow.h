#pragma once

#include <QString>

#include <cstdint>

struct xcb_connection_t;

// A window of "another application" on the test's X display: it carries a WM_CLASS (and, when
// given, a _GTK_APPLICATION_ID), and can be made the active window by setting the root window's
// _NET_ACTIVE_WINDOW, as a window manager would (Xvfb runs none).
class X11TestWindow {
public:
    X11TestWindow(const QString& instanceName, const QString& className,
                  const QString& gtkApplicationId = {});
    ~X11TestWindow(); // destroys the window and clears _NET_ACTIVE_WINDOW
    X11TestWindow(const X11TestWindow&) = delete;
    X11TestWindow& operator=(const X11TestWindow&) = delete;

    bool isValid() const { return window_ != 0; }
    // The window's id, in xdotool's decimal form.
    QString id() const { return QString::number(window_); }
    void activate();
    // No window active.
    void deactivateAll();

private:
    void setActive(uint32_t window);

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t window_ = 0;
};
