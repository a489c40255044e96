#pragma once

#include "platform/SystemNotifier.h"

#include <QDBusConnection>

#include <memory>

// System-wide notifications as broadcast signals on the session bus: path
// "/org/quillbox/Channel", interface "org.quillbox.Channel", member "Posted", with the name as
// the one string argument; an observer's match rule selects its name. Without a bus, posts go
// nowhere and nothing is heard.
class DBusNotifier final : public SystemNotifier {
public:
    static constexpr const char* kPath = "/org/quillbox/Channel";
    static constexpr const char* kInterface = "org.quillbox.Channel";
    static constexpr const char* kMember = "Posted";

    DBusNotifier();
    explicit DBusNotifier(const QDBusConnection& connection);
    ~DBusNotifier() override;

    // Callable from any thread.
    void post(const QString& name) override;
    // The callback runs on the main thread.
    Subscription observe(const QString& name, std::function<void()> callback) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};
