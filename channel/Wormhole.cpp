#include "channel/Wormhole.h"

#include "channel/MessageFile.h"
#include "channel/SummaryArchive.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"

#include <map>
#include <set>

struct Wormhole::Private {
    QString group;
    QString directory;
    std::shared_ptr<SystemNotifier> notifier;
    // Main thread only.
    std::map<QString, Listener> listeners;
    std::map<QString, Subscription> registrations;
    // Identifiers whose file is to be read on the main queue: however many notifications come
    // before that turn, the file is read once, and the listener gets what it holds then.
    std::set<QString> pending;

    // Computed each time, so that a directory removed meanwhile is made again.
    QString filePath(const QString& identifier) const
    {
        if (identifier.isEmpty()) {
            return {};
        }
        const QString container = Paths::groupContainer(group);
        if (container.isEmpty()) {
            return {};
        }
        QString folder = container;
        if (!directory.isEmpty()) {
            folder += QLatin1Char('/') + directory;
            Paths::makePrivateFolder(folder);
            Paths::closeToOthers(folder);
        }
        return folder + QLatin1Char('/') + identifier + QStringLiteral(".archive");
    }

    OptionalPayload read(const QString& path) const
    {
        if (path.isEmpty()) {
            return std::nullopt;
        }
        const auto bytes = MessageFile::read(path, SummaryArchive::kMaxArchiveBytes);
        if (!bytes) {
            return std::nullopt;
        }
        return SummaryArchive::decode(*bytes);
    }
};

Wormhole::Wormhole(const QString& applicationGroupIdentifier, const QString& optionalDirectory,
                   std::shared_ptr<SystemNotifier> notifier)
    : d_(std::make_shared<Private>())
{
    d_->group = applicationGroupIdentifier;
    d_->directory = optionalDirectory;
    d_->notifier = std::move(notifier);
}

Wormhole::~Wormhole()
{
    d_->registrations.clear();
    d_->listeners.clear();
}

QString Wormhole::filePathForIdentifier(const QString& identifier) const
{
    return d_->filePath(identifier);
}

void Wormhole::passMessageObject(const OptionalPayload& payload, const QString& identifier)
{
    if (identifier.isEmpty()) {
        return;
    }
    if (payload) {
        const QByteArray archive = SummaryArchive::encode(*payload);
        const QString path = filePathForIdentifier(identifier);
        qCInfo(lcChannel, "filePath: %s", qUtf8Printable(path));
        if (!archive.isEmpty() && !SummaryArchive::fitsReader(*payload, archive)) {
            qCWarning(lcChannel, "\"%s\" (%lld bytes) is larger than a reader takes",
                      qUtf8Printable(identifier), static_cast<long long>(archive.size()));
        }
        if (archive.isEmpty() || path.isEmpty() || !MessageFile::write(path, archive)) {
            return;
        }
    }
    if (d_->notifier) {
        d_->notifier->post(identifier);
    }
}

void Wormhole::listenForMessageWithIdentifier(const QString& identifier, Listener listener)
{
    if (identifier.isEmpty() || !d_->notifier) {
        return;
    }
    d_->listeners[identifier] = std::move(listener);
    d_->registrations.erase(identifier);

    std::weak_ptr<Private> weak = d_;
    d_->registrations.emplace(identifier, d_->notifier->observe(identifier, [weak, identifier] {
        auto d = weak.lock();
        if (!d || !d->pending.insert(identifier).second) {
            return;
        }
        MainQueue::async([weak, identifier] {
            auto d = weak.lock();
            if (!d) {
                return;
            }
            d->pending.erase(identifier);
            const OptionalPayload payload = d->read(d->filePath(identifier));
            const auto listener = d->listeners.find(identifier);
            if (listener != d->listeners.end() && listener->second) {
                // A copy, so that the listener may replace itself.
                const Listener call = listener->second;
                call(payload);
            }
        });
    }));
}
