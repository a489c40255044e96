#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One application's desktop entry (an applications/<id>.desktop file of the XDG data folders).
struct DesktopEntry {
    QString id; // the file's path below applications/, '/' as '-', without ".desktop"
    QString path;
    QString icon;           // Icon=: a theme name or an absolute path
    QString startupWMClass; // StartupWMClass=
};

// Finds desktop entries in the XDG data folders; the first folder holding an id wins, as for the
// desktop itself. Entries marked Hidden=true count as removed. Safe from any thread.
class DesktopEntries {
public:
    // The entry with exactly this id.
    static std::optional<DesktopEntry> find(const QString& id);
    // The entry of the application whose windows carry these WM_CLASS names (instance, class):
    // first by StartupWMClass=, then by an id equal to a name, then by the last part of a
    // reverse-domain id ("org.example.Viewer" for "viewer"); names compare without case.
    static std::optional<DesktopEntry> forWindowClass(const QStringList& names);
};
