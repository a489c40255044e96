/*
 * Carries out the actions on records and runs the login item. A URL record opens in a workspace,
 * and a file record is revealed there. Marked flags are flipped and handed to the database
 * manager, and a mail link is built from a setting. The login item is an XDG autostart desktop
 * entry, and its state is read from the file each time: a file that is present, readable and not
 * hidden means on. Toggling either removes that file, or makes the folder and writes a fresh
 * entry. When no application can open a link, the callback from noApplicationAlert shows an alert.
 */
#include "store/Utils.h"

#include "core/MainQueue.h"
#include "platform/PasteboardTypes.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "store/DBManager.h"
#include "store/PBContent.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString kDefaultContactAddress = QStringLiteral("hello@quillbox.app");

// Whether a desktop entry's main group sets Hidden=true: such an entry is
// deleted for the user.
bool isHiddenEntry(const QByteArray& contents)
{
    // Only keys under the [Desktop Entry] group count. Any other group header turns matching off
    // until that group appears again.
    bool inMainGroup = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        // Key and value are split at the first '=' and both are trimmed, so "Hidden = true"
        // matches, while "True" or "1" as the value does not. The first Hidden key in the main
        // group decides, whatever later lines say.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed() != "Hidden") {
            continue;
        }
        return line.mid(equals + 1).trimmed() == "true";
    }
    // With no Hidden key in the main group, the entry counts as visible.
    return false;
}

} // namespace

QString Utils::urlType()
{
    return PasteboardTypes::URL;
}

QString Utils::fileURLType()
{
    return PasteboardTypes::FileURL;
}

std::function<void()> Utils::noApplicationAlert(const QUrl& url)
{
    // The lambda holds its own copy of the url, so the alert still has it when the workspace calls
    // back later.
    return [url] {
        Platform::alerts()->showAlert(
            QCoreApplication::translate("Utils", "No application to open %1")
                .arg(url.toDisplayString(QUrl::PreferLocalFile)));
    };
}

void Utils::openContent(const std::shared_ptr<PBContent>& content)
{
    if (!content) {
        return;
    }
    switch (content->type()) {
    case PBContent::Url: {
        // A missing keyword gives an empty URL, and text that strict parsing rejects gives an
        // invalid one; both leave without opening anything or showing an alert.
        const QUrl url(content->keyword().value_or(QString()), QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty()) {
            return;
        }
        Platform::workspace()->openUrl(url, noApplicationAlert(url));
        return;
    }
    case PBContent::File: {
        // The cast relies on every record of type File being a PBFileContent.
        const auto path = static_cast<const PBFileContent&>(*content).filePath();
        // A missing path, an empty path or a file that no longer exists all lead to the "moved"
        // alert instead of a reveal.
        if (path && !path->isEmpty() && QFileInfo::exists(*path)) {
            const QUrl file = QUrl::fromLocalFile(*path);
            Platform::workspace()->revealFiles({file}, noApplicationAlert(file));
        } else {
            Platform::alerts()->showAlert(
                QCoreApplication::translate("Utils", "File has been moved"));
        }
        return;
    }
    default:
        return;
    }
}

void Utils::toggleMarked(const QList<std::shared_ptr<PBContent>>& contents,
                         std::function<void()> completion)
{
    QB_ASSERT_MAIN_THREAD();
    for (const auto& content : contents) {
        // The summary is built first, so it keeps the stored flag should the store fail.
        (void)content->contentExtension();
        content->setMarked(!content->marked());
    }
    // The completion is moved into the store's callback, and a null completion is allowed.
    DBManager::sharedManager()->updateFavorite(contents, [completion = std::move(completion)] {
        if (completion) {
            completion();
        }
    });
}

QString Utils::contactAddress()
{
    // The organization and application names are given here, so the setting is read from this
    // scope whatever names the application object carries.
    QSettings settings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"));
    return settings.value(QStringLiteral("contactAddress"), kDefaultContactAddress).toString();
}

void Utils::email()
{
    // The address is appended without escaping. If the result is not a valid URL, nothing opens
    // and no alert shows.
    const QUrl url(QStringLiteral("mailto:") + contactAddress());
    if (url.isValid()) {
        Platform::workspace()->openUrl(url, noApplicationAlert(url));
    }
}

QString Utils::autostartEntryPath()
{
    // With no config location there is no path, and callers then treat the login item as absent.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) {
        return {};
    }
    return config + QStringLiteral("/autostart/quillbox.desktop");
}

QString Utils::quotedExecArgument(const QString& argument)
{
    // Inside double quotes the Exec rules reserve ", `, $ and \; the value's own
    // escaping then doubles every backslash, and % starts a field code.
    QString quoted;
    // Example: the argument a"b%c becomes a\"b%c after the first pass, and "a\\"b%%c" after the
    // second. The backslash added in the first pass is itself doubled, and the quotes are added
    // only at the end, so they stay unescaped.
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    QString value;
    for (const QChar c : quoted) {
        if (c == u'\\') {
            value += QStringLiteral("\\\\");
        } else if (c == u'%') {
            value += QStringLiteral("%%");
        } else if (c == u'\n') {
            value += QStringLiteral("\\n");
        } else if (c == u'\t') {
            value += QStringLiteral("\\t");
        } else if (c == u'\r') {
            value += QStringLiteral("\\r");
        } else {
            value += c;
        }
    }
    return u'"' + value + u'"';
}

QByteArray Utils::autostartEntryContents()
{
    // The executable path is quoted, so spaces or reserved characters in it survive the Exec
    // parsing.
    const QString exec = quotedExecArgument(QCoreApplication::applicationFilePath());
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Quillbox\n"
                                        "Exec=") +
                         exec + QStringLiteral("\n");
    return text.toUtf8();
}

std::optional<QString> Utils::itemRefInLoginItems()
{
    const QString path = autostartEntryPath();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QFile file(path);
    // An entry that exists but cannot be read counts as absent.
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A hidden entry counts as off even though its file exists.
    if (isHiddenEntry(file.readAll())) {
        return std::nullopt;
    }
    return path;
}

bool Utils::isLaunchAtStartup()
{
    return itemRefInLoginItems().has_value();
}

void Utils::toggleLaunchAtStartup()
{
    const QString path = autostartEntryPath();
    if (path.isEmpty()) {
        return;
    }
    // A visible entry is removed. A hidden one counts as off, so the toggle goes on to write a
    // fresh entry at the same path.
    if (const auto entry = itemRefInLoginItems()) {
        QFile::remove(*entry);
        return;
    }
    // The autostart folder must exist before the write; if it cannot be made, nothing is written.
    if (!Paths::makePrivateFolder(QFileInfo(path).absolutePath())) {
        return;
    }
    Paths::writeFileAtomically(path, autostartEntryContents());
}
