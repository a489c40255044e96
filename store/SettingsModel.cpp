#include "store/SettingsModel.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kCopyMode = QStringLiteral("copyMode");
const QString kSaveMode = QStringLiteral("saveMode");
const QString kSaveTime = QStringLiteral("saveTime");
const QString kSaveCount = QStringLiteral("saveCount");

// A key that is absent or holds anything but a whole number leaves `value` as it is.
void readInteger(const QJsonObject& object, const QString& key, qint64& value)
{
    const auto found = object.constFind(key);
    if (found != object.constEnd()) {
        value = found->toInteger(value);
    }
}

} // namespace

SettingsModel SettingsModel::fromJson(const QByteArray& json)
{
    SettingsModel model;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return model;
    }
    const QJsonObject object = document.object();
    readInteger(object, kCopyMode, model.copyMode_);
    readInteger(object, kSaveMode, model.saveMode_);
    readInteger(object, kSaveTime, model.saveTime_);
    readInteger(object, kSaveCount, model.saveCount_);
    return model;
}

QByteArray SettingsModel::toJson() const
{
    QJsonObject object;
    object.insert(kCopyMode, copyMode_);
    object.insert(kSaveMode, saveMode_);
    object.insert(kSaveTime, saveTime_);
    object.insert(kSaveCount, saveCount_);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
