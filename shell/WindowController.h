#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Controls one window, which it belongs to. Once the window is built, `windowDidLoad` gives it
// the frame autosave name of the controller's class, so it comes back where the user left it.
class WindowController : public QObject {
    Q_OBJECT
public:
    explicit WindowController(QWidget* window);

    QWidget* window() const { return window_; }
    virtual void windowDidLoad();
    // The window comes to the front and takes the keyboard, the application with it.
    void showWindow();

private:
    QPointer<QWidget> window_;
};

// The main window's controller: frames under "MainWindowController".
class MainWindowController final : public WindowController {
    Q_OBJECT
public:
    using WindowController::WindowController;
};

// The mini window's controller: frames under "MiniWindowController".
class MiniWindowController final : public WindowController {
    Q_OBJECT
public:
    using WindowController::WindowController;
};
