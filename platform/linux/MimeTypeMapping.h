#pragma once

#include "platform/PasteboardItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One MIME type the clipboard owner offers, with what arrived for it (none when it failed).
struct MimeEntry {
    QString mime;
    std::optional<QByteArray> data;
};

// Translates between the MIME types of the Linux clipboard and our pasteboard type names.
//
// Reading: X11 meta targets, the legacy text atoms and the password-manager hint are not types;
// of several MIME types that map to one pasteboard type the first one offered wins. A
// text/uri-list gives one item per URI: file URIs as public.file-url, other schemes as
// public.url. The first item also carries every other type on the clipboard, in offer order.
// x-special/gnome-copied-files repeats the uri-list and is read only when no uri-list is offered.
// An item none of whose types delivered data is left out; at most MaxItems items are made.
// Writing: each pasteboard type becomes the MIME types other applications look for.
class MimeTypeMapping {
public:
    static const QString PasswordHintMime; // "x-kde-passwordManagerHint"
    static const QString UriListMime;      // "text/uri-list"
    static const QString GnomeFilesMime;   // "x-special/gnome-copied-files"
    static const QString MozUrlMime;       // "text/x-moz-url"
    // Items one offer makes at most: a file manager's copy of a few hundred files fits.
    static constexpr qsizetype MaxItems = 1000;

    // The pasteboard type for an offered MIME type; empty for targets that are not types.
    static QString typeForMime(const QString& mime);
    // Whether `mime` is a selection target of the X protocol rather than a data type.
    static bool isMetaTarget(const QString& mime);

    // The pasteboard items for what the owner offered, in offer order.
    static QList<PasteboardItem> items(const QList<MimeEntry>& offered);

    // The MIME types and bytes to offer for one representation of ours.
    static QList<std::pair<QString, QByteArray>> mimeForType(const QString& type,
                                                             const QByteArray& data);

    // The URIs of a text/uri-list: CRLF (or LF) separated, '#' comment lines skipped.
    static QStringList parseUriList(const QByteArray& data);
    // The URIs of x-special/gnome-copied-files ("copy" or "cut", then one URI per line).
    static QStringList parseGnomeCopiedFiles(const QByteArray& data);
    // The URL of a text/x-moz-url (URL, line break, title; UTF-8 or UTF-16) as UTF-8; none
    // when there is no URL in it.
    static std::optional<QByteArray> urlFromMozUrl(const QByteArray& data);
    // Whether the target is a password manager's hint, whatever the case of its name.
    static bool isPasswordHint(const QString& mime);
    // Whether a password manager marked the offer as secret ("secret" in any case, with white
    // space or NULs around it); a hint offered but not delivered counts as secret.
    static bool isMarkedSecret(const QList<MimeEntry>& offered);
};
