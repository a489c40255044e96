#pragma once

#include "views/ImageButton.h"
#include "views/NibAwake.h"
#include "views/TrackingArea.h"

#include <memory>

// A button that lights up while the pointer is over it, in the active window only. Once woken
// from its interface file, every image it is given becomes a template image.
class HighlightButton : public ImageButton, public NibAwakable {
    Q_OBJECT
public:
    explicit HighlightButton(QWidget* parent = nullptr);
    ~HighlightButton() override;

    void awakeFromNib() override;

    // The button's one tracking area, or none before the first update.
    TrackingArea* trackingArea() const { return trackingArea_.get(); }
    // Replaces the tracking area by one over the current bounds.
    void updateTracking();

protected:
    void resizeEvent(QResizeEvent* event) override;
    virtual void mouseEntered();
    virtual void mouseExited();

private:
    std::unique_ptr<TrackingArea> trackingArea_;
};

// A HighlightButton that keeps its images as they are.
class HighlightButton_NoTemplate : public HighlightButton {
    Q_OBJECT
public:
    using HighlightButton::HighlightButton;
    void awakeFromNib() override;
};
