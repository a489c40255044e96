/*
 * Registers global shortcuts by grabbing keys on the first screen's root window, and turns
 * matching key events from Qt's native event stream into queued callbacks. The constructor finds
 * the modifier bits that Num Lock and Scroll Lock sit on. bind grabs every keycode of the key's
 * keysym under the requested modifiers combined with each subset of the lock bits; it checks every
 * grab and undoes all of them when any fails. The filter strips lock bits from an event's state
 * before comparing it with each Grab, and unbind and the destructor ungrab the same set of
 * combinations.
 */
#include "platform/linux/X11HotKeys.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "platform/linux/X11Connection.h"

#include <QCoreApplication>
#include <QKeySequence>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb replies are malloc'd, so they are released with free.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr xcb_keysym_t kScrollLock = 0xff14;
// X error code returned when another client already holds the same grab.
constexpr quint8 kBadAccess = 10;

struct KeySymbols {
    explicit KeySymbols(xcb_connection_t* connection) : symbols(xcb_key_symbols_alloc(connection))
    {
    }
    ~KeySymbols()
    {
        if (symbols) {
            xcb_key_symbols_free(symbols);
        }
    }
    KeySymbols(const KeySymbols&) = delete;
    KeySymbols& operator=(const KeySymbols&) = delete;

    // Collects every keycode that produces the keysym, without duplicates. The list xcb returns
    // ends at XCB_NO_SYMBOL (0), so the result never holds 0.
    QList<quint8> keycodes(xcb_keysym_t keysym) const
    {
        QList<quint8> codes;
        if (!symbols) {
            return codes;
        }
        XcbReply<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols, keysym), &std::free);
        for (const xcb_keycode_t* code = list.get(); code && *code != XCB_NO_SYMBOL; ++code) {
            if (!codes.contains(*code)) {
                codes.append(*code);
            }
        }
        return codes;
    }

    xcb_key_symbols_t* symbols;
};

// The modifier bit that holds one of `keycodes` in the server's modifier map; 0 for none.
quint16 modifierHolding(xcb_connection_t* connection, const QList<quint8>& keycodes)
{
    if (keycodes.isEmpty()) {
        return 0;
    }
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr),
        &std::free);
    if (!reply) {
        return 0;
    }
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // The map holds keycodes_per_modifier slots for each of the 8 modifiers, in bit order. A key
    // found in row 3 gives 1 << 3, the Mod1 bit. Empty slots hold 0, which the keycode list never
    // contains, so they never match.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (keycodes.contains(map[modifier * perModifier + i])) {
                return quint16(1u << modifier);
            }
        }
    }
    return 0;
}

QString describe(QKeyCombination combination)
{
    return QKeySequence(combination).toString(QKeySequence::PortableText);
}

} // namespace

