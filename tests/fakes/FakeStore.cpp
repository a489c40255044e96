/*
 * Builds a store's environment on the fake platform: each call gets a new fake notifier and
 * pasteboard, default settings made anew on each request, and a clock that always answers `now`.
 */
#include "tests/fakes/FakeStore.h"

#include "resources/Resources.h"
#include "store/SettingsModel.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"

namespace FakeStore {

DBManager::Environment environment(const QString& databasePath, double now)
{
    DBManager::Environment environment;
    environment.databasePath = databasePath;
    environment.templatePath = Resources::templateDatabasePath();
    environment.notifier = std::make_shared<FakeNotifier>();
    environment.pasteboard = std::make_shared<FakePasteboard>();
    environment.settings = [] { return SettingsModel(); };
    environment.now = [now] { return now; };
    return environment;
}

} // namespace FakeStore
