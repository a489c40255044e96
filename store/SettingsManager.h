#pragma once

#include "store/SettingsModel.h"

#include <QObject>
#include <QString>

// Holds the settings in force. Reads the settings file when created; the application's quit
// writes it back once; in between, the model in memory is the only copy.
class SettingsManager : public QObject {
    Q_OBJECT

public:
    // The process's manager on "config" in the data folder, created on first use; it
    // lives until endSharedManager(), or to the end of the process.
    static SettingsManager* sharedManager();
    // Writes the process's manager's settings file, if that manager was made.
    static void writeSharedSettings();
    // Destroys the process's manager, before the application object goes. Main thread.
    static void endSharedManager();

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
