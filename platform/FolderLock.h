#pragma once

#include <QString>

// An exclusive lock on a folder, held by this process for the life of the object: another
// process that asks for the same folder is refused. The kernel lets go of it when the process
// ends, however it ends (no stale lock after a crash or kill -9).
class FolderLock {
public:
    // Tries at once, without waiting, through the owner-only file "quillbox.lock" in `folder`.
    explicit FolderLock(const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Another process holds the lock. When the lock file cannot be made at all (no folder,
    // no room), nobody is taken to hold it.
    bool heldByAnother() const { return heldByAnother_; }
    bool isHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool heldByAnother_ = false;
};
