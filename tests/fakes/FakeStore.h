#pragma once

#include "store/DBManager.h"

#include <QString>

// A store's surroundings on the fake platform, for tests and benchmarks that run one outside
// the application: the database at `databasePath` (made from the built-in template when
// missing), a fake notifier and pasteboard, the default settings and a clock that stands at
// `now`.
namespace FakeStore {

DBManager::Environment environment(const QString& databasePath, double now);

} // namespace FakeStore
