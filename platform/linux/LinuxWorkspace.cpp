/*
 * Answers desktop questions on Linux: the active application from the X11 active window and
 * desktop entries, our own activation through one OwnWindowActivation made on demand, icons from
 * entries, the icon theme and the MIME database, and opening through xdg-open or the FileManager1
 * bus service. When no application is found, the caller's noApplication runs at once or later from
 * a process or bus reply; revealFiles falls back to opening each file's folder.
 */
#include "platform/linux/LinuxWorkspace.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/OwnWindowActivation.h"
#include "platform/linux/X11ActiveWindow.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Hands `url` to the desktop. Its launcher, xdg-open, is run here rather than by Qt, which
// starts it detached and never learns that it found no application.
void launch(const QUrl& url, const std::function<void()>& noApplication)
{
    // Holds its own copy of the callback, so the lambdas below can still call it after launch has
    // returned.
    const auto failed = [noApplication] {
        if (noApplication) {
            noApplication();
        }
    };
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        // Without xdg-open, Qt's own opening decides; a false return counts as no application.
        if (!QDesktopServices::openUrl(url)) {
            failed();
        }
        return;
    }
    // The process outlives this call and is deleted later by its finished or failed-to-start
    // handler.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process,
                     [process, url, failed](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         // Only a normal exit with a non-zero code counts as no application;
                         // example: xdg-open exiting with 3 calls failed, while a crash is only
                         // cleaned up.
                         if (status == QProcess::NormalExit && exitCode != 0) {
                             qCInfo(lcPlatform).noquote()
                                 << "xdg-open found no application for" << url.scheme()
                                 << "(exit code" << exitCode << ")";
                             failed();
                         }
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         // Qt emits no finished for a process that never started, so the cleanup
                         // and the report happen here; other errors are followed by finished,
                         // which does both.
                         if (error == QProcess::FailedToStart) {
                             process->deleteLater();
                             failed();
                         }
                     });
    // The URL goes as one argument, fully encoded, with no shell between.
    process->start(launcher, {url.toString(QUrl::FullyEncoded)});
}

void openFolders(const QList<QUrl>& urls, const std::function<void()>& noApplication)
{
    // Each distinct folder is launched once; example: /a/x.txt and /a/y.txt give one folder /a.
    // noApplication may run once per folder.
    QStringList folders;
    for (const QUrl& url : urls) {
        const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
        if (!folders.contains(folder)) {
            folders.append(folder);
            launch(QUrl::fromLocalFile(folder), noApplication);
        }
    }
}

QIcon iconByName(const QString& name)
{
    if (name.isEmpty()) {
        return {};
    }
    // An absolute Icon= value is a file, used only when it exists.
    if (QDir::isAbsolutePath(name)) {
        return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    }
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull()) {
        return icon;
    }
    // Older applications install a picture in pixmaps/ instead of a theme icon.
    for (const char* suffix : {"", ".png", ".svg", ".xpm"}) {
        const QString path =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("pixmaps/") + name + QLatin1String(suffix));
        if (!path.isEmpty()) {
            return QIcon(path);
        }
    }
    return {};
}

} // namespace

std::optional<QString> LinuxWorkspace::activeApplicationIdentifier() const
{
    if (!onX11()) {
        // Off X11 the answer is "no window active" (empty text), not "unknown".
        return QString();
    }
    const auto window = X11ActiveWindow::current();
    if (!window) {
        return QString();
    }
    // A GTK application id carried by the window is used as it is, without looking for an entry.
    if (!window->gtkApplicationId.isEmpty()) {
        return window->gtkApplicationId;
    }
    const auto entry = DesktopEntries::forWindowClass({window->className, window->instanceName});
    if (!entry) {
        // A window is active but no entry matches its class: none, unlike the empty text for no
        // window.
        return std::nullopt;
    }
    return entry->id;
}

bool LinuxWorkspace::isOwnApplicationActive() const
{
    return OwnWindowActivation::isActive();
}

