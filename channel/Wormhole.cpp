#include "channel/Wormhole.h"

#include "channel/MessageFile.h"
#include "channel/SummaryArchive.h"
#include "core/Log.h"
#include "core/MainQueue.h"
#include "core/SerialQueue.h"
#include "platform/Paths.h"

#include <map>
#include <set>

namespace {

// Reads and decodes the message files of every endpoint of the process, one after another:
// a large message takes seconds and hundreds of megabytes to decode, which the main thread
// must not wait for, and one at a time keeps both the order and the memory of the reads.
// Held by the endpoints that listen; the last one to close joins it. Main thread.
std::shared_ptr<SerialQueue> sharedReader()
{
    static std::weak_ptr<SerialQueue> shared;
    std::shared_ptr<SerialQueue> reader = shared.lock();
    if (!reader) {
        reader = std::make_shared<SerialQueue>("qb-channel-read");
        shared = reader;
    }
    return reader;
}

OptionalPayload readMessage(const QString& path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    auto bytes = MessageFile::read(path, SummaryArchive::kMaxArchiveBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return SummaryArchive::decode(std::move(*bytes));
}

} // namespace

struct Wormhole::Private {
    // Where the group's container was when the endpoint was made: a message never goes
    // elsewhere, whatever the environment says by the time it is written or read.
    QString container;
    QString directory;
    std::shared_ptr<SystemNotifier> notifier;
    // Made with the first listener. Main thread only.
    std::shared_ptr<SerialQueue> reader;
    // Main thread only.
    std::map<QString, Listener> listeners;
    std::map<QString, Subscription> registrations;
    // Identifiers whose file is to be read at their turn on the main queue: however many
    // notifications come before that turn, the file is read once, and the listener gets what
    // it holds then. Main thread only.
    std::set<QString> pending;

    // The folders are made again each time when removed meanwhile, and closed to others.
    QString filePath(const QString& identifier) const
    {
        if (identifier.isEmpty() || container.isEmpty()) {
            return {};
        }
        Paths::makePrivateFolder(container);
        Paths::closeToOthers(container);
        QString folder = container;
        if (!directory.isEmpty()) {
            folder += QLatin1Char('/') + directory;
            Paths::makePrivateFolder(folder);
            Paths::closeToOthers(folder);
        }
        return folder + QLatin1Char('/') + identifier + QStringLiteral(".archive");
    }
};

Wormhole::Wormhole(const QString& applicationGroupIdentifier, const QString& optionalDirectory,
                   std::shared_ptr<SystemNotifier> notifier)
    : d_(std::make_shared<Private>()), writer_(std::make_unique<SerialQueue>("qb-channel-send"))
{
    d_->container = Paths::groupContainer(applicationGroupIdentifier);
    d_->directory = optionalDirectory;
    d_->notifier = std::move(notifier);
}

Wormhole::~Wormhole()
{
    close();
}

void Wormhole::close()
{
    writer_->finish();
    d_->registrations.clear();
    d_->listeners.clear();
    // Reads under way end, their payloads for nobody; the thread goes with its last user.
    d_->reader.reset();
}

QString Wormhole::filePathForIdentifier(const QString& identifier) const
{
    return d_->filePath(identifier);
}

void Wormhole::passMessageObject(const OptionalPayload& payload, const QString& identifier)
{
    writer_->sync([&] { write(*d_, payload, identifier); });
}

void Wormhole::postMessageObject(OptionalPayload payload, const QString& identifier)
{
    writer_->async(
        [d = d_, payload = std::move(payload), identifier] { write(*d, payload, identifier); });
}

void Wormhole::write(const Private& d, const OptionalPayload& payload, const QString& identifier)
{
    if (identifier.isEmpty()) {
        return;
    }
    if (payload) {
        const QByteArray archive = SummaryArchive::encode(*payload);
        const QString path = d.filePath(identifier);
        qCInfo(lcChannel, "filePath: %s", qUtf8Printable(path));
        if (!archive.isEmpty() && !SummaryArchive::fitsReader(*payload, archive)) {
            qCWarning(lcChannel, "\"%s\" (%lld bytes) is larger than a reader takes",
                      qUtf8Printable(identifier), static_cast<long long>(archive.size()));
        }
        if (archive.isEmpty() || path.isEmpty() || !MessageFile::write(path, archive)) {
            return;
        }
    }
    if (d.notifier) {
        d.notifier->post(identifier);
    }
}

void Wormhole::listenForMessageWithIdentifier(const QString& identifier, Listener listener)
{
    if (identifier.isEmpty() || !d_->notifier) {
        return;
    }
    if (!d_->reader) {
        d_->reader = sharedReader();
    }
    d_->listeners[identifier] = std::move(listener);
    d_->registrations.erase(identifier);

    std::weak_ptr<Private> weak = d_;
    // The notification may come on any thread; the pending set is the main thread's.
    d_->registrations.emplace(identifier, d_->notifier->observe(identifier, [weak, identifier] {
        MainQueue::async([weak, identifier] {
            auto d = weak.lock();
            if (!d || !d->pending.insert(identifier).second) {
                return;
            }
            // Behind the work already queued, as a read on the main queue would come.
            MainQueue::async([weak, identifier] {
                auto d = weak.lock();
                if (!d) {
                    return;
                }
                d->pending.erase(identifier);
                // The file is read and decoded off the main thread; the listeners get the
                // payloads in the order of these turns.
                if (!d->reader) {
                    return; // closed
                }
                d->reader->async([weak, identifier, path = d->filePath(identifier)] {
                    if (weak.expired()) {
                        return;
                    }
                    MainQueue::async([weak, identifier, payload = readMessage(path)] {
                        auto d = weak.lock();
                        if (!d) {
                            return;
                        }
                        const auto listener = d->listeners.find(identifier);
                        if (listener != d->listeners.end() && listener->second) {
                            // A copy, so that the listener may replace itself.
                            const Listener call = listener->second;
                            call(payload);
                        }
                    });
                });
            });
        });
    }));
}
