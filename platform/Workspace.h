#pragma once

#include "core/Subscription.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The desktop around the application: which application is in front, icons, opening things.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Identifier (desktop-entry id) of the active application: the empty text when no window is
    // active, none when the active window's application has no identifier.
    virtual std::optional<QString> activeApplicationIdentifier() const = 0;
    // Whether this application itself is the active one: one of its own windows is in front (a
    // tray menu or a popup alone is not).
    virtual bool isOwnApplicationActive() const = 0;
    // Tells `changed` the answer of isOwnApplicationActive() at once and then, on the main thread,
    // each time it changes, until the subscription ends. Main thread only.
    virtual Subscription observeOwnApplicationActive(std::function<void(bool active)> changed) = 0;

    // The icon of the application with this identifier; a null icon when none is found.
    virtual QIcon iconForApplication(const QString& identifier) const = 0;
    // The generic folder icon.
    virtual QIcon folderIcon() const = 0;
    // The icon for files with this extension (without the dot).
    virtual QIcon iconForFileType(const QString& extension) const = 0;
    // Whether the folder at `path` is a package shown as one file (never, on Linux).
    virtual bool isFilePackage(const QString& path) const = 0;

    // Opens the URL in the user's default application for its scheme. When the desktop has no
    // application for it, `noApplication` runs on the main thread: at once, or when the
    // desktop's launcher has answered.
    virtual void openUrl(const QUrl& url, std::function<void()> noApplication) = 0;
    // Shows the files in the file manager with the items selected; `noApplication` as above.
    virtual void revealFiles(const QList<QUrl>& urls, std::function<void()> noApplication) = 0;
    // Starts an application by its name ("Quillbox.app" is the quillbox executable).
    virtual bool launchApplication(const QString& name) = 0;
    // Tells `ended`, on the main thread, each time the application by this name stops running,
    // whether it said goodbye or was killed, until the subscription ends. Main thread only.
    virtual Subscription observeApplicationEnd(const QString& name,
                                               std::function<void()> ended) = 0;
};
