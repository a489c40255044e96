/*
 * The controller is the window's QObject child, saves the window's frame under the controller's
 * class name, and brings the window forward on request.
 */
#include "shell/WindowController.h"

#include "shell/WindowFrameAutosave.h"

WindowController::WindowController(QWidget* window) : QObject(window), window_(window) {}

void WindowController::windowDidLoad()
{
    WindowFrameAutosave::setFrameAutosaveName(window_,
                                              QString::fromLatin1(metaObject()->className()));
}

void WindowController::showWindow()
{
    if (!window_) {
        return;
    }
    // A minimized window has to be restored, since a plain show leaves it minimized.
    if (window_->isMinimized()) {
        window_->showNormal();
    } else {
        window_->show();
    }
    window_->raise();
    window_->activateWindow();
}
