#include "store/SettingsModel.h"

#include "core/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

const QString kCopyMode = QStringLiteral("copyMode");
const QString kSaveMode = QStringLiteral("saveMode");
const QString kSaveTime = QStringLiteral("saveTime");
const QString kSaveCount = QStringLiteral("saveCount");

// The preferences offer the values 0 to `last` only. A key that is absent leaves `value` as it
// is; one that holds anything else (a number out of range, text, a fraction) too, and its name
// is added to `rejected`: another value would stop the recording or the clean-up silently.
void readChoice(const QJsonObject& object, const QString& key, qint64 last, qint64& value,
                QStringList& rejected)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd()) {
        return;
    }
    constexpr qint64 notAChoice = -1;
    const qint64 read = found->toInteger(notAChoice);
    if (read < 0 || read > last) {
        rejected.append(key);
        return;
    }
    value = read;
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
    QStringList rejected;
    readChoice(object, kCopyMode, 1, model.copyMode_, rejected);
    readChoice(object, kSaveMode, 3, model.saveMode_, rejected);
    readChoice(object, kSaveTime, 3, model.saveTime_, rejected);
    readChoice(object, kSaveCount, 3, model.saveCount_, rejected);
    if (!rejected.isEmpty()) {
        qCWarning(lcSettings, "settings file: %s not one the preferences write; default used",
                  qPrintable(rejected.join(QStringLiteral(", "))));
    }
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
