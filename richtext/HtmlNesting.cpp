/*
 * Walks the HTML once, copying text, comments and tags to the output while it keeps a stack of
 * open element names. It leaves out start tags that would go deeper than maxDepth, or that would
 * nest a table deeper than maxTableDepth. The end tags of dropped elements are counted per name
 * and dropped with them. While a dropped table is open, every table-part tag inside it is dropped
 * too, so its cells never land in an outer table. End tags pop the stack back to the nearest
 * element of the same name; void and self-closed tags never enter it.
 */
#include "richtext/HtmlNesting.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace HtmlNesting {

namespace {

// Elements that have no end tag; they never enter the open stack.
bool isVoid(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("area"),     QStringLiteral("base"),  QStringLiteral("br"),
        QStringLiteral("col"),      QStringLiteral("embed"), QStringLiteral("hr"),
        QStringLiteral("img"),      QStringLiteral("input"), QStringLiteral("link"),
        QStringLiteral("meta"),     QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"),    QStringLiteral("wbr"),   QStringLiteral("keygen"),
        QStringLiteral("basefont"), QStringLiteral("frame"), QStringLiteral("isindex")};
    return names.contains(name);
}

// Elements that a start tag of the same kind closes (or, for cells and rows, their kin).
bool closesSibling(const QString& open, const QString& starting)
{
    if (open == starting) {
        static const QSet<QString> names = {QStringLiteral("p"),  QStringLiteral("li"),
                                            QStringLiteral("dt"), QStringLiteral("dd"),
                                            QStringLiteral("tr"), QStringLiteral("td"),
                                            QStringLiteral("th"), QStringLiteral("option")};
        return names.contains(open);
    }
    const bool cells = (open == QLatin1String("td") || open == QLatin1String("th")) &&
                       (starting == QLatin1String("td") || starting == QLatin1String("th"));
    const bool items = (open == QLatin1String("dt") || open == QLatin1String("dd")) &&
                       (starting == QLatin1String("dt") || starting == QLatin1String("dd"));
    return cells || items;
}

bool isTablePart(const QString& name)
{
    static const QSet<QString> names = {QStringLiteral("table"), QStringLiteral("tr"),
                                        QStringLiteral("td"),    QStringLiteral("th"),
                                        QStringLiteral("tbody"), QStringLiteral("thead"),
                                        QStringLiteral("tfoot"), QStringLiteral("caption"),
                                        QStringLiteral("col"),   QStringLiteral("colgroup")};
    return names.contains(name);
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

// The end of the tag that starts at `from` ('<'): the index just past its '>', quoted values
// skipped; the text's end when it has none.
qsizetype tagEnd(const QString& html, qsizetype from)
{
    QChar quote;
    // A quote opens only outside quotes and closes only on the same character, so a '>' inside
    // either kind of quoted value does not end the tag.
    for (qsizetype i = from + 1; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return html.size();
}

} // namespace

QString bounded(const QString& html)
{
    QString out;
    out.reserve(html.size());
    std::vector<QString> open;   // the elements open now, outermost first
    QHash<QString, int> dropped; // start tags left out, by name, whose end tags go too
    int tables = 0;              // tables among `open`
    int droppedTables = 0;       // tables left out that are still open
    qsizetype i = 0;
    while (i < html.size()) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0) {
            out.append(QStringView(html).sliced(i));
            break;
        }
        out.append(QStringView(html).sliced(i, lt - i));
        // A comment is copied whole, through "-->" or to the end when it is unterminated, so tags
        // inside it are neither counted nor dropped.
        if (html.mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), lt + 4);
            const qsizetype end = close < 0 ? html.size() : close + 3;
            out.append(QStringView(html).sliced(lt, end - lt));
            i = end;
            continue;
        }
        const qsizetype end = tagEnd(html, lt);
        const QStringView tag = QStringView(html).sliced(lt, end - lt);
        i = end;
        // For "</b>", n is 2 and the name starts after the slash; for "<b>" it starts at 1.
        const bool closing = tag.size() > 1 && tag.at(1) == u'/';
        qsizetype n = closing ? 2 : 1;
        qsizetype nameEnd = n;
        while (nameEnd < tag.size() && isNameChar(tag.at(nameEnd))) {
            ++nameEnd;
        }
        if (nameEnd == n) {
            out.append(tag); // "<!doctype>", "<?xml>", a lone "<"
            continue;
        }
        // Names are compared in lower case, so <B> and </b> match.
        const QString name = tag.sliced(n, nameEnd - n).toString().toLower();
        if (closing) {
            // An end tag whose start tag was dropped goes too, one for each dropped start of that
            // name; that count is spent before the open stack is searched.
            if (auto found = dropped.find(name); found != dropped.end() && *found > 0) {
                --*found;
                if (name == QLatin1String("table")) {
                    --droppedTables;
                }
                continue;
            }
            // Inside a dropped table, table-part end tags are dropped along with it.
            if (droppedTables > 0 && isTablePart(name)) {
                continue;
            }
            // Pops everything above the nearest open element of this name, as implied end tags:
            // with [div, b, i] open, "</b>" leaves [div]. An end tag with no open match leaves the
            // stack as it is but is still copied.
            for (auto it = open.rbegin(); it != open.rend(); ++it) {
                if (*it == name) {
                    const auto from = std::next(it).base();
                    for (auto at = from; at != open.end(); ++at) {
                        tables -= *at == QLatin1String("table");
                    }
                    open.erase(from, open.end());
                    break;
                }
            }
            out.append(tag);
            continue;
        }
        // Void and self-closing tags add no depth; inside a dropped table, those that are table
        // parts (col) are still left out.
        if (isVoid(name) || tag.endsWith(QLatin1String("/>"))) {
            if (!(droppedTables > 0 && isTablePart(name))) {
                out.append(tag);
            }
            continue;
        }
        // An open p, li, dt, dd, cell, row or option closes when its sibling starts, so 1,000 <li>
        // without end tags stay at one level.
        if (!open.empty() && closesSibling(open.back(), name)) {
            open.pop_back();
        }
        const bool table = name == QLatin1String("table");
        // Inside a dropped table, its parts are left out without being counted, just as their end
        // tags are.
        if (droppedTables > 0 && isTablePart(name) && !table) {
            continue;
        }
        // The start tag is dropped and counted when 64 elements are open, when it would be a 5th
        // nested table, or when it is a table inside a dropped table. Its content is still copied,
        // at the depth of its parent.
        if (open.size() >= size_t(maxDepth) ||
            (table && (tables >= maxTableDepth || droppedTables > 0))) {
            ++dropped[name];
            droppedTables += table;
            continue;
        }
        open.push_back(name);
        tables += table;
        out.append(tag);
        if (name == QLatin1String("script") || name == QLatin1String("style") ||
            name == QLatin1String("textarea") || name == QLatin1String("title")) {
            // Raw text up to the end tag: a '<' in it starts no tag.
            const QString endTag = QStringLiteral("</") + name;
            // Searches case-insensitively for "</script" and the like. The raw text is copied as
            // it is, and the end tag is read as a normal tag on the next turn of the loop.
            const qsizetype close = html.indexOf(endTag, i, Qt::CaseInsensitive);
            const qsizetype stop = close < 0 ? html.size() : close;
            out.append(QStringView(html).sliced(i, stop - i));
            i = stop;
        }
    }
    return out;
}

} // namespace HtmlNesting
