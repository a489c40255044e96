#include "store/SettingsManager.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>

namespace {

SettingsModel readModel(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return SettingsModel::fromJson(file.readAll());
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
