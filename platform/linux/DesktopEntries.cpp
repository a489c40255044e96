/*
 * Reads applications' desktop entries from the XDG application folders and looks them up by id or
 * by window class. Catalogue keeps one list behind a mutex and rescans only when the folder list
 * or a folder's modification time differs from the last stamp; scan walks the folders in the order
 * the standard locations give, turns each file's path into an id and lets the first file with an
 * id win; readEntry parses the main group's Icon, StartupWMClass and Hidden keys, unescaping
 * values.
 */
#include "platform/linux/DesktopEntries.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStandardPaths>

#include <mutex>

namespace {

// Undoes the escapes \s, \n, \t and \r; any other escaped character stands for itself, so a
// doubled backslash gives one and "a\;b" gives "a;b". A lone backslash at the end is kept.
// Example: "My\sApp" becomes "My App".
QString unescaped(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            result.append(QLatin1Char(' '));
            break;
        case 'n':
            result.append(QLatin1Char('\n'));
            break;
        case 't':
            result.append(QLatin1Char('\t'));
            break;
        case 'r':
            result.append(QLatin1Char('\r'));
            break;
        default:
            result.append(next);
        }
    }
    return result;
}

// Reads the keys of the [Desktop Entry] group; none when the file is no usable entry.
std::optional<DesktopEntry> readEntry(const QString& path, const QString& id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    // The id comes from the caller, not the file; icon and WM class stay empty unless the group
    // sets them.
    DesktopEntry entry{id, path, {}, {}};
    bool inMainGroup = false;
    bool sawMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            // Each header switches whether later keys count, so keys of other groups, such as
            // action groups, are skipped.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        // Splits at the first '=', so a value may itself hold '='; a localized key such as
        // Icon[de] is not equal to "Icon" and never sets the icon.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = unescaped(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Icon")) {
            entry.icon = value;
        } else if (key == QLatin1String("StartupWMClass")) {
            entry.startupWMClass = value;
        } else if (key == QLatin1String("Hidden") && value == QLatin1String("true")) {
            return std::nullopt;
        }
    }
    // A file without a [Desktop Entry] group is no entry, even though it opened.
    if (!sawMainGroup) {
        return std::nullopt;
    }
    return entry;
}

// All entries, rescanned when the folders (or their modification times) change.
class Catalogue {
public:
    QList<DesktopEntry> entries()
    {
        std::lock_guard lock(mutex_);
        const QStringList folders =
            QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        // One "folder@milliseconds" per folder, compared as a whole list, so a folder added,
        // removed or reordered also triggers a rescan. A folder's time moves when files are added,
        // removed or renamed directly in it; an edit inside an existing file keeps the old list.
        QStringList stamp;
        for (const QString& folder : folders) {
            stamp.append(folder + QLatin1Char('@') +
                         QString::number(QFileInfo(folder).lastModified().toMSecsSinceEpoch()));
        }
        if (stamp != stamp_) {
            stamp_ = stamp;
            entries_ = scan(folders);
        }
        // A copy goes out, so callers search it outside the lock.
        return entries_;
    }

private:
    static QList<DesktopEntry> scan(const QStringList& folders)
    {
        QList<DesktopEntry> entries;
        QSet<QString> seen;
        for (const QString& folder : folders) {
            const QDir root(folder);
            QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                            QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
            QStringList paths;
            while (it.hasNext()) {
                paths.append(it.next());
            }
            // Sorted, so which file of a folder wins an id does not depend on the directory's
            // listing order.
            paths.sort();
            for (const QString& path : paths) {
                // Example: <folder>/kde/viewer.desktop gives "kde/viewer.desktop", chopping the 8
                // characters of ".desktop" leaves "kde/viewer", and the id is "kde-viewer".
                QString id = root.relativeFilePath(path);
                id.chop(int(sizeof(".desktop") - 1));
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                if (seen.contains(id)) {
                    continue;
                }
                // An earlier folder's entry, even a hidden one, shadows the later ones.
                seen.insert(id);
                if (auto entry = readEntry(path, id)) {
                    entries.append(*entry);
                }
            }
        }
        return entries;
    }

    std::mutex mutex_;
    QStringList stamp_;
    QList<DesktopEntry> entries_;
};

Catalogue& catalogue()
{
    // Built on first use; a function-local static is initialised once even when first callers
    // race.
    static Catalogue shared;
    return shared;
}

} // namespace

std::optional<DesktopEntry> DesktopEntries::find(const QString& id)
{
    // An empty id is answered with none without touching the catalogue.
    if (id.isEmpty()) {
        return std::nullopt;
    }
    for (const auto& entry : catalogue().entries()) {
        if (entry.id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::forWindowClass(const QStringList& names)
{
    const QList<DesktopEntry> entries = catalogue().entries();
    // Empty names never match, so an entry with no StartupWMClass is not taken for an empty class
    // name.
    const auto matches = [&](const QString& text) {
        for (const QString& name : names) {
            if (!name.isEmpty() && text.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    };
    // The three passes set precedence: any StartupWMClass match beats any id match, which beats
    // any last-part match, whatever the entry order.
    for (const auto& entry : entries) {
        if (matches(entry.startupWMClass)) {
            return entry;
        }
    }
    for (const auto& entry : entries) {
        if (matches(entry.id)) {
            return entry;
        }
    }
    for (const auto& entry : entries) {
        // dot > 0 skips ids starting with a dot and ids without one. Example: "org.example.Viewer"
        // yields "Viewer", which matches the name "viewer" without case.
        const qsizetype dot = entry.id.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && matches(entry.id.mid(dot + 1))) {
            return entry;
        }
    }
    return std::nullopt;
}
