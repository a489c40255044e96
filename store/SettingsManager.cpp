#include "store/SettingsManager.h"

#include "core/Log.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>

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

SettingsManager* SettingsManager::sharedManager()
{
    static const auto shared =
        std::make_unique<SettingsManager>(Paths::dataFolder() + QStringLiteral("/config"));
    return shared.get();
}

SettingsManager::SettingsManager(const QString& filePath)
    : filePath_(filePath), model_(readModel(filePath))
{
    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &SettingsManager::writeSettings);
    }
}

void SettingsManager::writeSettings() const
{
    // Failures are ignored: the next start reads whatever the disk then holds.
    QFile::remove(filePath_);
    Paths::writeFileAtomically(filePath_, model_.toJson());
}
