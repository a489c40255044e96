#pragma once

#include <QString>

#include <cstdint>

struct xcb_connection_t;

// Watches another client's X window from a connection of the test's own: whether it has been
// unmapped or destroyed since the watch began (the window vanished from the screen).
class X11WindowWatch {
public:
    // `window` in xdotool's decimal form.
    explicit X11WindowWatch(const QString& window);
    ~X11WindowWatch();
    X11WindowWatch(const X11WindowWatch&) = delete;
    X11WindowWatch& operator=(const X11WindowWatch&) = delete;

    bool isValid() const { return window_ != 0; }
    // Whether an unmap or a destroy of the window has come by now (the server is asked for
    // everything sent so far first).
    bool vanished();

private:
    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
    bool vanished_ = false;
};
