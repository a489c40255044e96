/*
 * Decides whether a key combination may be grabbed for the whole desktop.
 */
#include "platform/GlobalHotKeys.h"

bool GlobalHotKeys::isGlobalCombination(QKeyCombination combination)
{
    const Qt::Key key = combination.key();
    // A modifier or lock key pressed alone, or an unknown key, is nothing to grab.
    switch (key) {
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return false;
    default:
        break;
    }
    if (key == 0) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // For example, Ctrl+A passes here. Shift+F5 fails this test but passes below as a function
    // key, and Shift+A fails both.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return true;
    }
    const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F35;
    return functionKey && (modifiers & Qt::ShiftModifier);
}
