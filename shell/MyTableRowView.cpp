/*
 * A history list's row that owns its item controller; when the row is selected, it fills the
 * repainted area with the grid colour after the base row has painted, and child widgets then paint
 * above that fill.
 */
#include "shell/MyTableRowView.h"

#include "shell/CategoryItemViewController.h"
#include "views/Colors.h"

#include <QPaintEvent>
#include <QPainter>

MyTableRowView::MyTableRowView(QWidget* parent) : TableRowView(parent) {}

MyTableRowView::~MyTableRowView() = default;

void MyTableRowView::setContentVC(std::unique_ptr<CategoryItemViewController> contentVC)
{
    // Replacing the controller destroys the previous one.
    contentVC_ = std::move(contentVC);
}

void MyTableRowView::paintEvent(QPaintEvent* event)
{
    TableRowView::paintEvent(event);
    if (isSelected()) {
        QPainter painter(this);
        painter.fillRect(event->rect(), Colors::gridColor());
    }
}
