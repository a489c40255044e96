#pragma once

#include <QWidget>

// The settings panel's root view: a click on its background stops here, so it reaches none of
// the views beneath the panel.
class ExtSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit ExtSettingsView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
