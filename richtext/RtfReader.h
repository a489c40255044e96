#pragma once

#include <QByteArrayView>

class QTextDocument;

// Reads RTF, as word processors and the macOS text system write it, into a text document:
// groups, control words, \u with its fallback count, \'hh in the code page of the document or
// of the current font, bold, italic, underline, strike-through, font size, the colour table,
// paragraphs and their alignment and indents, and the result text of fields (links keep their
// address). Destinations it does not show (font and colour tables, pictures, style sheets,
// document information, anything marked \*) are skipped.
//
// The input comes from other programs: the reader never recurses, nests at most `maxDepth`
// groups (deeper groups are read as part of the group that holds them), skips \bin data without
// reading past the end, and stops adding to the document once it holds `maxCharacters`
// characters or `maxParagraphs` paragraphs. It may run on any thread.
class RtfReader {
public:
    static constexpr int maxDepth = 256;
    static constexpr qsizetype maxCharacters = 4'000'000;
    static constexpr qsizetype maxParagraphs = 100'000;

    // Replaces the document's content with the text of the RTF. False, with the document left
    // empty, when the bytes do not begin as RTF does ("{\rtf", after optional white space).
    static bool read(QByteArrayView rtf, QTextDocument& document);

    // Whether the bytes begin as RTF does.
    static bool looksLikeRtf(QByteArrayView bytes);
};
