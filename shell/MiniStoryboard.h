#pragma once

#include <memory>

class MiniViewController;
class MiniWindowController;
class QWidget;

// The interface "mini", loaded: the mini window, its window controller and its content
// controller, kept together for as long as the owner keeps this object.
class MiniStoryboard final {
public:
    MiniStoryboard();
    // The content goes first (it saves the window's frame), the window after it.
    ~MiniStoryboard();
    MiniStoryboard(const MiniStoryboard&) = delete;
    MiniStoryboard& operator=(const MiniStoryboard&) = delete;

    QWidget* window() const { return window_.get(); }
    MiniWindowController* windowController() const { return windowController_; }
    MiniViewController* contentViewController() const { return content_.get(); }

private:
    std::unique_ptr<QWidget> window_;
    MiniWindowController* windowController_; // the window's
    std::unique_ptr<MiniViewController> content_;
};
