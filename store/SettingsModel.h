#pragma once

#include <QByteArray>
#include <QtGlobal>

// The four history preferences. The setters take values as they come; a file read back holds
// only values the preferences can write (copy mode 0 or 1, the others 0 to 3).
class SettingsModel {
public:
    // The defaults: "Copy", "Manually delete", "24 hours", 100 records.
    SettingsModel() = default;
    // The defaults, then every known key of the JSON object in `json`. Text that is not a JSON
    // object leaves the defaults. A value that is not a whole JSON number among the choices
    // keeps its default, with one log line; a whole-valued number (1 or 1.0) reads as that
    // integer.
    static SettingsModel fromJson(const QByteArray& json);
    // One compact JSON object with the four keys.
    QByteArray toJson() const;

    qint64 copyMode() const { return copyMode_; }
    void setCopyMode(qint64 value) { copyMode_ = value; }
    qint64 saveMode() const { return saveMode_; }
    void setSaveMode(qint64 value) { saveMode_ = value; }
    qint64 saveTime() const { return saveTime_; }
    void setSaveTime(qint64 value) { saveTime_ = value; }
    qint64 saveCount() const { return saveCount_; }
    void setSaveCount(qint64 value) { saveCount_ = value; }

    bool operator==(const SettingsModel&) const = default;

private:
    qint64 copyMode_ = 0;
    qint64 saveMode_ = 3;
    qint64 saveTime_ = 0;
    qint64 saveCount_ = 0;
};
