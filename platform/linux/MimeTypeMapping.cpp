/*
 * Translates between the MIME names offered on the Linux clipboard and the pasteboard's type
 * names, in both directions. items() is the reading path: it compares names in normalized form,
 * turns a URI list into one item per URI, and merges every other offered type into the first item
 * through typeForMime, where the first offer of each type wins. Mozilla URL data is decoded on the
 * way, a first item with no delivered data is dropped, and isMarkedSecret adds a Concealed marker
 * to every item. mimeForType is the writing path, naming each of our types the way other
 * applications look for it. Every function is static and stateless; the lookup tables are built
 * once on first use.
 */
#include "platform/linux/MimeTypeMapping.h"

#include "core/Log.h"
#include "platform/PasteboardTypes.h"

#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cctype>

const QString MimeTypeMapping::PasswordHintMime = QStringLiteral("x-kde-passwordManagerHint");
const QString MimeTypeMapping::UriListMime = QStringLiteral("text/uri-list");
const QString MimeTypeMapping::GnomeFilesMime = QStringLiteral("x-special/gnome-copied-files");
const QString MimeTypeMapping::MozUrlMime = QStringLiteral("text/x-moz-url");

namespace {

// MIME names compare without case and without blanks around parameters.
QString normalized(const QString& mime)
{
    // Removes every space, not only the ones next to parameters: "Text/Plain; charset=UTF-8"
    // becomes "text/plain;charset=utf-8", which is a key of the table in typeForMime.
    QString result = mime.toLower();
    result.remove(QLatin1Char(' '));
    return result;
}

bool isLegacyTextAtom(const QString& mime)
{
    // These are compared with case, as X atom names are. typeForMime returns empty for them, and
    // the reader maps UTF8_STRING and STRING to text/plain itself when it needs them.
    static const QSet<QString> atoms = {QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"),
                                        QStringLiteral("TEXT"), QStringLiteral("COMPOUND_TEXT")};
    return atoms.contains(mime);
}

QString typeForUri(const QString& uri)
{
    return uri.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? PasteboardTypes::FileURL
                                                                       : PasteboardTypes::URL;
}

// Splits on LF only. trimmed() removes the CR of a CRLF line along with other edge blanks. `skip`
// drops leading lines; blank lines and '#' lines are ignored, and nothing checks that a line is a
// well-formed URI.
QStringList uriLines(QByteArrayView data, qsizetype skip)
{
    QStringList uris;
    const QList<QByteArray> lines = data.toByteArray().split('\n');
    for (qsizetype i = skip; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        uris.append(QString::fromUtf8(line));
    }
    return uris;
}

} // namespace

bool MimeTypeMapping::isMetaTarget(const QString& mime)
{
    // Matched with case, as X atom names; "targets" in lower case is not a meta target.
    static const QSet<QString> targets = {
        QStringLiteral("TARGETS"),          QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"),        QStringLiteral("SAVE_TARGETS"),
        QStringLiteral("DELETE"),           QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"),  QStringLiteral("INCR"),
        QStringLiteral("CLIPBOARD_MANAGER")};
    return targets.contains(mime);
}

QString MimeTypeMapping::typeForMime(const QString& mime)
{
    // A password hint is not a type of its own; isMarkedSecret reads it instead.
    if (mime.isEmpty() || isMetaTarget(mime) || isLegacyTextAtom(mime) || isPasswordHint(mime)) {
        return {};
    }
    // Keys are in normalized form, because the lookup below normalizes the name first.
    // text/uri-list maps to the file URL type here, but items() expands URI lists itself and does
    // not use this entry.
    static const QHash<QString, QString> known = {
        {QStringLiteral("text/plain"), PasteboardTypes::String},
        {QStringLiteral("text/plain;charset=utf-8"), PasteboardTypes::String},
        {QStringLiteral("text/plain;charset=utf8"), PasteboardTypes::String},
        {QStringLiteral("text/html"), PasteboardTypes::HTML},
        {QStringLiteral("text/rtf"), PasteboardTypes::RTF},
        {QStringLiteral("application/rtf"), PasteboardTypes::RTF},
        // LibreOffice offers its RTF under this name too.
        {QStringLiteral("text/richtext"), PasteboardTypes::RTF},
        {QStringLiteral("image/png"), PasteboardTypes::PNG},
        {QStringLiteral("image/tiff"), PasteboardTypes::TIFF},
        {QStringLiteral("application/pdf"), PasteboardTypes::PDF},
        {QStringLiteral("text/uri-list"), PasteboardTypes::FileURL},
        {QStringLiteral("text/x-moz-url"), PasteboardTypes::URL},
    };
    // An unknown name becomes its own type, kept as offered and not normalized:
    // "application/X-Foo" stays "application/X-Foo".
    return known.value(normalized(mime), mime);
}

