#pragma once

#include <QString>

// Plain text as the previews show it. A text layout lays out a whole paragraph at once, and
// one line of a megabyte (a minified script, a file without line breaks) holds it for minutes;
// so no line of a preview is longer than `maxLineLength` characters: longer ones are broken.
namespace PreviewText {

inline constexpr qsizetype maxLineLength = 250;

QString withShortLines(QString text);

} // namespace PreviewText
