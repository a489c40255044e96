#include "store/StringAdd.h"

#include "channel/RelativeDate.h"
#include "core/Utf8.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <string_view>

namespace {

const QRegularExpression& urlExpression()
{
    // Matched as a whole and with case; \d and \b follow Unicode, as ICU's do.
    static const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QStringLiteral(
            R"(\bhttps?://[a-zA-Z0-9\-.]+(?::(\d+))?(?:(?:/[a-zA-Z0-9\-._?,'+\&%$=~*!():@\\]*)+)?)")),
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// A character the expression accepts somewhere: an ASCII letter or digit, a listed mark, or
// any decimal digit (the port's \d follows Unicode).
bool isUrlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) {
        return true;
    }
    if (u < 0x80) {
        return std::u16string_view(u"-._?,'+&%$=~*!():@\\/").find(u) != std::u16string_view::npos;
    }
    return c.category() == QChar::Number_DecimalDigit;
}

} // namespace

namespace StringAdd {

bool isUrl(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    const bool www = text.size() >= 5 && text.startsWith(QLatin1String("www."));
    // What the expression can match at all, checked in one pass first: a copied text of
    // megabytes is mostly rejected by its first characters.
    if (!www && !text.startsWith(QLatin1String("http://")) &&
        !text.startsWith(QLatin1String("https://"))) {
        return false;
    }
    if (!std::all_of(text.cbegin(), text.cend(), isUrlCharacter)) {
        return false;
    }
    return urlExpression().match(www ? QStringLiteral("http://") + text : text).hasMatch();
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    // A leading byte-order mark is a character of the text like any other.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> decodeString(const QString& text)
{
    if (!text.contains(QLatin1Char('%'))) {
        return text;
    }
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        const int high = i + 1 < utf8.size() ? hexValue(utf8.at(i + 1)) : -1;
        const int low = i + 2 < utf8.size() ? hexValue(utf8.at(i + 2)) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decodeUtf8(bytes);
}

QString stringWithSize(qint64 bytes)
{
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = kilo * 1024;
    constexpr qint64 giga = mega * 1024;
    constexpr qint64 tera = giga * 1024;
    if (bytes < kilo) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < mega) {
        return QString::number(bytes / kilo) + QStringLiteral(" KB");
    }
    if (bytes < giga) {
        return QString::number(bytes / mega) + QStringLiteral(" MB");
    }
    if (bytes < tera) {
        return QString::number(bytes / giga) + QStringLiteral(" GB");
    }
    return QString();
}

QString stringWithDate(double time)
{
    return stringWithDate(time, QDateTime::currentDateTime());
}

QString stringWithDate(double time, const QDateTime& now)
{
    return RelativeDate::text(time, now);
}

} // namespace StringAdd
