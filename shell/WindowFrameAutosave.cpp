/*
 * Keeps a window's geometry in the user settings under a name. Setting a name restores the saved
 * geometry and attaches a child object, found again by its object name, whose event filter saves
 * the geometry on each move, resize and hide. Setting another name deletes the old child, and an
 * empty name leaves none.
 */
#include "shell/WindowFrameAutosave.h"

#include "core/MainQueue.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace {

QString settingsKey(const QString& name)
{
    return QStringLiteral("WindowFrames/") + name;
}

QSettings userDefaults()
{
    return QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"));
}

} // namespace

WindowFrameAutosave::WindowFrameAutosave(QWidget* window, const QString& name)
    : QObject(window), name_(name)
{
    setObjectName(QStringLiteral("WindowFrameAutosave"));
    window->installEventFilter(this);
}

void WindowFrameAutosave::setFrameAutosaveName(QWidget* window, const QString& name)
{
    QB_ASSERT_MAIN_THREAD();
    if (!window) {
        return;
    }
    // Only direct children are searched, so an autosave that belongs to a child widget is never
    // taken for this window's.
    auto* autosave = window->findChild<WindowFrameAutosave*>(QStringLiteral("WindowFrameAutosave"),
                                                             Qt::FindDirectChildrenOnly);
    // The same name again keeps the existing filter and does not restore the frame a second time.
    if (autosave && autosave->name_ == name) {
        return;
    }
    delete autosave;
    if (name.isEmpty()) {
        return;
    }
    // The restore comes before the filter is installed, so any move or resize it causes is not
    // saved back.
    setFrameUsingName(window, name);
    new WindowFrameAutosave(window, name);
}

QString WindowFrameAutosave::frameAutosaveName(const QWidget* window)
{
    const auto* autosave =
        window ? window->findChild<WindowFrameAutosave*>(QStringLiteral("WindowFrameAutosave"),
                                                         Qt::FindDirectChildrenOnly)
               : nullptr;
    return autosave ? autosave->name_ : QString();
}

void WindowFrameAutosave::saveFrameUsingName(const QWidget* window, const QString& name)
{
    if (window && !name.isEmpty()) {
        userDefaults().setValue(settingsKey(name), window->saveGeometry());
    }
}

bool WindowFrameAutosave::setFrameUsingName(QWidget* window, const QString& name)
{
    // A missing key reads as an empty array, so nothing is restored and false is returned.
    const QByteArray frame = userDefaults().value(settingsKey(name)).toByteArray();
    return !frame.isEmpty() && window->restoreGeometry(frame);
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide: {
        auto* window = static_cast<QWidget*>(watched);
        // A frame that was never on screen is no frame the user chose.
        if (window->isVisible() || event->type() == QEvent::Hide) {
            saveFrameUsingName(window, name_);
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