X11HotKeys::X11HotKeys() : connection_(X11Connection::get())
{
    if (!connection_) {
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // With no screen there is no root window to grab on, and the object then acts as if there were
    // no X connection.
    if (!screens.rem) {
        connection_ = nullptr;
        return;
    }
    root_ = screens.data->root;
    const KeySymbols symbols(connection_);
    numLockMask_ = modifierHolding(connection_, symbols.keycodes(kNumLock));
    scrollLockMask_ = modifierHolding(connection_, symbols.keycodes(kScrollLock));
    // Grabbed presses arrive on the application's connection and are seen only through this
    // filter; without a QCoreApplication no filter is installed and no action ever runs.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

X11HotKeys::~X11HotKeys()
{
    // Without the application its X connection is gone, and the server has dropped our grabs.
    if (!QCoreApplication::instance() || X11Connection::get() != connection_) {
        return;
    }
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const Grab& grab : std::as_const(grabs_)) {
        ungrab(grab);
    }
    // Ungrab requests are unchecked, so the flush makes sure they are sent before the object is
    // gone.
    xcb_flush(connection_);
}

quint16 X11HotKeys::lockMasks() const
{
    // Caps Lock is always XCB_MOD_MASK_LOCK; the Num and Scroll Lock masks are 0 when no modifier
    // holds those keys.
    return quint16(XCB_MOD_MASK_LOCK | numLockMask_ | scrollLockMask_);
}

// Builds every subset of the three lock bits, with duplicates dropped. With Num Lock on Mod2 and
// no Scroll Lock mask, the 8 subsets collapse to 4 masks: 0, Lock, Mod2 and Lock|Mod2.
QList<quint16> X11HotKeys::lockMaskCombinations() const
{
    const quint16 locks[] = {quint16(XCB_MOD_MASK_LOCK), numLockMask_, scrollLockMask_};
    QList<quint16> combinations;
    for (int subset = 0; subset < 8; ++subset) {
        quint16 mask = 0;
        for (int i = 0; i < 3; ++i) {
            if (subset & (1 << i)) {
                mask |= locks[i];
            }
        }
        if (!combinations.contains(mask)) {
            combinations.append(mask);
        }
    }
    return combinations;
}

bool X11HotKeys::bind(const QString& id, QKeyCombination combination, std::function<void()> pressed)
{
    QB_ASSERT_MAIN_THREAD();
    // The old binding of this id is released first, so a failed bind leaves the id unbound rather
    // than on its previous combination.
    unbind(id);
    if (!connection_) {
        return false;
    }
    if (!isGlobalCombination(combination)) {
        // Grabbed on the root window it would reach no other application again.
        qCWarning(lcPlatform).noquote()
            << "hot key" << describe(combination) << "has no Ctrl, Alt or Super and is not grabbed";
        return false;
    }
    const quint32 keysym = keysymForKey(combination.key());
    Grab grab;
    grab.modifiers = modifierMask(combination.keyboardModifiers());
    grab.pressed = std::move(pressed);
    if (keysym) {
        // Several keycodes may produce the same keysym; all of them are grabbed so that any of
        // them triggers the action.
        grab.keycodes = KeySymbols(connection_).keycodes(keysym);
    }
    if (grab.keycodes.isEmpty()) {
        qCWarning(lcPlatform).noquote()
            << "hot key" << describe(combination) << "has no key on this keyboard";
        return false;
    }

    // All grab requests are queued before any is checked, so the replies are awaited after
    // everything is sent rather than after each request.
    QList<xcb_void_cookie_t> cookies;
    for (const quint8 keycode : std::as_const(grab.keycodes)) {
        for (const quint16 locks : lockMaskCombinations()) {
            // owner_events is 1 and both modes are async, so a held shortcut freezes neither the
            // keyboard nor the pointer.
            cookies.append(xcb_grab_key_checked(connection_, 1, root_,
                                                quint16(grab.modifiers | locks), keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool taken = false;
    bool failed = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        // BadAccess means another client holds this combination; any other error counts as a plain
        // failure. Either one fails the whole bind.
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            (error->error_code == kBadAccess ? taken : failed) = true;
            std::free(error);
        }
    }
    if (taken || failed) {
        // Whatever part of it was had goes back, so no half-bound shortcut lingers.
        ungrab(grab);
        xcb_flush(connection_);
        if (taken) {
            qCWarning(lcPlatform).noquote()
                << "hot key" << describe(combination) << "is taken by another application";
        } else {
            qCWarning(lcPlatform).noquote()
                << "hot key" << describe(combination) << "could not be grabbed";
        }
        return false;
    }
    qCDebug(lcPlatform).noquote() << "hot key" << describe(combination) << "grabbed";
    // Stored only after every grab succeeded, so grabs_ holds only fully grabbed combinations.
    grabs_.insert(id, std::move(grab));
    return true;
}

void X11HotKeys::unbind(const QString& id)
{
    QB_ASSERT_MAIN_THREAD();
    const auto found = grabs_.constFind(id);
    if (found == grabs_.constEnd()) {
        return;
    }
    ungrab(*found);
    grabs_.erase(found);
    // Ungrab requests are unchecked; the flush sends them now.
    xcb_flush(connection_);
}

void X11HotKeys::ungrab(const Grab& grab)
{
    for (const quint8 keycode : grab.keycodes) {
        for (const quint16 locks : lockMaskCombinations()) {
            // Repeats exactly the combinations bind grabbed, because the lock masks are fixed at
            // construction.
            xcb_ungrab_key(connection_, keycode, root_, quint16(grab.modifiers | locks));
        }
    }
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // Qt passes xcb events under this type name; with no grabs, no event can be one of ours.
    if (eventType != "xcb_generic_event_t" || grabs_.isEmpty()) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks events sent by another client with SendEvent; masking it lets those
    // events match too.
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // Only key events delivered to the root window come from the root grabs.
    if (key->event != root_) {
        return false;
    }
    // Lock bits are removed so that any lock state matches, and bits above 0xff (pointer buttons)
    // are dropped. With Num Lock on Mod2, Ctrl+Alt arrives as 0x1c; removing 0x10 leaves 0x0c,
    // which equals a grab of Control|Mod1.
    const quint16 modifiers = quint16(key->state & ~lockMasks() & 0xff);
    for (const Grab& grab : std::as_const(grabs_)) {
        // A release is also returned as handled, so neither half of a grabbed key reaches other
        // handlers; only the press runs the action.
        if (grab.modifiers == modifiers && grab.keycodes.contains(key->detail)) {
            if (type == XCB_KEY_PRESS) {
                // After the event's own handling: the action may open windows.
                MainQueue::async(grab.pressed);
            }
            return true;
        }
    }
    return false;
}

quint16 X11HotKeys::modifierMask(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

// Checks the table first, then the F-key range, then the Latin-1 range; any other key gives 0,
// which bind reports as having no key. For example, F3 gives 0xffbe + 2 = 0xffc0.
quint32 X11HotKeys::keysymForKey(Qt::Key key)
{
    struct Entry {
        Qt::Key key;
        quint32 keysym;
    };
    static constexpr Entry special[] = {
        {Qt::Key_Escape, 0xff1b},    {Qt::Key_Tab, 0xff09},    {Qt::Key_Backtab, 0xfe20},
        {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d},
        {Qt::Key_Insert, 0xff63},    {Qt::Key_Delete, 0xffff}, {Qt::Key_Pause, 0xff13},
        {Qt::Key_Print, 0xff61},     {Qt::Key_SysReq, 0xff15}, {Qt::Key_Home, 0xff50},
        {Qt::Key_End, 0xff57},       {Qt::Key_Left, 0xff51},   {Qt::Key_Up, 0xff52},
        {Qt::Key_Right, 0xff53},     {Qt::Key_Down, 0xff54},   {Qt::Key_PageUp, 0xff55},
        {Qt::Key_PageDown, 0xff56},  {Qt::Key_Menu, 0xff67},   {Qt::Key_Space, 0x0020},
    };
    for (const Entry& entry : special) {
        if (entry.key == key) {
            return entry.keysym;
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return 0xffbe + quint32(key - Qt::Key_F1);
    }
    // Latin-1 keys have the keysym of their character, letters in their lower case.
    if (key > Qt::Key_Space && key <= 0xff) {
        const char32_t character = char32_t(key);
        // Upper-case A–Z, and 0xc0–0xde except 0xd7, move up by 0x20 to their lower case: 'A'
        // (0x41) gives 0x61.
        if ((character >= U'A' && character <= U'Z') ||
            (character >= 0xc0 && character <= 0xde && character != 0xd7)) {
            return character + 0x20;
        }
        return character;
    }
    return 0;
}
