#pragma once

#include <QWidget>

class QAbstractAnimation;
class ShapeLayer;

// The copy confirmation: an amber panel slides in from the right over its host, a purple
// circle and then a check mark draw themselves in its middle, the panel holds still for half a
// second, slides out to the right and removes itself; about 1.4 seconds in all.
class CopyAnimationView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContainerSize = 24;
    static constexpr int kSlideMs = 300;
    static constexpr int kCircleMs = 200;
    static constexpr int kCheckMs = 100;
    static constexpr int kHoldMs = 500;
    static QColor panelColor();
    static QColor strokeColor();

    // Makes a panel just beyond the host's right edge, as large as the host, puts it on top of
    // the host's children and plays the sequence. The panel owns itself until it is gone.
    static void startAnimationInView(QWidget* host);

    // The panel with its container centred (in the parent's coordinates).
    CopyAnimationView(const QRect& frame, QWidget* parent);

    // The 24 × 24 view in the middle of the panel that holds the circle and the check mark.
    QWidget* animationContainer() const { return animationContainer_; }
    ShapeLayer* circleLayer() const { return circleLayer_; }
    ShapeLayer* checkLayer() const { return checkLayer_; }

    // Slides the panel in over its host; the rest of the sequence follows from there.
    void startAnimation();
    void circleAnimation();
    void checkAnimation();
    // Moves the sequence on when a stroke animation ends; whether it ran to its end is not
    // looked at.
    void animationDidStop(QAbstractAnimation* animation, bool finished);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void slideOut();
    void animateStroke(ShapeLayer* layer, int durationMs, const char* name);

    QWidget* animationContainer_ = nullptr;
    ShapeLayer* circleLayer_ = nullptr;
    ShapeLayer* checkLayer_ = nullptr;
};