QStringList MimeTypeMapping::parseUriList(const QByteArray& data)
{
    return uriLines(data, 0);
}

QStringList MimeTypeMapping::parseGnomeCopiedFiles(const QByteArray& data)
{
    // The skipped first line is the "copy" or "cut" word; which of the two it was is not reported.
    return uriLines(data, 1);
}

std::optional<QByteArray> MimeTypeMapping::urlFromMozUrl(const QByteArray& data)
{
    QString text;
    // encodingForData only recognizes a byte-order mark. A UTF-8 mark falls through to the UTF-8
    // branch, and its decoded U+FEFF is removed below.
    const auto bom = QStringConverter::encodingForData(data);
    if (bom && *bom != QStringConverter::Utf8) {
        text = QStringDecoder(*bom).decode(data);
    } else if (data.size() >= 2 && data.at(0) != 0 && data.at(1) == 0) {
        // Browsers write it as UTF-16 without a byte-order mark.
        text = QStringDecoder(QStringConverter::Utf16LE).decode(data);
    } else if (data.size() >= 2 && data.at(0) == 0 && data.at(1) != 0) {
        // UTF-16BE without a mark: a zero first byte followed by a non-zero byte, as in 00 68 for
        // "h".
        text = QStringDecoder(QStringConverter::Utf16BE).decode(data);
    } else {
        // Anything else is read as UTF-8, including data shorter than two bytes.
        text = QString::fromUtf8(data);
    }
    // A mark that decoding left in place would otherwise become part of the URL.
    if (text.startsWith(QChar(0xfeff))) {
        text.remove(0, 1);
    }
    // Only the first line is the URL; the title after the line break is dropped.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    // NULs are stripped so a terminator or stray UTF-16 zero bytes do not become part of the URL.
    const QString url = (end < 0 ? text : text.left(end)).remove(QChar(0)).trimmed();
    // Without a URL the caller keeps the type but with no data.
    if (url.isEmpty()) {
        return std::nullopt;
    }
    return url.toUtf8();
}

bool MimeTypeMapping::isPasswordHint(const QString& mime)
{
    return mime.compare(PasswordHintMime, Qt::CaseInsensitive) == 0;
}

