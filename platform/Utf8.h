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
