#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PBContent;
class QUrl;

// Operations the windows and the status menu call: open or mark records, mail the maker, and
// the login item (an XDG autostart entry).
class Utils {
public:
    static QString urlType();
    static QString fileURLType();

    // URL records open in the default application; file records are revealed in the file
    // manager, or the alert "File has been moved" shows when the file is gone.
    static void openContent(const std::shared_ptr<PBContent>& content);
    // Flips the marked flag of every record at once, then has the store save the flags.
    static void toggleMarked(const QList<std::shared_ptr<PBContent>>& contents,
                             std::function<void()> completion);
    // The alert shown when the desktop has no application to open `url`.
    static std::function<void()> noApplicationAlert(const QUrl& url);
    // Opens a new mail to the maker's contact address.
    static void email();
    // The maker's contact address: the setting "contactAddress", or the built-in one.
    static QString contactAddress();

    // Our autostart entry, when present and not hidden.
    static std::optional<QString> itemRefInLoginItems();
    static bool isLaunchAtStartup();
    static void toggleLaunchAtStartup();

    // Where our autostart entry lives, and what it holds for the running executable.
    static QString autostartEntryPath();
    static QByteArray autostartEntryContents();
    // One argument of an Exec line, quoted and escaped for a desktop entry's value.
    static QString quotedExecArgument(const QString& argument);
};
