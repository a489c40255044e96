#include "store/DataSweep.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The file names (last path components) of every data path of every row; none when the rows
// cannot all be read.
std::optional<QSet<QString>> namedFiles(const QString& databasePath)
{
    try {
        SQLite::Database connection(QFile::encodeName(databasePath).toStdString(),
                                    SQLite::OPEN_READONLY, kBusyTimeoutMs);
        SQLite::Statement query(connection, "SELECT data FROM pb_items WHERE data IS NOT NULL");
        QSet<QString> names;
        while (query.executeStep()) {
            const SQLite::Column column = query.getColumn(0);
            const QString paths =
                QString::fromUtf8(static_cast<const char*>(column.getBlob()), column.getBytes());
            for (const QStringView path : QStringView(paths).split(QLatin1Char('|'))) {
                names.insert(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toString());
            }
        }
        return names;
    } catch (const SQLite::Exception&) {
        return std::nullopt;
    }
}

} // namespace

namespace DataSweep {

int sweep(const QString& databasePath, const QString& dataFolder, const QDateTime& before)
{
    const auto named = namedFiles(databasePath);
    if (!named) {
        qCInfo(lcStore, "data sweep skipped: the history cannot be read");
        return 0;
    }
    const qint64 cutoff = before.toSecsSinceEpoch();
    int removed = 0;
    const QStringList entries =
        QDir(dataFolder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : entries) {
        if (named->contains(name)) {
            continue;
        }
        const QByteArray path = QFile::encodeName(dataFolder + QLatin1Char('/') + name);
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_mtime >= cutoff) {
            continue;
        }
        if (::unlink(path.constData()) == 0) {
            ++removed;
        }
    }
    if (removed > 0) {
        qCInfo(lcStore, "data sweep: removed %d files that no record names", removed);
    }
    return removed;
}

void start(const QString& databasePath, const QString& dataFolder, const QDateTime& before)
{
    // A thread of its own: idle priority is for the whole life of a thread, not for a
    // borrowed one of the pool.
    QThread* thread = QThread::create(
        [databasePath, dataFolder, before] { sweep(databasePath, dataFolder, before); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::IdlePriority);
}

} // namespace DataSweep
