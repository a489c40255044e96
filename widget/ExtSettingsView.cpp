/*
 * Accepts every mouse press, release and double click on the panel's background, and
 * WA_NoMousePropagation keeps them from reaching parent widgets.
 */
#include "widget/ExtSettingsView.h"

#include <QMouseEvent>

ExtSettingsView::ExtSettingsView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

void ExtSettingsView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void ExtSettingsView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ExtSettingsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}
