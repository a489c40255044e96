#pragma once

#include <QDateTime>
#include <QString>

// Removes the data files that no row of the history names: what a copy left behind when its
// row never came (a crash or kill in the middle of a large write). Every name that a row's
// data paths end in is kept, in whatever folder the row says it lies.
namespace DataSweep {

// Sweeps once on a thread of its own, at idle priority, through a read-only connection of its
// own. Called on the main thread. Only regular files last changed before `before` are candidates,
// so the files of copies made meanwhile are never touched.
void start(const QString& databasePath, const QString& dataFolder, const QDateTime& before);

// The sweep itself, on the calling thread: answers the number of files removed. When the rows
// cannot all be read, nothing is removed.
int sweep(const QString& databasePath, const QString& dataFolder, const QDateTime& before);

} // namespace DataSweep
