#include "shell/SettingsWindowController.h"

#include "core/MainQueue.h"
#include "shell/SettingsViewController.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace {

std::unique_ptr<SettingsWindowController>& sharedSlot()
{
    static std::unique_ptr<SettingsWindowController> slot;
    return slot;
}

// Widgets must go before the application object does.
void releaseSharedController()
{
    sharedSlot().reset();
}

} // namespace

SettingsWindowController& SettingsWindowController::sharedController()
{
    QB_ASSERT_MAIN_THREAD();
    std::unique_ptr<SettingsWindowController>& slot = sharedSlot();
    if (!slot) {
        slot.reset(new SettingsWindowController());
        qAddPostRoutine(releaseSharedController);
    }
    return *slot;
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
    window_->setFixedSize(window_->sizeHint());
}

SettingsWindowController::~SettingsWindowController() = default;
