/*
 * Breaks long lines by inserting a newline before each character that would be the 251st since the
 * last line break of any kind. The output is built only once a break is needed, and copied in
 * slices between breaks.
 */
#include "richtext/PreviewText.h"

namespace PreviewText {

namespace {

bool endsLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

} // namespace

QString withShortLines(QString text)
{
    QString result;
    qsizetype copied = 0; // text before this is in `result`
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (endsLine(c)) {
            run = 0;
            continue;
        }
        // Never between the two halves of a surrogate pair.
        if (run >= maxLineLength && !c.isLowSurrogate()) {
            if (result.isEmpty()) {
                result.reserve(text.size() + text.size() / maxLineLength + 1);
            }
            result.append(QStringView(text).sliced(copied, i - copied));
            result.append(u'\n');
            copied = i;
            run = 0;
        }
        ++run;
    }
    // No break was needed, so the input is returned untouched.
    if (copied == 0) {
        return text;
    }
    result.append(QStringView(text).sliced(copied));
    return result;
}

} // namespace PreviewText
