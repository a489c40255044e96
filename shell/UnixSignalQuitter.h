#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into QCoreApplication::quit(), so quitting by signal runs the same
// aboutToQuit reactions as any other quit. The handler only writes one byte to a socket pair;
// the event loop reads it.
class UnixSignalQuitter final : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalQuitter(QObject* parent = nullptr);
    ~UnixSignalQuitter() override;

    // Installs the handlers; answers whether both are in place.
    bool install();

private:
    void onSignal();

    std::unique_ptr<QSocketNotifier> notifier_;
};
