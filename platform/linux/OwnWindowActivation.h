#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWindow;

// Whether the application is the active one: one of its own top-level windows is the window the
// window manager names in _NET_ACTIVE_WINDOW. The tray icon, menus and other popups never count:
// a tray menu does not activate an application. Without _NET_ACTIVE_WINDOW (no window manager
// that keeps it), Qt's focus window stands in. Qt's application state alone is no answer: a tray
// menu makes it active, and nothing makes it inactive again.
//
// An instance follows the answer: it hears the root window's _NET_ACTIVE_WINDOW change on Qt's
// X connection and Qt's focus window change, and says when the answer changed. Main thread only.
class OwnWindowActivation final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit OwnWindowActivation(QObject* parent = nullptr);
    ~OwnWindowActivation() override;

    // The answer now, asked of the X server.
    static bool isActive();
    // Whether `window` is one of ours that can be the active one.
    static bool isOwnTopLevel(const QWindow* window);

    bool active() const { return active_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void activeChanged(bool active);

private:
    void scheduleCheck();
    void check();

    bool active_ = false;
    bool checkScheduled_ = false;
    quint32 activeWindowAtom_ = 0;
    quint32 root_ = 0;
};
