/*
 * Keeps one shared instance of each platform service. get() makes an instance on the first
 * request, and the set functions can replace it; all five slots are guarded by one mutex. Callers
 * get shared_ptrs, so their copies outlive a replacement or endAll(). Off X11, hot keys fall back
 * to NoHotKeys while the workspace stays the Linux one. endAll() empties the slots in a fixed
 * order, hot keys first and pasteboard last.
 */
#include "platform/Platform.h"

#include "core/Log.h"
#include "platform/linux/DBusNotifier.h"
#include "platform/linux/LinuxPasteboard.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/LogAlertPresenter.h"
#include "platform/linux/NoHotKeys.h"
#include "platform/linux/X11HotKeys.h"

#include <QGuiApplication>

#include <mutex>
#include <utility>

namespace {

struct Instances {
    std::mutex mutex;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<SystemNotifier> notifier;
    std::shared_ptr<AlertPresenter> alerts;
    std::shared_ptr<GlobalHotKeys> hotKeys;
};

Instances& instances()
{
    // A function-local static, made on first use, so the slots exist whenever any accessor runs.
    static Instances shared;
    return shared;
}

bool onX11()
{
    // xcb is the name of Qt's X11 platform plugin.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

template <typename T, typename Make> std::shared_ptr<T> get(std::shared_ptr<T>& slot, Make make)
{
    std::lock_guard lock(instances().mutex);
    if (!slot) {
        // make() runs under the lock, so a factory that asks for another service through get()
        // would lock this non-recursive mutex again.
        slot = make();
    }
    return slot;
}

template <typename T> void put(std::shared_ptr<T>& slot, std::shared_ptr<T> value)
{
    std::lock_guard lock(instances().mutex);
    slot = std::move(value);
}

template <typename T> std::shared_ptr<T> take(std::shared_ptr<T>& slot)
{
    std::lock_guard lock(instances().mutex);
    // Leaves the slot empty, so a later request builds a fresh instance.
    return std::exchange(slot, {});
}

} // namespace

namespace Platform {

std::shared_ptr<Pasteboard> pasteboard()
{
    return get(instances().pasteboard,
               [] { return std::shared_ptr<Pasteboard>(std::make_shared<LinuxPasteboard>()); });
}

std::shared_ptr<Workspace> workspace()
{
    return get(instances().workspace, [] {
        if (!onX11()) {
            qCInfo(lcPlatform) << "not on X11: the active application is not known";
        }
        return std::shared_ptr<Workspace>(std::make_shared<LinuxWorkspace>());
    });
}

std::shared_ptr<SystemNotifier> notifier()
{
    return get(instances().notifier,
               [] { return std::shared_ptr<SystemNotifier>(std::make_shared<DBusNotifier>()); });
}

std::shared_ptr<AlertPresenter> alerts()
{
    return get(instances().alerts, [] {
        return std::shared_ptr<AlertPresenter>(std::make_shared<LogAlertPresenter>());
    });
}

std::shared_ptr<GlobalHotKeys> hotKeys()
{
    return get(instances().hotKeys, []() -> std::shared_ptr<GlobalHotKeys> {
        if (!onX11()) {
            qCInfo(lcPlatform) << "not on X11: no global shortcuts";
            return std::make_shared<NoHotKeys>();
        }
        return std::make_shared<X11HotKeys>();
    });
}

void setPasteboard(std::shared_ptr<Pasteboard> pasteboard)
{
    // Later requests get the new instance, and holders of the old one keep it. An empty pointer
    // makes the next request build the default.
    put(instances().pasteboard, std::move(pasteboard));
}

void setWorkspace(std::shared_ptr<Workspace> workspace)
{
    put(instances().workspace, std::move(workspace));
}

void setNotifier(std::shared_ptr<SystemNotifier> notifier)
{
    put(instances().notifier, std::move(notifier));
}

void setAlerts(std::shared_ptr<AlertPresenter> alerts)
{
    put(instances().alerts, std::move(alerts));
}

void setHotKeys(std::shared_ptr<GlobalHotKeys> hotKeys)
{
    put(instances().hotKeys, std::move(hotKeys));
}

void endAll()
{
    // Each goes outside the lock: its end may ask for another.
    take(instances().hotKeys).reset();
    // reset() drops only the registry's reference; an instance still held elsewhere ends when its
    // last holder lets go.
    take(instances().alerts).reset();
    take(instances().notifier).reset();
    take(instances().workspace).reset();
    take(instances().pasteboard).reset();
}

} // namespace Platform
