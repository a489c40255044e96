#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

// A view that draws through OpenGL (the web view) in a top-level window of its own, embedded as
// a native child window into a widget of another window. The first such view added to a window
// that composes in software makes Qt destroy and recreate that window's native window for
// OpenGL, so the whole window vanishes for a moment; hosted here, only this window composes
// through OpenGL, and the window around it stays mapped and keeps composing in software.
// Main thread.
class EmbeddedViewWindow final : public QObject {
public:
    // Takes `view`, which holds its OpenGL-drawn child already (so that the window is made for
    // OpenGL from the start), and embeds the window into `parent`, hidden.
    EmbeddedViewWindow(QWidget* view, QWidget* parent);
    // The window goes with the view; then the frame.
    ~EmbeddedViewWindow();
    EmbeddedViewWindow(const EmbeddedViewWindow&) = delete;
    EmbeddedViewWindow& operator=(const EmbeddedViewWindow&) = delete;

    // The child of `parent` that holds the window: shown, hidden and placed as any child.
    QWidget* frame() const { return frame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QWidget> window_;
    QPointer<QWidget> frame_;
};
