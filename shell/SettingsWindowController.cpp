/*
 * Keeps one preferences window per process: sharedController() makes the controller and its window
 * on first use, showSettingsWindow() brings that window forward, and endShared() destroys both so
 * that a later call starts fresh. The window is a plain top-level widget whose only content is the
 * settings view, laid edge to edge. Calls that touch the slot assert the main thread.
 */
#include "shell/SettingsWindowController.h"

#include "core/MainQueue.h"
#include "shell/SettingsViewController.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

// Never destroyed by itself: without endShared() the window lives to the end of the process.
std::unique_ptr<SettingsWindowController>& sharedSlot()
{
    // Allocated with new rather than held as a plain static, so no destructor for the slot runs at
    // process exit.
    static auto* const slot = new std::unique_ptr<SettingsWindowController>;
    return *slot;
}

} // namespace

SettingsWindowController& SettingsWindowController::sharedController()
{
    QB_ASSERT_MAIN_THREAD();
    std::unique_ptr<SettingsWindowController>& slot = sharedSlot();
    if (!slot) {
        slot.reset(new SettingsWindowController());
    }
    return *slot;
}

void SettingsWindowController::endShared()
{
    QB_ASSERT_MAIN_THREAD();
    sharedSlot().reset();
}

void SettingsWindowController::showSettingsWindow()
{
    QWidget* window = sharedController().window();
    window->show();
    window->raise();
    window->activateWindow();
}

SettingsWindowController::SettingsWindowController() : window_(std::make_unique<QWidget>())
{
    window_->setObjectName(QStringLiteral("SettingsWindow"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new SettingsViewController(window_.get());
    layout->addWidget(content_);
    window_->setWindowTitle(SettingsViewController::tr("Preferences"));
    // The size is taken once, after the content is laid in, and fixed; later changes in the
    // content's size hint do not resize the window.
    window_->setFixedSize(window_->sizeHint());
}

SettingsWindowController::~SettingsWindowController() = default;
