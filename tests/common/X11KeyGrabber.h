#pragma once

#include <cstdint>

struct xcb_connection_t;
struct _XCBKeySymbols;

// Another application on the test's X display that tries to grab keys on the root window, to
// see who holds a combination.
class X11KeyGrabber {
public:
    X11KeyGrabber();
    ~X11KeyGrabber(); // its grabs go with its connection
    X11KeyGrabber(const X11KeyGrabber&) = delete;
    X11KeyGrabber& operator=(const X11KeyGrabber&) = delete;

    // Grabs the key of `keysym` with exactly these X modifiers; answers whether the server
    // granted it (false when another client holds it).
    bool grab(uint32_t keysym, uint16_t modifiers);

private:
    xcb_connection_t* connection_;
    uint32_t root_ = 0;
    _XCBKeySymbols* symbols_ = nullptr;
};
