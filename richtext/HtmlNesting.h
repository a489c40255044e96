#pragma once

#include <QString>

// Copied HTML whose elements nest without bound costs Qt's text layout far more than its size
// suggests: 100,000 nested <div> or <b> hold the parser and the layout for minutes, and nested
// tables cost twice as much for every level (a 690-byte copy of 20 levels: 51 s). This pass
// drops the tags below `maxDepth` open elements and the tables below `maxTableDepth` open
// tables, keeping their text; everything else passes as it is. It reads tags as browsers do in
// the large (quoted attribute values, comments, the raw text of <script> and <style>), not
// exactly: it only bounds the nesting the layout will see.
namespace HtmlNesting {

inline constexpr int maxDepth = 64;
inline constexpr int maxTableDepth = 4;

QString bounded(const QString& html);

} // namespace HtmlNesting
