#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAbstractScrollArea;
class QPropertyAnimation;
class QScrollBar;

// The vertical scroller of an overlay scroll view: only its knob, drawn over the content. Every
// scroll brings the knob to full opacity and, 1.5 s after the last one, fades it to 0.5 over
// 0.3 s; the pointer leaving the scroller starts that fade at once, the pointer entering brings
// the knob back to full opacity over 0.1 s.
class OverlayScroller final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal knobOpacity READ knobOpacity WRITE setKnobOpacity)
public:
    static constexpr int kWidth = 11;
    static constexpr int kFadeDelayMs = 1500;
    static constexpr int kFadeOutMs = 300;
    static constexpr int kFadeInMs = 100;
    static constexpr qreal kRestingOpacity = 0.5;

    // Replaces the area's own vertical scroll bar (which keeps the range and value) by an
    // overlay scroller, a child of the area that it keeps over the viewport's right edge.
    static OverlayScroller* install(QAbstractScrollArea* area);

    qreal knobOpacity() const { return knobOpacity_; }
    void setKnobOpacity(qreal opacity);
    // The knob in the scroller's coordinates; empty when there is nothing to scroll.
    QRect knobRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    explicit OverlayScroller(QAbstractScrollArea* area);
    void place();
    void scrolled();
    void fadeTo(qreal opacity, int durationMs);

    QPointer<QAbstractScrollArea> area_;
    QScrollBar* source_ = nullptr;
    qreal knobOpacity_ = kRestingOpacity;
    QTimer fadeDelay_;
    QPropertyAnimation* fade_ = nullptr;
    int dragOffset_ = -1; // pointer's distance from the knob's top while dragging
};