bool MimeTypeMapping::isMarkedSecret(const QList<MimeEntry>& offered)
{
    for (const auto& entry : offered) {
        if (!isPasswordHint(entry.mime)) {
            continue;
        }
        // A hint that could not be read may have said so: fail closed.
        if (!entry.data) {
            // The hint was offered, but nothing was read from it.
            return true;
        }
        // Managers write "secret" in their own ways: another case, a line break or a NUL after.
        QByteArrayView value(*entry.data);
        // Trailing NULs and white space are trimmed, but only white space at the front:
        // "Secret\r\n\0" becomes "Secret", which matches.
        while (!value.isEmpty() && (value.back() == '\0' || std::isspace(uchar(value.back())))) {
            value.chop(1);
        }
        while (!value.isEmpty() && std::isspace(uchar(value.front()))) {
            value = value.sliced(1);
        }
        // After trimming the match must be exact: "secretive" or "not secret" do not count.
        if (value.compare("secret", Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QList<PasteboardItem> MimeTypeMapping::items(const QList<MimeEntry>& offered)
{
    // Compares normalized names, so the lower-case constants match any capitalization of the
    // offered name.
    const auto offers = [&](const QString& mime) {
        for (const auto& entry : offered) {
            if (normalized(entry.mime) == mime) {
                return true;
            }
        }
        return false;
    };
    // Decided before the loop, so a gnome-copied-files entry offered before the uri-list is
    // skipped as well.
    const bool hasUriList = offers(UriListMime);

    PasteboardItem first;
    QList<PasteboardItem> more;
    QSet<QString> seen;
    const auto addUris = [&](const QStringList& uris) {
        if (uris.size() > MaxItems) {
            qCInfo(lcPlatform, "clipboard: %lld URIs offered; the first %lld become items",
                   static_cast<long long>(uris.size()), static_cast<long long>(MaxItems));
        }
        for (qsizetype i = 0; i < std::min(uris.size(), MaxItems); ++i) {
            const QString type = typeForUri(uris.at(i));
            if (i > 0) {
                PasteboardItem item;
                item.append(type, uris.at(i).toUtf8());
                more.append(item);
            } else if (!seen.contains(type)) {
                seen.insert(type);
                first.append(type, uris.at(i).toUtf8());
            }
        }
    };

    for (const auto& entry : offered) {
        const QString mime = normalized(entry.mime);
        if (mime == UriListMime || (mime == GnomeFilesMime && !hasUriList)) {
            // An undelivered list still shows the file URL type in the first item, with no data.
            if (!entry.data) {
                if (!seen.contains(PasteboardTypes::FileURL)) {
                    seen.insert(PasteboardTypes::FileURL);
                    first.append(PasteboardTypes::FileURL, std::nullopt);
                }
                continue;
            }
            addUris(mime == UriListMime ? parseUriList(*entry.data)
                                        : parseGnomeCopiedFiles(*entry.data));
            continue;
        }
        // A gnome-copied-files entry that reaches here always has a uri-list next to it, and
        // repeats its URIs.
        if (mime == GnomeFilesMime) {
            continue;
        }
        // Given the name as offered; typeForMime normalizes it itself.
        const QString type = typeForMime(entry.mime);
        // The first name offered for a type wins: "text/plain" followed by
        // "text/plain;charset=utf-8" keeps only the first.
        if (type.isEmpty() || seen.contains(type)) {
            continue;
        }
        seen.insert(type);
        std::optional<QByteArray> data = entry.data;
        // The Mozilla format becomes its UTF-8 URL, or no data when no URL is found in it.
        if (data && mime == MozUrlMime) {
            data = urlFromMozUrl(*data);
        }
        // Types whose read failed are kept with no data, so the item still lists them.
        first.append(type, data);
    }

    QList<PasteboardItem> result;
    // An item none of whose types arrived is no item.
    const auto delivered = [](const PasteboardItem& item) {
        const QStringList types = item.types();
        return std::any_of(types.begin(), types.end(),
                           [&](const QString& type) { return item.dataForType(type).has_value(); });
    };
    // Only the first item can be empty of data; every item in `more` was built with its URI.
    if (delivered(first)) {
        result.append(first);
    }
    result.append(more);
    if (isMarkedSecret(offered)) {
        for (auto& item : result) {
            // Every item gets the marker with empty data, the URI items included.
            item.append(PasteboardTypes::Concealed, QByteArray());
        }
    }
    return result;
}

QList<std::pair<QString, QByteArray>> MimeTypeMapping::mimeForType(const QString& type,
                                                                   const QByteArray& data)
{
    // Offered under both names, because readers differ in which of the two they ask for.
    if (type == PasteboardTypes::String) {
        return {{QStringLiteral("text/plain"), data},
                {QStringLiteral("text/plain;charset=utf-8"), data}};
    }
    if (type == PasteboardTypes::FileURL) {
        const QByteArray uri = data.trimmed();
        return {{UriListMime, uri + "\r\n"}, {GnomeFilesMime, "copy\n" + uri}};
    }
    if (type == PasteboardTypes::URL) {
        // Browsers read text/x-moz-url as UTF-16: the URL, then a line break (and a title).
        const QString line = QString::fromUtf8(data.trimmed()) + QLatin1Char('\n');
        // UTF-16LE without a byte-order mark, the form that urlFromMozUrl's second branch reads
        // back.
        return {{MozUrlMime, QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(line))}};
    }
    static const QHash<QString, QString> known = {
        {PasteboardTypes::HTML, QStringLiteral("text/html")},
        {PasteboardTypes::RTF, QStringLiteral("text/rtf")},
        {PasteboardTypes::PNG, QStringLiteral("image/png")},
        {PasteboardTypes::TIFF, QStringLiteral("image/tiff")},
        {PasteboardTypes::PDF, QStringLiteral("application/pdf")},
    };
    // Types without an entry are offered under their own name, the reverse of typeForMime's
    // pass-through.
    return {{known.value(type, type), data}};
}
