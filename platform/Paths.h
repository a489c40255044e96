#pragma once

#include <QByteArray>
#include <QString>

// Where the application keeps its files, and the owner-only file helpers every writer uses.
namespace Paths {

// $XDG_DATA_HOME/Quillbox: the data folder (database, data files, settings).
// Created owner-only when missing.
QString dataFolder();

// $XDG_DATA_HOME/<group>: the container shared by the application and the widget.
// Created owner-only when missing; empty when no data location is known.
QString groupContainer(const QString& groupIdentifier);

// Creates `path` (and, when `withParents`, its missing parents) with mode 0700.
// Answers whether the folder exists afterwards.
bool makePrivateFolder(const QString& path, bool withParents = true);

// Sets an existing folder of ours (owned by this user) that others may read or enter to mode
// 0700. A link is left as it is, and so is what it points to. For the application's own
// folders, never for shared ones such as the autostart folder.
void closeToOthers(const QString& path);

// Makes the user-defaults file at `path` owner-only before anything writes it: its folder
// (ours alone) 0700, the file 0600 (made empty when missing). Every later rewrite keeps the
// mode of the file it replaces.
void closeSettingsFile(const QString& path);

// Writes `bytes` to a temporary file beside `path` with mode 0600, then puts it in place of
// `path`. Answers whether the file is in place; when the bytes cannot be written whole, the
// temporary file is removed and `path` stays as it was.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace Paths
