#pragma once

#include "platform/AlertPresenter.h"
#include "platform/GlobalHotKeys.h"
#include "platform/Pasteboard.h"
#include "platform/SystemNotifier.h"
#include "platform/Workspace.h"

#include <memory>

// The one place that picks the platform implementations (X11, or none when unavailable).
// Tests install fakes with the setters before first use.
namespace Platform {

std::shared_ptr<Pasteboard> pasteboard();
std::shared_ptr<Workspace> workspace();
std::shared_ptr<SystemNotifier> notifier();
std::shared_ptr<AlertPresenter> alerts();
// Made on first use, on the main thread, once the application object exists.
std::shared_ptr<GlobalHotKeys> hotKeys();

void setPasteboard(std::shared_ptr<Pasteboard> pasteboard);
void setWorkspace(std::shared_ptr<Workspace> workspace);
void setNotifier(std::shared_ptr<SystemNotifier> notifier);
void setAlerts(std::shared_ptr<AlertPresenter> alerts);
void setHotKeys(std::shared_ptr<GlobalHotKeys> hotKeys);

// Lets go of every implementation, in the reverse order of their dependence (hot keys, alerts,
// notifier, workspace, pasteboard), before the application object goes. Main thread.
void endAll();

} // namespace Platform
