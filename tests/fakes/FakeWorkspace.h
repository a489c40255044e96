#pragma once

#include "platform/Workspace.h"

#include <QHash>

// A workspace whose answers a test sets, and which records what it was asked to do.
class FakeWorkspace final : public Workspace {
public:
    std::optional<QString> activeApplicationIdentifier() const override { return activeId; }
    bool isOwnApplicationActive() const override { return ownActive; }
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
        return true;
    }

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
};
