/*
 * Fills the panel with the palette's window colour at 0.92 alpha, and gives it a WindowDragger
 * because mouseDownCanMoveWindow returns true.
 */
#include "views/MyVisualEffectView.h"

#include "views/WindowDragger.h"

#include <QPainter>

MyVisualEffectView::MyVisualEffectView(QWidget* parent) : QWidget(parent)
{
    if (mouseDownCanMoveWindow()) {
        new WindowDragger(this);
    }
}

void MyVisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.92F);
    painter.fillRect(rect(), material);
}
