#pragma once

#include <QWidget>

// A top-level window that can be dragged by any part of its background (wherever a press is
// not taken by a control).
class MyWindow : public QWidget {
    Q_OBJECT
public:
    explicit MyWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    bool isMovableByWindowBackground() const { return true; }
};
