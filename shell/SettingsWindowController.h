#pragma once

#include <QObject>

#include <memory>

class QWidget;
class SettingsViewController;

// The preferences window, made on first use and kept until endShared(): closing it only hides
// it, and the next opening shows the same window as it was left.
class SettingsWindowController final : public QObject {
    Q_OBJECT
public:
    // The one shared controller, made on the first call; main thread.
    static SettingsWindowController& sharedController();
    // Destroys the shared controller and its window, if made, while the application object
    // exists (shell/ProcessEnd); a later sharedController() makes a new one. Main thread.
    static void endShared();
    // The preferences window comes to the front, key, with the application activated.
    static void showSettingsWindow();

    ~SettingsWindowController() override;

    QWidget* window() const { return window_.get(); }
    SettingsViewController* contentViewController() const { return content_; }

private:
    SettingsWindowController();

    std::unique_ptr<QWidget> window_;
    SettingsViewController* content_ = nullptr;
};
