#pragma once

#include "store/SettingsModel.h"

#include <QObject>
#include <QString>

// Holds the settings in force. Reads the settings file when created and writes it back once,
// when the application is about to quit; in between, the model in memory is the only copy.
class SettingsManager : public QObject {
    Q_OBJECT

public:
    // The process's manager on "config" in the data folder, created on first use.
    static SettingsManager* sharedManager();

    // A manager on the settings file at `filePath` (tests use their own).
    explicit SettingsManager(const QString& filePath);

    SettingsModel& model() { return model_; }
    const SettingsModel& model() const { return model_; }
    const QString& filePath() const { return filePath_; }

    // Replaces the settings file with the model's JSON text; failures are ignored.
    void writeSettings() const;

private:
    QString filePath_;
    SettingsModel model_;
};
