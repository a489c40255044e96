/*
 * Helpers for benchmarks that run the real executable as a child process. BenchHome lays out
 * temporary XDG data and config homes with settings and a template database, and builds the
 * child's environment from them. spawn, terminate and timedRun start and reap processes. statusKb
 * and cpuMs read /proc figures of a live process, and FileWatch waits on inotify for a named file
 * in one folder.
 */
#include "bench/common/FreshProcess.h"

#include "bench/common/HistorySeed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

extern char** environ;

bool BenchHome::prepare() const
{
    // mkpath also succeeds when the folder already exists, so prepare() can run again on the same
    // home.
    if (!QDir().mkpath(documents()) || !QDir().mkpath(channel()) || !QDir().mkpath(config())) {
        return false;
    }
    // Nothing is deleted at quit or when the application loses focus.
    QFile settings(documents() + QStringLiteral("/config"));
    // The database copy is tried only after the settings were written, because && stops at the
    // first failure.
    return settings.open(QIODevice::WriteOnly) &&
           settings.write(R"({"copyMode":0,"saveMode":3,"saveTime":0,"saveCount":0})") > 0 &&
           HistorySeed::createFromTemplate(dbPath());
}

std::vector<std::string> BenchHome::environment() const
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // rfind(prefix, 0) == 0 is a prefix test; dropping these entries leaves the values
        // appended below as the only ones.
        if (text.rfind("XDG_DATA_HOME=", 0) == 0 || text.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            text.rfind("QT_QPA_PLATFORM=", 0) == 0) {
            continue;
        }
        entries.push_back(text);
    }
    entries.push_back("XDG_DATA_HOME=" + data().toStdString());
    entries.push_back("XDG_CONFIG_HOME=" + config().toStdString());
    entries.push_back(std::string("QT_QPA_PLATFORM=") +
                      (std::getenv("DISPLAY") ? "xcb" : "offscreen"));
    return entries;
}

namespace FreshProcess {

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // The pointers stay valid only while the caller's strings live, which covers the whole
        // posix_spawnp call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptors 1 and 2 are reopened onto /dev/null before it runs, so its output
    // never mixes with the benchmark's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp reports failure through its return value, not through pid, so pid is reset to
    // -1 by hand.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                     environment.empty() ? environ : envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void terminate(pid_t pid)
{
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    int status = 0;
    // Blocks until the child has ended, which also reaps it.
    waitpid(pid, &status, 0);
}

double timedRun(const std::vector<std::string>& arguments)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = spawn(arguments, {});
    int status = 0;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    // Includes the spawn itself; if the spawn failed, the figure is only the failed attempt.
    return timer.nsecsElapsed() / 1e6;
}

qint64 statusKb(pid_t pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            // For example, "VmRSS:\t  123456 kB" leaves "123456 kB" after the field and trim, and
            // its first word gives 123456.
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

double cpuMs(pid_t pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            // The first schedstat field is time on a CPU in nanoseconds. Threads that have ended
            // have no task folder and drop out.
            total += schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
        }
    }
    return total;
}

FileWatch::FileWatch(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    // IN_MOVED_TO catches files renamed into place, IN_CLOSE_WRITE catches files written in place.
    // Only events after this call are seen.
    inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                      IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE);
}

FileWatch::~FileWatch()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool FileWatch::waitFor(const char* name, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        pollfd ready{fd_, POLLIN, 0};
        // The short poll lets the loop recheck the deadline; a timeout or an error simply tries
        // again.
        if (poll(&ready, 1, 50) <= 0) {
            continue;
        }
        // One read can return several variable-length events, so the buffer is aligned for the
        // cast and walked event by event.
        alignas(inotify_event) char buffer[4096];
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Only events about a file inside the folder carry a name (len > 0); the name is
            // NUL-padded, so qstrcmp works on it.
            if (event->len > 0 && qstrcmp(event->name, name) == 0) {
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle, e.g. {1,2,3,4} gives 3. An empty list gives
    // 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace FreshProcess
