/*
 * Finds and loads, once per run, the object of a library that implements a given interface id. A
 * plugin built into the program wins; otherwise the named file is looked for in the order
 * searchFolders gives, beside the executable first and then in the library folder set at build
 * time. load caches each file name's result under one mutex, including a failure, so a later call
 * for the same name returns the same pointer or null without searching or logging again. loadOnce
 * stops at the first folder where the file exists, whether or not it loads.
 */
#include "shell/LateLibrary.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QMutex>
#include <QPluginLoader>

namespace {

// Compares the IID in the static plugin's metadata with `iid`, without making the plugin's
// instance.
bool implements(const QStaticPlugin& plugin, const char* iid)
{
    return plugin.metaData().value(QLatin1String("IID")).toString() == QLatin1String(iid);
}

QObject* loadOnce(const QString& fileName, const char* iid, const QString& without)
{
    for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) {
        if (implements(plugin, iid)) {
            return plugin.instance();
        }
    }
    // Only the first folder that holds the file is tried: a file there that fails to load ends the
    // search, and the next folder is not tried.
    for (const QString& folder :
         LateLibrary::searchFolders(QCoreApplication::applicationDirPath())) {
        const QString path = QDir(folder).filePath(fileName);
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        // Kept loaded for the rest of the run: what it makes lives that long.
        QPluginLoader loader(path);
        QObject* instance = loader.instance();
        // A library that loads but whose root object does not implement `iid` is treated as one
        // that does not load.
        if (instance && instance->qt_metacast(iid)) {
            qCDebug(lcShell, "loaded %s", qUtf8Printable(path));
            // Made on whichever thread asked first; it belongs with the application.
            if (QCoreApplication::instance()) {
                instance->moveToThread(QCoreApplication::instance()->thread());
            }
            return instance;
        }
        qCWarning(lcShell, "%s does not load (%s): %s", qUtf8Printable(path),
                  qUtf8Printable(loader.errorString()), qUtf8Printable(without));
        return nullptr;
    }
    qCWarning(lcShell, "no %s beside the executable: %s", qUtf8Printable(fileName),
              qUtf8Printable(without));
    return nullptr;
}

} // namespace

namespace LateLibrary {

QObject* load(const QString& fileName, const char* iid, const QString& without)
{
    // One entry per library; a library asked for on two threads at once loads once.
    static QMutex mutex;
    static QHash<QString, QObject*> loaded;
    const QMutexLocker locker(&mutex);
    // A cached null is returned too, so a missing library is searched for and logged only once.
    const auto found = loaded.constFind(fileName);
    if (found != loaded.constEnd()) {
        return *found;
    }
    QObject* instance = loadOnce(fileName, iid, without);
    loaded.insert(fileName, instance);
    return instance;
}

QStringList searchFolders(const QString& applicationDir)
{
    const QDir here(applicationDir);
    // Order matters to loadOnce: the executable's own folder first, then QUILLBOX_LATE_LIBRARY_DIR
    // taken from that folder when relative, with any . and .. parts cleaned away.
    return {here.absolutePath(),
            QDir::cleanPath(here.absoluteFilePath(QStringLiteral(QUILLBOX_LATE_LIBRARY_DIR)))};
}

} // namespace LateLibrary
