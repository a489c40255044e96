#pragma once

#include <QObject>

#include <memory>

class QWidget;
class SettingsViewController;

// The preferences window, made on first use and kept for the rest of the run: closing it only
// hides it, and the next opening shows the same window as it was left.
class SettingsWindowController final : public QObject {
    Q_OBJECT
public:
    // The one shared controller; main thread.
    static SettingsWindowController& sharedController();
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
