#pragma once

#include "platform/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>

struct xcb_connection_t;

// Hot keys grabbed on the X root window with XGrabKey. Every combination is grabbed once for
// each state of the lock keys (Caps Lock, Num Lock, Scroll Lock), so a lit lock key does not
// take the shortcut away. Presses arrive through the application's own X connection.
class X11HotKeys final : public GlobalHotKeys, public QAbstractNativeEventFilter {
public:
    X11HotKeys();
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    bool bind(const QString& id, QKeyCombination combination,
              std::function<void()> pressed) override;
    void unbind(const QString& id) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The X keysym for a Qt key; 0 when there is none.
    static quint32 keysymForKey(Qt::Key key);
    // The X modifier mask for Qt's modifiers (Shift, Control, Alt = Mod1, Meta = Mod4).
    static quint16 modifierMask(Qt::KeyboardModifiers modifiers);

private:
    struct Grab {
        QList<quint8> keycodes;
        quint16 modifiers = 0;
        std::function<void()> pressed;
    };

    QList<quint16> lockMaskCombinations() const;
    quint16 lockMasks() const;
    void ungrab(const Grab& grab);

    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    quint16 numLockMask_ = 0;
    quint16 scrollLockMask_ = 0;
    QHash<QString, Grab> grabs_;
};