Subscription LinuxWorkspace::observeOwnApplicationActive(std::function<void(bool active)> changed)
{
    QB_ASSERT_MAIN_THREAD();
    // Without a GUI application there is no window to be active: the observer hears false once and
    // gets an empty subscription.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        changed(false);
        return {};
    }
    // Created on first observation and shared by every later observer, with the application object
    // as parent.
    if (!activation_) {
        activation_ = new OwnWindowActivation(QCoreApplication::instance());
    }
    const QMetaObject::Connection connection =
        QObject::connect(activation_.data(), &OwnWindowActivation::activeChanged,
                         activation_.data(), [changed](bool active) { changed(active); });
    // The current answer goes out at once, as the interface promises; later answers come from
    // activeChanged.
    changed(activation_->active());
    return Subscription([connection] { QObject::disconnect(connection); });
}

QIcon LinuxWorkspace::iconForApplication(const QString& identifier) const
{
    const auto entry = DesktopEntries::find(identifier);
    return entry ? iconByName(entry->icon) : QIcon();
}

QIcon LinuxWorkspace::folderIcon() const
{
    return QIcon::fromTheme(QStringLiteral("folder"));
}

QIcon LinuxWorkspace::iconForFileType(const QString& extension) const
{
    // Example: "pdf" is looked up as "x.pdf" by extension alone, so no file is read; the type's
    // theme icon is used, else its generic icon, else a null icon.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension,
                                                           QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) {
        icon = QIcon::fromTheme(type.genericIconName());
    }
    return icon;
}

bool LinuxWorkspace::isFilePackage(const QString&) const
{
    return false;
}

void LinuxWorkspace::openUrl(const QUrl& url, std::function<void()> noApplication)
{
    QB_ASSERT_MAIN_THREAD();
    launch(url, noApplication);
}

void LinuxWorkspace::revealFiles(const QList<QUrl>& urls, std::function<void()> noApplication)
{
    QB_ASSERT_MAIN_THREAD();
    if (urls.isEmpty()) {
        return;
    }
    QStringList uris;
    for (const QUrl& url : urls) {
        uris.append(url.toString(QUrl::FullyEncoded));
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is no file manager to ask, so the folders are opened instead.
    if (!bus.isConnected()) {
        openFolders(urls, noApplication);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the URIs and a startup id, left empty here.
    call << uris << QString();
    // Asynchronous, so the main thread never waits on the file manager; the watcher, parented to
    // the application object, deletes itself once the reply comes.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [urls, noApplication](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         // Any error, including no service owning the name, falls back to opening
                         // the folders.
                         if (finished->isError()) {
                             qCInfo(lcPlatform)
                                 << "no file manager on the bus:" << finished->error().name();
                             openFolders(urls, noApplication);
                         }
                     });
}

bool LinuxWorkspace::launchApplication(const QString& name)
{
    // Only this one application name is known here.
    if (name != QLatin1String("Quillbox.app")) {
        qCWarning(lcPlatform) << "unknown application" << name;
        return false;
    }
    const QDir here(QCoreApplication::applicationDirPath());
    // Looks beside the running executable first, then in ../shell relative to it; the first
    // executable file found is started detached and its start result returned.
    for (const QString& candidate : {here.filePath(QStringLiteral("quillbox")),
                                     here.filePath(QStringLiteral("../shell/quillbox"))}) {
        const QFileInfo program(candidate);
        if (program.isFile() && program.isExecutable()) {
            return QProcess::startDetached(program.absoluteFilePath(), {});
        }
    }
    qCWarning(lcPlatform) << "quillbox executable not found beside" << here.path();
    return false;
}

Subscription LinuxWorkspace::observeApplicationEnd(const QString& name, std::function<void()> ended)
{
    QB_ASSERT_MAIN_THREAD();
    // The running application holds this name on the session bus (shell/ReopenService); the
    // bus lets go of it however the process ends.
    if (name != QLatin1String("Quillbox.app") || !ended) {
        // An unknown name or an empty callback gets an empty subscription, and nothing is watched.
        return {};
    }
    // Held through a shared pointer that each copy of the subscription's ending shares; resetting
    // it deletes the watcher and stops the notices, and a second reset does nothing.
    auto watcher = std::make_shared<std::unique_ptr<QDBusServiceWatcher>>(
        std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.quillbox.Quillbox"),
                                              QDBusConnection::sessionBus(),
                                              QDBusServiceWatcher::WatchForUnregistration));
    // The watcher is also the lambda's context, so the connection goes with the watcher.
    QObject::connect(watcher->get(), &QDBusServiceWatcher::serviceUnregistered, watcher->get(),
                     [ended = std::move(ended)](const QString&) { ended(); });
    return Subscription([watcher] { watcher->reset(); });
}
