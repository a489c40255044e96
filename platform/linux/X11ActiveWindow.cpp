#include "platform/linux/X11ActiveWindow.h"

#include "platform/linux/X11Connection.h"

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The value of a window property, none when it is not set. `gone` is set when the window no
// longer exists.
std::optional<QByteArray> property(xcb_connection_t* connection, xcb_window_t window,
                                   xcb_atom_t name, xcb_atom_t type, bool* gone = nullptr)
{
    if (name == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // Enough for any class name or application id; longer values are cut.
    constexpr uint32_t maxWords = 1024;
    // A window that is gone answers with an error, taken here so it is not reported elsewhere.
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, type, 0, maxWords), &error),
        &std::free);
    if (error && error->error_code == XCB_WINDOW && gone) {
        *gone = true;
    }
    std::free(error);
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return QByteArray(value, xcb_get_property_value_length(reply.get()));
}

// Asked at every poll: looked up once it exists (a window manager makes it).
xcb_atom_t activeWindowAtom()
{
    static std::atomic<xcb_atom_t> known{XCB_ATOM_NONE};
    if (known == XCB_ATOM_NONE) {
        known = X11Connection::atom("_NET_ACTIVE_WINDOW");
    }
    return known;
}

} // namespace

std::optional<quint32> X11ActiveWindow::activeWindowId()
{
    xcb_connection_t* connection = X11Connection::get();
    if (!connection) {
        return std::nullopt;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) {
        return std::nullopt;
    }
    const auto active = property(connection, screen->root, activeWindowAtom(), XCB_ATOM_WINDOW);
    xcb_window_t window = XCB_WINDOW_NONE;
    if (!active) {
        return std::nullopt;
    }
    if (active->size() >= qsizetype(sizeof(window))) {
        std::memcpy(&window, active->constData(), sizeof(window));
    }
    return window;
}

std::optional<ActiveWindow> X11ActiveWindow::current()
{
    const std::optional<quint32> window = activeWindowId();
    if (!window || *window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    xcb_connection_t* connection = X11Connection::get();

    ActiveWindow result;
    // A window manager may still name a window that was just destroyed: then none is active.
    bool gone = false;
    const auto wmClass = property(connection, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, &gone);
    if (gone) {
        return std::nullopt;
    }
    if (const auto id = property(connection, *window, X11Connection::atom("_GTK_APPLICATION_ID"),
                                 X11Connection::atom("UTF8_STRING"))) {
        result.gtkApplicationId = QString::fromUtf8(*id);
    }
    if (wmClass) {
        // "instance\0class\0", in Latin-1.
        const QList<QByteArray> parts = wmClass->split('\0');
        result.instanceName = QString::fromLatin1(parts.value(0));
        result.className = QString::fromLatin1(parts.value(1));
    }
    return result;
}
