/*
 * Stands in for the desktop workspace. Queries return public fields that a test sets, and actions
 * append to recording lists. Two observer maps are fired only by setOwnActive and endApplication.
 * Both maps take their keys from one shared counter, and std::map runs observers in subscription
 * order. Each Subscription holds only a weak pointer to its map, so disposing it after the
 * workspace is gone does nothing.
 */
#pragma once

#include "platform/Workspace.h"

#include <QHash>

#include <map>
#include <memory>

// A workspace whose answers a test sets, and which records what it was asked to do.
class FakeWorkspace final : public Workspace {
public:
    std::optional<QString> activeApplicationIdentifier() const override { return activeId; }
    bool isOwnApplicationActive() const override { return ownActive; }
    Subscription observeOwnApplicationActive(std::function<void(bool active)> changed) override
    {
        // A new observer hears the current state at once, before its subscription is returned.
        const int id = nextObserver_++;
        activeObservers_->emplace(id, changed);
        changed(ownActive);
        std::weak_ptr<Observers> observers = activeObservers_;
        return Subscription([observers, id] {
            if (const auto alive = observers.lock()) {
                alive->erase(id);
            }
        });
    }
    // The user brings one of the application's windows to the front, or another application's.
    void setOwnActive(bool active)
    {
        // Observers hear only real changes: setting the same value twice calls nobody the second
        // time.
        const bool changed = active != ownActive;
        ownActive = active;
        if (changed) {
            // The loop walks a copy, so an observer that disposes a subscription during its call
            // does not disturb it.
            const Observers observers = *activeObservers_;
            for (const auto& [id, observer] : observers) {
                observer(active);
            }
        }
    }
    QIcon iconForApplication(const QString& identifier) const override
    {
        return appIcons.value(identifier);
    }
    QIcon folderIcon() const override { return folder; }
    QIcon iconForFileType(const QString& extension) const override
    {
        return fileTypeIcons.value(extension);
    }
    bool isFilePackage(const QString&) const override { return false; }
    void openUrl(const QUrl& url, std::function<void()> noApplication) override
    {
        openedUrls.append(url);
        // The URL is recorded first; noApplication runs only when hasApplications is false and a
        // callback was given.
        if (!hasApplications && noApplication) {
            noApplication();
        }
    }
    void revealFiles(const QList<QUrl>& urls, std::function<void()> noApplication) override
    {
        revealed.append(urls);
        if (!hasApplications && noApplication) {
            noApplication();
        }
    }
    bool launchApplication(const QString& name) override
    {
        launched.append(name);
        // Every launch is recorded and reported as a success.
        return true;
    }
    Subscription observeApplicationEnd(const QString& name, std::function<void()> ended) override
    {
        const int id = nextObserver_++;
        // The name is stored with the callback so endApplication can choose observers by name.
        endObservers_->emplace(id, std::make_pair(name, std::move(ended)));
        std::weak_ptr<EndObservers> observers = endObservers_;
        return Subscription([observers, id] {
            if (const auto alive = observers.lock()) {
                alive->erase(id);
            }
        });
    }
    // The application by this name stops running.
    void endApplication(const QString& name)
    {
        // A copy again, so observers may unsubscribe while they are being called.
        const EndObservers observers = *endObservers_;
        for (const auto& [id, observer] : observers) {
            if (observer.first == name) {
                observer.second();
            }
        }
    }

    // Starts as an empty identifier, not as no value; a test wanting "no active application" must
    // set std::nullopt.
    std::optional<QString> activeId = QString();
    bool ownActive = false;
    // Whether the desktop has an application for what is opened or revealed.
    bool hasApplications = true;
    QHash<QString, QIcon> appIcons;
    QHash<QString, QIcon> fileTypeIcons;
    QIcon folder;
    QList<QUrl> openedUrls;
    QList<QList<QUrl>> revealed;
    QStringList launched;

private:
    using Observers = std::map<int, std::function<void(bool)>>;
    int nextObserver_ = 0;
    std::shared_ptr<Observers> activeObservers_ = std::make_shared<Observers>();
    using EndObservers = std::map<int, std::pair<QString, std::function<void()>>>;
    std::shared_ptr<EndObservers> endObservers_ = std::make_shared<EndObservers>();
};
