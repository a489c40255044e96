#include "shell/WindowController.h"

#include "shell/WindowFrameAutosave.h"

WindowController::WindowController(QWidget* window) : QObject(window), window_(window) {}

void WindowController::windowDidLoad()
{
    WindowFrameAutosave::setFrameAutosaveName(window_,
                                              QString::fromLatin1(metaObject()->className()));
}
