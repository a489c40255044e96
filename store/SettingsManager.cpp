#include "store/SettingsManager.h"

#include "core/Log.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>
#include <mutex>

namespace {

// The file holds four small numbers; anything longer is no file of ours.
constexpr qint64 kMaxFileSize = 64 << 10;

SettingsModel readModel(const QString& filePath)
{
    // Never waits on a pipe or reads a device without end.
    const RegularFile file = RegularFile::open(filePath);
    if (file.kind() == RegularFile::Kind::Missing) {
        return {};
    }
    if (!file.device() || file.size() > kMaxFileSize) {
        qCWarning(lcSettings, "settings file: no small regular file; defaults used");
        return {};
    }
    return SettingsModel::fromJson(file.device()->read(kMaxFileSize));
}

} // namespace

namespace {

struct Shared {
    std::mutex mutex;
    std::unique_ptr<SettingsManager> manager;
};

// Never destroyed by itself: without endSharedManager() (tests) the manager lives to the end.
Shared& shared()
{
    static auto* const slot = new Shared;
    return *slot;
}

} // namespace

SettingsManager* SettingsManager::sharedManager()
{
    Shared& slot = shared();
    const std::lock_guard lock(slot.mutex);
    if (!slot.manager) {
        slot.manager =
            std::make_unique<SettingsManager>(Paths::dataFolder() + QStringLiteral("/config"));
    }
    return slot.manager.get();
}

void SettingsManager::writeSharedSettings()
{
    Shared& slot = shared();
    const std::lock_guard lock(slot.mutex);
    if (slot.manager) {
        slot.manager->writeSettings();
    }
}

void SettingsManager::endSharedManager()
{
    std::unique_ptr<SettingsManager> ending;
    {
        const std::lock_guard lock(shared().mutex);
        ending = std::move(shared().manager);
    }
}

SettingsManager::SettingsManager(const QString& filePath)
    : filePath_(filePath), model_(readModel(filePath))
{
}

void SettingsManager::writeSettings() const
{
    // Failures are ignored: the next start reads whatever the disk then holds.
    QFile::remove(filePath_);
    Paths::writeFileAtomically(filePath_, model_.toJson());
}
