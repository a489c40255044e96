/*
 * Drives the inherited highlight from pointer tracking. A TrackingArea over the button's bounds
 * calls mouseEntered and mouseExited, which turn the highlight on and off. The area is rebuilt
 * over the new bounds on every resize and on awakeFromNib.
 */
#include "views/HighlightButton.h"

#include <QResizeEvent>

HighlightButton::HighlightButton(QWidget* parent) : ImageButton(parent) {}

HighlightButton::~HighlightButton() = default;

void HighlightButton::awakeFromNib()
{
    updateTracking();
    adoptTemplateImages(true);
}

void HighlightButton::updateTracking()
{
    const bool wasInside = trackingArea_ && trackingArea_->isInside();
    trackingArea_.reset();
    trackingArea_ = std::make_unique<TrackingArea>(
        this, rect(), TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveInKeyWindow,
        [this] { mouseEntered(); }, [this] { mouseExited(); });
    // If the pointer was inside the old area but the new bounds leave it outside, the exit is sent
    // here so the highlight does not stay on.
    if (wasInside && !trackingArea_->isInside()) {
        mouseExited();
    }
}

void HighlightButton::resizeEvent(QResizeEvent* event)
{
    ImageButton::resizeEvent(event);
    updateTracking();
}

void HighlightButton::mouseEntered()
{
    setHighlighted(true);
}

void HighlightButton::mouseExited()
{
    setHighlighted(false);
}

void HighlightButton_NoTemplate::awakeFromNib()
{
    HighlightButton::awakeFromNib();
    // Runs after the base's awakeFromNib, so it switches back off the template images that call
    // turned on.
    adoptTemplateImages(false);
}
