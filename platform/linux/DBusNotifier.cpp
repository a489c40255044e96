/*
 * Posts and observes named notifications as bus signals: post sends a signal carrying the name
 * when the connection is up, and observe creates a PostedReceiver on the main thread, connects it
 * to the bus with a match on the name and returns a Subscription that disconnects and deletes it.
 * The connection sits in a shared State, so an ending that runs after the notifier is gone holds
 * only a weak reference and skips the disconnect.
 */
#include "platform/linux/DBusNotifier.h"

#include "core/Log.h"
#include "core/MainQueue.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace {

// Receives the "Posted" signals of one name on the main thread.
class PostedReceiver : public QObject {
    Q_OBJECT
public:
    explicit PostedReceiver(std::function<void()> callback) : callback_(std::move(callback)) {}

public slots:
    void posted(const QString&)
    {
        if (callback_) {
            callback_();
        }
    }

private:
    std::function<void()> callback_;
};

} // namespace

struct DBusNotifier::State {
    explicit State(const QDBusConnection& bus) : connection(bus) {}

    QDBusConnection connection;
    // Atomic, so the missing-bus message is logged once even when several threads call post at the
    // same time.
    std::atomic<bool> reportedMissingBus = false;

    bool connected()
    {
        if (connection.isConnected()) {
            return true;
        }
        // exchange returns the old flag: only the first caller to find the bus missing sees false
        // and logs.
        if (!reportedMissingBus.exchange(true)) {
            qCInfo(lcPlatform) << "no session bus: system-wide notifications are neither sent "
                                  "nor received";
        }
        return false;
    }
};

DBusNotifier::DBusNotifier() : DBusNotifier(QDBusConnection::sessionBus()) {}

DBusNotifier::DBusNotifier(const QDBusConnection& connection)
    : state_(std::make_shared<State>(connection))
{
}

DBusNotifier::~DBusNotifier() = default;

void DBusNotifier::post(const QString& name)
{
    if (!state_->connected()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kPath), QLatin1String(kInterface), QLatin1String(kMember));
    signal << name;
    state_->connection.send(signal);
}

Subscription DBusNotifier::observe(const QString& name, std::function<void()> callback)
{
    // Without a bus or an application object there is no thread to deliver on, so the subscription
    // is empty.
    if (!state_->connected() || !QCoreApplication::instance()) {
        return {};
    }
    auto* receiver = new PostedReceiver(std::move(callback));
    // The receiver belongs to the application's thread, so its slot, and with it the callback,
    // runs there whatever thread called observe.
    receiver->moveToThread(QCoreApplication::instance()->thread());
    // The argument match makes the bus deliver only this name's signals.
    const bool connected = state_->connection.connect(
        QString(), QLatin1String(kPath), QLatin1String(kInterface), QLatin1String(kMember),
        QStringList{name}, QStringLiteral("s"), receiver, SLOT(posted(QString)));
    if (!connected) {
        qCWarning(lcPlatform) << "cannot observe a system-wide notification on the bus";
        // deleteLater leaves the deletion to the receiver's own thread, which may differ from the
        // caller's.
        receiver->deleteLater();
        return {};
    }

    std::weak_ptr<State> weakState = state_;
    QPointer<PostedReceiver> guarded(receiver);
    // The ending may run on any thread; the disconnect and the delete touch a main-thread object,
    // so they run there, directly when already on it, else queued.
    return Subscription([weakState, guarded, name] {
        auto end = [weakState, guarded, name] {
            // Once the receiver is gone, a later ending does nothing more.
            if (!guarded) {
                return;
            }
            // When the notifier and its State are gone there is no connection left to disconnect
            // from; the receiver is still deleted.
            if (auto state = weakState.lock()) {
                state->connection.disconnect(QString(), QLatin1String(kPath),
                                             QLatin1String(kInterface), QLatin1String(kMember),
                                             QStringList{name}, QStringLiteral("s"), guarded,
                                             SLOT(posted(QString)));
            }
            delete guarded.data();
        };
        if (MainQueue::isMainThread()) {
            end();
        } else {
            MainQueue::async(end);
        }
    });
}

#include "DBusNotifier.moc"
