/*
 * Forces the Qt::Window flag so the widget is always top-level, then attaches a WindowDragger.
 */
#include "views/MyWindow.h"

#include "views/WindowDragger.h"

MyWindow::MyWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags | Qt::Window)
{
    if (isMovableByWindowBackground()) {
        new WindowDragger(this);
    }
}
