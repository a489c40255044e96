#include "store/DataSweep.h"

#include "core/Log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The sweep's share of one core: a stretch of work, then a rest several times as long.
constexpr qint64 kStretchNs = 4'000'000;
constexpr qint64 kRestNs = 4 * kStretchNs;
// How soon a rest sees the stop.
constexpr unsigned long kRestSliceMs = 2;

// Keeps a sweep at normal priority to a small share of the processor. Idle priority would
// do that too, but on a busy machine it starves the thread, and a stop then waits seconds for
// the thread to look at it (the quit joins it); nor can an unprivileged process lift a thread
// out of idle priority again.
class Pace {
public:
    explicit Pace(const std::atomic<bool>* stopping) : stopping_(stopping) { stretch_.start(); }

    // False once the sweep is to stop; rests first when the stretch is over.
    bool go()
    {
        if (stopped()) {
            return false;
        }
        if (stretch_.nsecsElapsed() < kStretchNs) {
            return true;
        }
        QElapsedTimer rest;
        rest.start();
        while (rest.nsecsElapsed() < kRestNs) {
            QThread::msleep(kRestSliceMs);
            if (stopped()) {
                return false;
            }
        }
        stretch_.restart();
        return true;
    }
    bool stopped() const { return stopping_ && *stopping_; }

private:
    const std::atomic<bool>* stopping_;
    QElapsedTimer stretch_;
};

// File names as bytes, held in one block: a history of a hundred thousand records names some
// two hundred thousand files, and a set of strings for them would cost tens of megabytes of
// small allocations while the first reload runs beside it.
class NameSet {
public:
    void add(std::string_view name)
    {
        ranges_.push_back({bytes_.size(), name.size()});
        bytes_.append(name);
    }
    // Called once, after the last add.
    void seal()
    {
        std::sort(ranges_.begin(), ranges_.end(),
                  [this](const Range& a, const Range& b) { return view(a) < view(b); });
    }
    bool contains(std::string_view name) const
    {
        const auto found = std::lower_bound(
            ranges_.cbegin(), ranges_.cend(), name,
            [this](const Range& range, std::string_view other) { return view(range) < other; });
        return found != ranges_.cend() && view(*found) == name;
    }

private:
    struct Range {
        std::size_t offset;
        std::size_t size;
    };
    std::string_view view(const Range& range) const
    {
        return std::string_view(bytes_).substr(range.offset, range.size);
    }

    std::string bytes_;
    std::vector<Range> ranges_;
};

// The file names (last path components) of every data path of every row; none when the rows
// cannot all be read.
std::optional<NameSet> namedFiles(const QString& databasePath, Pace& pace)
{
    try {
        SQLite::Database connection(QFile::encodeName(databasePath).toStdString(),
                                    SQLite::OPEN_READONLY, kBusyTimeoutMs);
        SQLite::Statement query(connection, "SELECT data FROM pb_items WHERE data IS NOT NULL");
        NameSet names;
        while (query.executeStep()) {
            if (!pace.go()) {
                return std::nullopt;
            }
            const SQLite::Column column = query.getColumn(0);
            const std::string_view paths(static_cast<const char*>(column.getBlob()),
                                         static_cast<std::size_t>(column.getBytes()));
            std::size_t start = 0;
            for (;;) {
                const std::size_t end = std::min(paths.find('|', start), paths.size());
                const std::string_view path = paths.substr(start, end - start);
                const std::size_t slash = path.rfind('/');
                names.add(slash == std::string_view::npos ? path : path.substr(slash + 1));
                if (end == paths.size()) {
                    break;
                }
                start = end + 1;
            }
        }
        names.seal();
        return names;
    } catch (const SQLite::Exception&) {
        return std::nullopt;
    }
}

} // namespace

DataSweep::DataSweep() = default;

DataSweep::~DataSweep()
{
    stop();
}

int DataSweep::sweep(const QString& databasePath, const QString& dataFolder,
                     const QDateTime& before, const std::atomic<bool>* stopping)
{
    Pace pace(stopping);
    const auto named = namedFiles(databasePath, pace);
    if (!named) {
        if (!pace.stopped()) {
            qCInfo(lcStore, "data sweep skipped: the history cannot be read");
        }
        return 0;
    }
    const qint64 cutoff = before.toSecsSinceEpoch();
    const QByteArray folder = QFile::encodeName(dataFolder);
    DIR* entries = ::opendir(folder.constData());
    if (!entries) {
        return 0;
    }
    int removed = 0;
    // The names are compared and removed as the bytes the folder holds.
    while (const dirent* entry = ::readdir(entries)) {
        if (!pace.go()) {
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || named->contains(name)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_mtime >= cutoff) {
            continue;
        }
        if (::unlinkat(::dirfd(entries), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(entries);
    if (removed > 0) {
        qCInfo(lcStore, "data sweep: removed %d files that no record names", removed);
    }
    return removed;
}

void DataSweep::start(const QString& databasePath, const QString& dataFolder,
                      const QDateTime& before)
{
    stop();
    stopping_ = false;
    // A thread of its own, so that the quit can join it; it keeps to its share itself.
    thread_.reset(QThread::create([this, databasePath, dataFolder, before] {
        sweep(databasePath, dataFolder, before, &stopping_);
    }));
    thread_->setObjectName(QStringLiteral("qb-data-sweep"));
    thread_->start();
}

void DataSweep::stop()
{
    if (!thread_) {
        return;
    }
    stopping_ = true;
    thread_->wait();
    thread_.reset();
}
