/*
 * Holds its own xcb connection, separate from the application's, and asks the server for passive
 * key grabs on the root window. A grab that conflicts with one held by another client is refused,
 * and grab reports that.
 */
#include "tests/common/X11KeyGrabber.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

X11KeyGrabber::X11KeyGrabber() : connection_(xcb_connect(nullptr, nullptr))
{
    if (xcb_connection_has_error(connection_)) {
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
}

X11KeyGrabber::~X11KeyGrabber()
{
    if (symbols_) {
        xcb_key_symbols_free(symbols_);
    }
    xcb_disconnect(connection_);
}

bool X11KeyGrabber::grab(uint32_t keysym, uint16_t modifiers)
{
    // A failed connection leaves symbols_ null, so every grab answers false.
    if (!symbols_) {
        return false;
    }
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols_, keysym), &std::free);
    if (!codes || *codes == XCB_NO_SYMBOL) {
        return false;
    }
    // The checked request returns the server's refusal as an error. owner_events is 1.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, *codes,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool granted = !error;
    std::free(error);
    return granted;
}
