#pragma once

#include <QWidget>

// A backdrop panel in the window's material; a drag that starts on it moves its window.
class MyVisualEffectView : public QWidget {
    Q_OBJECT
public:
    explicit MyVisualEffectView(QWidget* parent = nullptr);

    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
