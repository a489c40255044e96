#pragma once

#include <QObject>

#include <memory>

class MainWindowController;
class MyWindow;
class QWidget;
class ViewController;

// The main window as the application starts with it: the window, its controller (which
// restores and saves its frame) and, as its content, the main view controller, whose view
// loads with it and so starts the history store.
class MainInterface final : public QObject {
    Q_OBJECT
public:
    MainInterface();
    // The content controller goes first (it saves the window's frame and its pages' views are
    // still there), the window after it; a content controller held elsewhere lives on.
    ~MainInterface() override;

    QWidget* window() const;
    MainWindowController* windowController() const { return windowController_; }
    const std::shared_ptr<ViewController>& contentViewController() const { return content_; }

protected:
    // Notes the first frame with the spinner and the first with the tabs in the log.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void logFrame(bool tabs);

    std::shared_ptr<ViewController> content_;
    std::unique_ptr<MyWindow> window_;
    MainWindowController* windowController_ = nullptr; // owned by the window
    bool tabsBuilt_ = false;
    bool spinnerFrameLogged_ = false;
    bool tabsFrameLogged_ = false;
};
