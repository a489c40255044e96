#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate spinner: twelve spokes that turn while it animates. It stays where it is
// when stopped; its owner hides it.
class ProgressIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressIndicator(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};
