#pragma once

#include <QObject>

#include <functional>

class QDBusConnection;

// Starting Quillbox again reopens the running one: the first process owns the bus name
// "org.quillbox.Quillbox" and answers its method "Reopen"; a later one finds the name taken,
// calls that method and ends.
class ReopenService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillbox.Quillbox")
public:
    enum class Claim {
        Owner,       // this process owns the name and answers reopen requests
        Reopened,    // another process owns it and was asked to reopen
        Unreachable, // another process owns it but did not answer
        NoBus,       // no session bus: this process runs on its own
        NoOwner,     // nobody took the name while this process waited for it
        Released,    // what this process waited for ended before it took the name
    };

    static QString serviceName() { return QStringLiteral("org.quillbox.Quillbox"); }
    static QString objectPath() { return QStringLiteral("/org/quillbox/Quillbox"); }

    explicit ReopenService(QObject* parent = nullptr);
    ~ReopenService() override;

    Claim claim();
    // For a start that found another process recording into its data folder: waits until that
    // process owns the name (it takes it after its display), then asks it to reopen, without
    // ever taking the name itself. Released once `heldByAnother` answers false, NoOwner when
    // the name stays free for `timeoutMs` (the other runs in another session).
    Claim handOver(const std::function<bool()>& heldByAnother, int timeoutMs);

public slots:
    Q_SCRIPTABLE void Reopen();

signals:
    void reopenRequested();

private:
    // Calls "Reopen" on the owner of the name.
    static Claim askOwnerToReopen(QDBusConnection& bus);

    bool owner_ = false;
};
