#pragma once

#include <QObject>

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
    };

    static QString serviceName() { return QStringLiteral("org.quillbox.Quillbox"); }
    static QString objectPath() { return QStringLiteral("/org/quillbox/Quillbox"); }

    explicit ReopenService(QObject* parent = nullptr);
    ~ReopenService() override;

    Claim claim();

public slots:
    Q_SCRIPTABLE void Reopen();

signals:
    void reopenRequested();

private:
    bool owner_ = false;
};
