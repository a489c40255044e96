#pragma once

#include "platform/Workspace.h"

#include <QPointer>

class OwnWindowActivation;

// The Linux desktop: the active application from the X server and the desktop entries, icons
// from the icon theme, opening and revealing through the desktop's services.
//
// The identifier of an application is its desktop-entry id (e.g. "org.gnome.TextEditor",
// "firefox-esr"). A GTK window's _GTK_APPLICATION_ID is taken as it is; otherwise the window's
// WM_CLASS must match a desktop entry, and an active window without a matching entry has no
// identifier. Off X11 the active application is not known: the empty text.
class LinuxWorkspace final : public Workspace {
public:
    std::optional<QString> activeApplicationIdentifier() const override;
    bool isOwnApplicationActive() const override;
    Subscription observeOwnApplicationActive(std::function<void(bool active)> changed) override;

    QIcon iconForApplication(const QString& identifier) const override;
    QIcon folderIcon() const override;
    QIcon iconForFileType(const QString& extension) const override;
    bool isFilePackage(const QString& path) const override;

    void openUrl(const QUrl& url, std::function<void()> noApplication) override;
    void revealFiles(const QList<QUrl>& urls, std::function<void()> noApplication) override;
    // "Quillbox.app" starts the quillbox executable beside ours, or for the widget's executable
    // in its own build folder, the one in ../shell.
    bool launchApplication(const QString& name) override;
    Subscription observeApplicationEnd(const QString& name, std::function<void()> ended) override;

private:
    // Made on the first observation; goes with the application object.
    QPointer<OwnWindowActivation> activation_;
};
