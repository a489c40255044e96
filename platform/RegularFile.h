#pragma once

#include <QFile>
#include <QString>

#include <memory>

// Opens a file that a record names (or a path another program chose) for reading without ever
// waiting on it: the path is opened non-blocking and checked with fstat() on what was opened, so
// a named pipe, a device, a socket or a folder is told apart before a byte is read, and only a
// regular file hands out a device to read from.
class RegularFile {
public:
    enum class Kind { Missing, Regular, Folder, Special };

    static RegularFile open(const QString& path);

    Kind kind() const { return kind_; }
    // The opened file when it is a regular one, else none.
    QFile* device() const { return file_.get(); }
    // The size fstat() gave a regular file; -1 otherwise.
    qint64 size() const { return size_; }

private:
    Kind kind_ = Kind::Missing;
    std::unique_ptr<QFile> file_;
    qint64 size_ = -1;
};
