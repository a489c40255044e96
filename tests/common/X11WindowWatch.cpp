/*
 * Opens its own X connection, subscribes it to structure events of one window, and later drains
 * that connection's queue to latch whether the window was unmapped or destroyed. Any failure in
 * the constructor leaves window_ at 0, which isValid reports, and once vanished_ is true it stays
 * true.
 */
#include "tests/common/X11WindowWatch.h"

#include <xcb/xcb.h>

#include <cstdlib>

X11WindowWatch::X11WindowWatch(const QString& window)
    : connection_(xcb_connect(nullptr, nullptr)), window_(window.toUInt())
{
    // A string that is not an unsigned number parses to 0, so it is rejected like a failed
    // connection.
    if (xcb_connection_has_error(connection_) || window_ == 0) {
        window_ = 0;
        return;
    }
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        connection_,
        xcb_change_window_attributes_checked(connection_, window_, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        window_ = 0;
    }
}

X11WindowWatch::~X11WindowWatch()
{
    xcb_disconnect(connection_);
}

bool X11WindowWatch::vanished()
{
    // A round trip: every event the server has generated for us so far is queued after it.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // Masking with 0x7f drops the bit set on events delivered through SendEvent, so those
        // match too.
        switch (event->response_type & 0x7f) {
        case XCB_UNMAP_NOTIFY:
            vanished_ =
                vanished_ || reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window_;
            break;
        case XCB_DESTROY_NOTIFY:
            vanished_ = vanished_ ||
                        reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window_;
            break;
        default:
            break;
        }
        std::free(event);
    }
    return vanished_;
}
