#pragma once

#include <QByteArrayView>
#include <QString>

// The bytes as UTF-8 text, invalid sequences replaced, every character kept: unlike
// QString::fromUtf8, a leading byte-order mark stays in the text as U+FEFF.
inline QString utf8Text(QByteArrayView bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text.prepend(QChar(0xFEFF));
    }
    return text;
}

// The value of one hexadecimal digit of either case; -1 for any other character.
template <typename Char> constexpr int hexValue(Char c)
{
    const auto u = static_cast<char16_t>(c);
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}
