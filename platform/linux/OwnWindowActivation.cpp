/*
 * Tracks whether one of the application's own top-level windows is the active one. The constructor
 * records the first answer, then listens to Qt's focus window changes and, on X11, to
 * PropertyNotify events for _NET_ACTIVE_WINDOW on the root window through a native event filter.
 * Both paths only schedule a queued check. The check recomputes isActive() and emits activeChanged
 * only when the answer differs from the stored one. isActive() prefers the X server's active
 * window and falls back to Qt's focus window.
 */
#include "platform/linux/OwnWindowActivation.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/X11Connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>

namespace {

bool onX11()
{
    // The platform name is checked only once a GUI application exists.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

// The window itself, or for a popup (a window's own menu) the window it belongs to.
const QWindow* ownerOf(const QWindow* window)
{
    // Climbs the transient parents until it finds an own top-level window; a popup without one
    // gives null.
    while (window && !OwnWindowActivation::isOwnTopLevel(window)) {
        window = window->transientParent();
    }
    return window;
}

} // namespace

OwnWindowActivation::OwnWindowActivation(QObject* parent) : QObject(parent)
{
    QB_ASSERT_MAIN_THREAD();
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application nothing is connected or filtered, and active_ stays false.
    if (!gui) {
        return;
    }
    active_ = isActive();
    if (active_) {
        qCDebug(lcPlatform) << "one of our windows is active";
    }
    connect(gui, &QGuiApplication::focusWindowChanged, this, &OwnWindowActivation::scheduleCheck);
    if (onX11()) {
        // Qt watches the root window's properties on its connection; its events come by here.
        if (xcb_connection_t* connection = X11Connection::get()) {
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            activeWindowAtom_ = X11Connection::atom("_NET_ACTIVE_WINDOW", true);
            // The filter is installed only when there is a connection; nativeEventFilter also
            // ignores everything while the atom is 0.
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
}

OwnWindowActivation::~OwnWindowActivation()
{
    // The application may already be gone when this object is destroyed.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool OwnWindowActivation::isOwnTopLevel(const QWindow* window)
{
    // A window without a platform handle has no native id to compare, so it never counts.
    if (!window || !window->handle()) {
        return false;
    }
    switch (window->type()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        // The tray's icon is a window of ours too, embedded in the tray, never a window of the
        // desktop's.
        return !window->flags().testFlag(Qt::BypassWindowManagerHint);
    default:
        return false; // popups, menus, tool tips
    }
}

bool OwnWindowActivation::isActive()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    if (onX11()) {
        if (const std::optional<quint32> active = X11ActiveWindow::activeWindowId()) {
            // A property that names no window means nothing is active; Qt's focus window is not
            // asked then.
            if (*active == 0) {
                return false;
            }
            const QWindowList windows = QGuiApplication::topLevelWindows();
            return std::any_of(windows.begin(), windows.end(), [&](const QWindow* window) {
                return isOwnTopLevel(window) && window->winId() == WId(*active);
            });
        }
    }
    // The fallback is used off X11 and whenever _NET_ACTIVE_WINDOW is not set.
    return ownerOf(QGuiApplication::focusWindow()) != nullptr;
}

bool OwnWindowActivation::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || activeWindowAtom_ == 0) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask clears the sent-event bit, so notifications sent by other clients are handled too.
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == root_ && notify->atom == activeWindowAtom_) {
            scheduleCheck();
        }
    }
    // Returning false lets Qt process the event as usual.
    return false;
}

void OwnWindowActivation::scheduleCheck()
{
    // Several changes in one turn of the event loop are one check, made once Qt has seen them.
    if (checkScheduled_) {
        return;
    }
    checkScheduled_ = true;
    // Queued, so the check runs only after Qt has processed the focus or property change.
    QMetaObject::invokeMethod(this, &OwnWindowActivation::check, Qt::QueuedConnection);
}

void OwnWindowActivation::check()
{
    // Cleared first, so a change seen while checking schedules another check.
    checkScheduled_ = false;
    const bool active = isActive();
    // Only a change of the answer is signalled.
    if (active == active_) {
        return;
    }
    active_ = active;
    qCDebug(lcPlatform) << (active ? "one of our windows is active"
                                   : "none of our windows is active");
    emit activeChanged(active);
}
