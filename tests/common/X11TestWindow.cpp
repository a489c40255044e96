/*
 * Puts a mapped 64x64 window on the display with a chosen WM_CLASS and, optionally,
 * _GTK_APPLICATION_ID, so the code under test sees a window from another application. Activation
 * does not go through a window manager. Instead, the code writes _NET_ACTIVE_WINDOW on the root
 * itself, naming this window or none. The destructor clears that property before it destroys the
 * window.
 */
#include "tests/common/X11TestWindow.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

} // namespace

X11TestWindow::X11TestWindow(const QString& instanceName, const QString& className,
                             const QString& gtkApplicationId)
{
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) {
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 64, 64, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // WM_CLASS holds the instance, then the class, each ending in NUL; for example, instance "a"
    // and class "B" give "a\0B\0".
    const QByteArray wmClass = instanceName.toLatin1() + '\0' + className.toLatin1() + '\0';
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(wmClass.size()), wmClass.constData());
    if (!gtkApplicationId.isEmpty()) {
        const QByteArray id = gtkApplicationId.toUtf8();
        xcb_change_property(
            connection_, XCB_PROP_MODE_REPLACE, window_, atom(connection_, "_GTK_APPLICATION_ID"),
            atom(connection_, "UTF8_STRING"), 8, uint32_t(id.size()), id.constData());
    }
    xcb_map_window(connection_, window_);
    // Round trip: the server has handled the creation, the properties and the map request before
    // the constructor returns.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

X11TestWindow::~X11TestWindow()
{
    if (window_) {
        // Clears _NET_ACTIVE_WINDOW first, so the root never names a destroyed window.
        setActive(XCB_WINDOW_NONE);
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

void X11TestWindow::activate()
{
    setActive(window_);
}

void X11TestWindow::deactivateAll()
{
    setActive(XCB_WINDOW_NONE);
}

void X11TestWindow::setActive(uint32_t window)
{
    // root_ stays 0 when the connection failed, which makes this return early.
    if (!connection_ || !root_) {
        return;
    }
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_,
                        atom(connection_, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &window);
    // Round trip: the property is set before the next copy can be seen.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}
