#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A folder of XDG homes for one history of the real executable.
class BenchHome {
public:
    QString data() const { return root_.filePath(QStringLiteral("data")); }
    QString config() const { return root_.filePath(QStringLiteral("config")); }
    QString documents() const { return data() + QStringLiteral("/Quillbox"); }
    QString dbPath() const { return documents() + QStringLiteral("/db.sqlite3"); }
    QString channel() const { return data() + QStringLiteral("/QZ8K3T6WPM.wormhole/wormhole"); }

    // The folders, settings under which nothing is ever deleted, and the template database.
    bool prepare() const;
    // The process environment: ours, with these homes and the display's platform (offscreen
    // without a display).
    std::vector<std::string> environment() const;
    // Leaves the folder behind when the home goes.
    void keep() { root_.setAutoRemove(false); }

private:
    QTemporaryDir root_;
};

namespace FreshProcess {

// Starts `arguments` (looked up on PATH) with stdout and stderr on /dev/null; -1 on failure.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
// Sends SIGTERM and waits for the end.
void terminate(pid_t pid);
// Runs `arguments` to the end; answers the wall-clock milliseconds.
double timedRun(const std::vector<std::string>& arguments);
// A "kB" field of /proc/<pid>/status ("VmRSS:", "VmHWM:"); 0 when unknown.
qint64 statusKb(pid_t pid, const char* field);
// Milliseconds on a processor so far, summed over the process's live threads: what the start
// cost, apart from waiting for a share of a loaded machine.
double cpuMs(pid_t pid);

// Watches one folder for files that are written in place or moved there.
class FileWatch {
public:
    explicit FileWatch(const QString& folder);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    // Waits until `name` is written; false after `timeoutMs`.
    bool waitFor(const char* name, int timeoutMs);

private:
    int fd_ = -1;
};

double median(std::vector<double> values);

} // namespace FreshProcess
