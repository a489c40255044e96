/*
 * Hands out one X connection for the platform layer: the running QGuiApplication's xcb connection
 * when it has one, or else a single connection of its own, opened on first use. That connection
 * lives in a function-local static, which disconnects it at program exit. Atom lookups go through
 * the same connection and answer 0 when there is none.
 */
#include "platform/linux/X11Connection.h"

#include "core/Log.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Owns the fallback connection so that static destruction closes it; it stays null when no display
// could be opened.
struct OwnConnection {
    xcb_connection_t* connection = nullptr;
    ~OwnConnection()
    {
        if (connection) {
            xcb_disconnect(connection);
        }
    }
};

} // namespace

xcb_connection_t* X11Connection::get()
{
    if (const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>()) {
            return x11->connection();
        }
    }
    static OwnConnection own;
    static std::once_flag once;
    // A failed attempt is final: call_once has run, so later calls return null without retrying,
    // even if DISPLAY is set afterwards.
    std::call_once(once, [] {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            return;
        }
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            qCInfo(lcPlatform) << "no X display to connect to";
            xcb_disconnect(connection);
            return;
        }
        own.connection = connection;
    });
    return own.connection;
}

quint32 X11Connection::atom(const char* name, bool create)
{
    xcb_connection_t* connection = get();
    if (!connection) {
        return 0;
    }
    // only_if_exists is the inverse of create: with 1 the server answers XCB_ATOM_NONE (0) for an
    // unknown name instead of making it.
    const auto cookie =
        xcb_intern_atom(connection, create ? 0 : 1, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : 0;
}
