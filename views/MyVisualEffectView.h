#pragma once

#include "views/WindowDragger.h"

#include <QWidget>

// A backdrop panel in the window's material; a drag that starts on it moves its window.
class MyVisualEffectView : public QWidget {
    Q_OBJECT
public:
    explicit MyVisualEffectView(QWidget* parent = nullptr);

    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WindowDragger dragger_;
};
