/*
 * Reads RTF into a QTextDocument in one forward pass over the bytes. run dispatches braces,
 * control words and text. Each group pushes a copy of the current GroupState and its closing brace
 * pops it, so formatting and the destination (shown text, skipped, font table, colour table or
 * field instruction) revert at the brace. Text collects in pending_, with raw code-page bytes in
 * pendingBytes_ decoded by the current font's or the document's code page. flush writes the
 * collected text to the cursor in the current character format before any format, destination or
 * paragraph change. Limits on group depth, characters and paragraphs bound the work.
 */
#include "richtext/RtfReader.h"

#include "core/Utf8.h"

#include <QColor>
#include <QList>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <vector>

namespace {

// Where a group's content goes: Text is shown, Skip drops everything, the tables fill fonts_ and
// colours_, and FieldInstruction collects instruction_.
enum class Destination { Text, Skip, FontTable, ColorTable, FieldInstruction };

// What a group changes and its closing brace restores.
struct GroupState {
    Destination destination = Destination::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0;  // -1 subscript, 1 superscript
    int fontSize = 24; // half-points
    int colour = 0;    // index into the colour table; 0 is "auto"
    int background = 0;
    int font = -1;
    int unicodeSkip = 1; // fallback characters after each \u
    QString link;        // the address of the field whose result this is
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;

    void resetCharacter()
    {
        bold = italic = underline = strike = false;
        vertical = 0;
        fontSize = 24;
        colour = background = 0;
        font = -1;
    }
    void resetParagraph()
    {
        alignment = Qt::AlignLeft;
        leftIndent = rightIndent = firstIndent = spaceBefore = spaceAfter = 0;
    }
};

struct Font {
    QString name;
    int codePage = 0; // 0: the document's
};

// A word's parameter, saturated to int.
struct ControlWord {
    // A view into the input, cut at 32 letters.
    QByteArrayView name;
    bool hasParameter = false;
    int parameter = 0;
};

// Maps an RTF \fcharset value to a code page; unlisted values give 0, which codePage() reads as
// the document's own.
int codePageOfCharset(int charset)
{
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return 0; // 0 ANSI, 1 default, 2 symbol: the document's code page
    }
}

// The codec name given to QStringDecoder; unlisted code pages become "windows-<n>", so 1250 gives
// "windows-1250". decoder() falls back to windows-1252 when Qt does not know the name.
QByteArray decoderName(int codePage)
{
    switch (codePage) {
    case 932:
        return "windows-31j";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 1361:
        return "johab";
    case 10000:
        return "macintosh";
    case 65001:
        return "UTF-8";
    case 437:
    case 850:
    case 852:
    case 866:
        return "IBM" + QByteArray::number(codePage);
    default:
        return "windows-" + QByteArray::number(codePage);
    }
}

// Code pages in which a byte at or above 0x80 leads a two-byte character whose second byte may be
// below 0x80; addByte keeps such a trail byte with its lead.
bool isDoubleByte(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           codePage == 1361;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Destinations whose text is never shown, when they come without \*.
bool isSkippedDestination(QByteArrayView word)
{
    static const QByteArrayView words[] = {
        "stylesheet",   "info",       "pict",       "object",    "header",    "headerl",
        "headerr",      "headerf",    "footer",     "footerl",   "footerr",   "footerf",
        "footnote",     "annotation", "atnid",      "atnauthor", "listtable", "listoverridetable",
        "revtbl",       "rsidtbl",    "xmlnstbl",   "filetbl",   "themedata", "colorschememapping",
        "latentstyles", "datastore",  "generator",  "bkmkstart", "bkmkend",   "txe",
        "xe",           "tc",         "nonshppict", "private",   "pgdsctbl",  "mmathPr"};
    // Only exact names match; an unknown group without \* keeps its text in the document.
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Holds all state for reading one input. run reads from pos_ to the end, so a second call finds
// nothing left.
class Reader {
public:
    Reader(QByteArrayView input, QTextDocument& document)
        : input_(input), document_(document), cursor_(&document)
    {
    }

    void run();

private:
    void readControl();
    ControlWord readWord();
    void handleWord(const ControlWord& word);
    void handleSymbol(char symbol);
    bool handleDestination(QByteArrayView name);
    void handleCharacterWord(const ControlWord& word);
    void openGroup();
    void closeGroup();

    // Text of the current group, in its destination.
    void addText(QChar c);
    void addByte(char byte);
    void addUnit(int unit);
    bool skippingFallback();

    void flush();
    void flushBytes();
    void endParagraph();
    void beginParagraphIfNeeded();
    QTextCharFormat characterFormat() const;
    QTextBlockFormat blockFormat() const;
    int codePage() const;
    QStringDecoder* decoder(int codePage);

    GroupState& state() { return states_.back(); }
    const GroupState& state() const { return states_.back(); }

    QByteArrayView input_;
    qsizetype pos_ = 0;
    QTextDocument& document_;
    QTextCursor cursor_;

    std::vector<GroupState> states_{GroupState{}};
    int extraDepth_ = 0; // groups opened past maxDepth, read as part of their parent
    // Set by \* and cleared by the next brace, byte or word, so it applies only to the word right
    // after it.
    bool ignorableNext_ = false;
    int fallbackToSkip_ = 0;

    // Stays the default until \ansicpg, \mac, \pc or \pca changes it.
    int documentCodePage_ = 1252;
    int defaultFont_ = -1;
    std::map<int, Font> fonts_;
    int fontNumber_ = -1; // the font table entry being read
    QString fontName_;
    QList<QColor> colours_;
    // Components of the colour entry being read; colourGiven_ tells an entry with no components
    // (auto) apart from black.
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourGiven_ = false;
    QString instruction_;
    // The HYPERLINK address of the last field instruction, handed to the \fldrslt group that
    // follows it.
    QString fieldLink_;

    // Decoded text not yet inserted; pendingBytes_ holds code-page bytes not yet decoded.
    QString pending_;
    QByteArray pendingBytes_;
    std::map<int, std::unique_ptr<QStringDecoder>> decoders_;
    // False until the current block has had its block format set; endParagraph resets it.
    bool paragraphStarted_ = false;
    qsizetype characters_ = 0;
    // Starts at 1 because an empty document already holds one block.
    qsizetype paragraphs_ = 1;
    bool full_ = false;
};

void Reader::run()
{
    document_.clear();
    cursor_ = QTextCursor(&document_);
    // One edit for the whole read: outside an edit each insert lays out its whole paragraph
    // again to place the cursor, which costs minutes for a long paragraph.
    cursor_.beginEditBlock();
    // Stops as soon as full_ is set, leaving the rest of the input unread.
    while (pos_ < input_.size() && !full_) {
        const char c = input_[pos_];
        switch (c) {
        case '{':
            ++pos_;
            openGroup();
            break;
        case '}':
            ++pos_;
            closeGroup();
            break;
        case '\\':
            ++pos_;
            readControl();
            break;
        // Raw line breaks are not text in RTF; only \par and its kin end a paragraph.
        case '\r':
        case '\n':
            ++pos_;
            break;
        default:
            ++pos_;
            ignorableNext_ = false;
            if (skippingFallback()) {
                break;
            }
            addByte(c);
            break;
        }
    }
    // Writes out any text still pending, even when the braces were unbalanced.
    flush();
    cursor_.endEditBlock();
}

void Reader::openGroup()
{
    ignorableNext_ = false;
    // A brace ends any fallback still being skipped.
    fallbackToSkip_ = 0;
    // Past maxDepth no state is pushed; extra groups share their parent's state, so formatting
    // they set outlives their closing brace.
    if (static_cast<int>(states_.size()) >= RtfReader::maxDepth) {
        ++extraDepth_;
        return;
    }
    states_.push_back(states_.back());
}

void Reader::closeGroup()
{
    ignorableNext_ = false;
    fallbackToSkip_ = 0;
    if (extraDepth_ > 0) {
        --extraDepth_;
        return;
    }
    if (states_.size() == 1) {
        return; // an unbalanced brace
    }
    // The closing group's text is written in its own format before its state pops.
    flush();
    const Destination ending = state().destination;
    states_.pop_back();
    const Destination parent = state().destination;
    // Only leaving the outermost instruction group parses it; nested groups append to the same
    // instruction_. 'HYPERLINK "a b" \o x' gives "a b", and an unquoted 'HYPERLINK x \l y' gives
    // "x".
    if (ending == Destination::FieldInstruction && parent != Destination::FieldInstruction) {
        // HYPERLINK "address" [switches]
        const QString text = instruction_.trimmed();
        instruction_.clear();
        if (text.startsWith(QLatin1String("HYPERLINK"))) {
            QString rest = text.mid(9).trimmed();
            if (rest.startsWith(QLatin1Char('"'))) {
                const qsizetype end = rest.indexOf(QLatin1Char('"'), 1);
                // An unclosed quote takes the rest of the text.
                fieldLink_ = rest.mid(1, end < 0 ? -1 : end - 1);
            } else {
                fieldLink_ = rest.section(QLatin1Char(' '), 0, 0);
            }
        }
    }
    // Leaving the font table forgets the entry in progress, so no later byte lands in a font name.
    if (ending == Destination::FontTable && parent != Destination::FontTable) {
        fontNumber_ = -1;
        fontName_.clear();
    }
}

// Spends one fallback character; returns true while any remained.
bool Reader::skippingFallback()
{
    if (fallbackToSkip_ > 0) {
        --fallbackToSkip_;
        return true;
    }
    return false;
}

void Reader::readControl()
{
    if (pos_ >= input_.size()) {
        return;
    }
    const char c = input_[pos_];
    if (!isLetter(c)) {
        ++pos_;
        if (c == '\'') {
            int value = -1;
            // Both hex digits must be valid. Otherwise nothing past the quote is consumed and no
            // byte is added, though the escape still spends a fallback character.
            if (pos_ + 1 < input_.size()) {
                const int high = hexValue(input_[pos_]);
                const int low = hexValue(input_[pos_ + 1]);
                if (high >= 0 && low >= 0) {
                    value = high * 16 + low;
                    pos_ += 2;
                }
            }
            ignorableNext_ = false;
            if (skippingFallback() || value < 0) {
                return;
            }
            addByte(static_cast<char>(value));
            return;
        }
        // \* marks the next word's group as ignorable when that word is not a destination this
        // reader knows.
        if (c == '*') {
            ignorableNext_ = true;
            return;
        }
        ignorableNext_ = false;
        if (skippingFallback()) {
            return;
        }
        handleSymbol(c);
        return;
    }
    const ControlWord word = readWord();
    const bool ignorable = ignorableNext_;
    ignorableNext_ = false;

    if (word.name == "bin") {
        // Raw bytes follow; they are never text, even while a fallback is skipped.
        const qsizetype length = word.parameter > 0 ? word.parameter : 0;
        // The length is clamped to the input left, so a \bin with a huge parameter ends the read
        // instead of running past it.
        pos_ += std::min(length, input_.size() - pos_);
        // The whole binary run counts as one fallback character.
        skippingFallback();
        return;
    }
    // Inside a skipped group, words do nothing; only braces and \bin still affect the read.
    if (skippingFallback() || state().destination == Destination::Skip) {
        return;
    }
    if (handleDestination(word.name)) {
        return;
    }
    // A \* word that is not a known destination drops the text of its group.
    if (ignorable) {
        flush();
        state().destination = Destination::Skip;
        return;
    }
    handleWord(word);
}

ControlWord Reader::readWord()
{
    ControlWord word;
    const qsizetype start = pos_;
    while (pos_ < input_.size() && isLetter(input_[pos_])) {
        ++pos_;
    }
    // Names are cut to 32 letters for comparison; the letters past that are still consumed.
    word.name = input_.sliced(start, std::min<qsizetype>(pos_ - start, 32));
    bool negative = false;
    // A '-' belongs to the word only when a digit follows; otherwise it is left for the text.
    if (pos_ + 1 < input_.size() && input_[pos_] == '-' && isDigit(input_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    long long value = 0;
    while (pos_ < input_.size() && isDigit(input_[pos_])) {
        word.hasParameter = true;
        // Capped at 2^40 so long digit runs cannot overflow; the clamp below then saturates to
        // int, so \fs99999999999 gives INT_MAX.
        value = std::min<long long>(value * 10 + (input_[pos_] - '0'), 1LL << 40);
        ++pos_;
    }
    if (negative) {
        value = -value;
    }
    word.parameter = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    // One space after a word is its delimiter and belongs to the word, not to the text.
    if (pos_ < input_.size() && input_[pos_] == ' ') {
        ++pos_;
    }
    return word;
}

bool Reader::handleDestination(QByteArrayView name)
{
    Destination destination;
    if (name == "fonttbl") {
        destination = Destination::FontTable;
    } else if (name == "colortbl") {
        destination = Destination::ColorTable;
        // A new colour table replaces any earlier one; its first entry is index 0, the auto
        // colour.
        colours_.clear();
    } else if (name == "fldinst") {
        destination = Destination::FieldInstruction;
        instruction_.clear();
    } else if (name == "fldrslt") {
        flush();
        // The result group becomes shown text, carrying as its link the address from the preceding
        // instruction.
        state().destination = Destination::Text;
        state().link = fieldLink_;
        return true;
    } else if (name == "field") {
        // A new field forgets the previous address, so a result without HYPERLINK gets no link.
        fieldLink_.clear();
        return true;
    } else if (isSkippedDestination(name)) {
        destination = Destination::Skip;
    } else {
        return false;
    }
    // Text before the switch is written out under the old destination.
    flush();
    state().destination = destination;
    return true;
}

void Reader::handleSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        // Escaped braces and backslashes are literal bytes, decoded like any other byte.
        addByte(symbol);
        break;
    case '~':
        addText(QChar(0x00A0));
        break;
    case '_':
        addText(QChar(0x2011));
        break;
    case '\n':
    case '\r':
        // A backslash before a raw line break is a paragraph mark.
        endParagraph();
        break;
    default:
        break; // \- optional hyphen, \| and \: index marks
    }
}

void Reader::handleWord(const ControlWord& word)
{
    const QByteArrayView name = word.name;
    const int value = word.parameter;
    GroupState& s = state();

    // Words that stand for text.
    if (name == "par" || name == "sect" || name == "page" || name == "row") {
        endParagraph();
    } else if (name == "line") {
        addText(QChar(QChar::LineSeparator));
    } else if (name == "tab" || name == "cell") {
        addText(QChar(u'\t'));
    } else if (name == "u") {
        addUnit(value);
        fallbackToSkip_ = s.unicodeSkip;
    } else if (name == "emdash") {
        addText(QChar(0x2014));
    } else if (name == "endash") {
        addText(QChar(0x2013));
    } else if (name == "emspace") {
        addText(QChar(0x2003));
    } else if (name == "enspace") {
        addText(QChar(0x2002));
    } else if (name == "qmspace") {
        addText(QChar(0x2005));
    } else if (name == "bullet") {
        addText(QChar(0x2022));
    } else if (name == "lquote") {
        addText(QChar(0x2018));
    } else if (name == "rquote") {
        addText(QChar(0x2019));
    } else if (name == "ldblquote") {
        addText(QChar(0x201C));
    } else if (name == "rdblquote") {
        addText(QChar(0x201D));
    } else if (name == "zwj") {
        addText(QChar(0x200D));
    } else if (name == "zwnj") {
        addText(QChar(0x200C));
    }
    // Document and group settings.
    else if (name == "uc") {
        // At most 16 fallback characters, so a large count cannot swallow the text after it.
        s.unicodeSkip = std::clamp(value, 0, 16);
    } else if (name == "deff") {
        defaultFont_ = value;
    } else if (name == "ansicpg") {
        documentCodePage_ = value;
    } else if (name == "mac") {
        documentCodePage_ = 10000;
    } else if (name == "pc") {
        documentCodePage_ = 437;
    } else if (name == "pca") {
        documentCodePage_ = 850;
    } else if (s.destination == Destination::FontTable) {
        if (name == "f") {
            fontNumber_ = value;
            fontName_.clear();
            // Creates the entry, so a font without \fcharset still exists, with code page 0 (the
            // document's).
            fonts_[value];
        } else if (name == "fcharset" && fontNumber_ >= 0) {
            fonts_[fontNumber_].codePage = codePageOfCharset(value);
        } else if (name == "cpg" && fontNumber_ >= 0) {
            fonts_[fontNumber_].codePage = value;
        }
    } else if (s.destination == Destination::ColorTable) {
        if (name == "red") {
            red_ = std::clamp(value, 0, 255);
            colourGiven_ = true;
        } else if (name == "green") {
            green_ = std::clamp(value, 0, 255);
            colourGiven_ = true;
        } else if (name == "blue") {
            blue_ = std::clamp(value, 0, 255);
            colourGiven_ = true;
        }
    } else {
        handleCharacterWord(word);
    }
}

void Reader::handleCharacterWord(const ControlWord& word)
{
    const QByteArrayView name = word.name;
    const int value = word.parameter;
    // A word without a parameter, or with a non-zero one, turns its property on: \b and \b1 set
    // bold, and \b0 clears it.
    const bool on = !word.hasParameter || value != 0;
    // Text written so far keeps the format it was written in.
    flush();
    GroupState& s = state();
    if (name == "b") {
        s.bold = on;
    } else if (name == "i") {
        s.italic = on;
    } else if (name == "ul" || name == "uld" || name == "uldb" || name == "ulw" ||
               name == "uldash" || name == "ulth" || name == "ulwave") {
        s.underline = on;
    } else if (name == "ulnone") {
        s.underline = false;
    } else if (name == "strike" || name == "striked") {
        s.strike = on;
    } else if (name == "fs") {
        // Half-points, capped at 3000; zero or a negative value restores the default of 24 (12
        // pt).
        s.fontSize = value > 0 ? std::min(value, 3000) : 24;
    } else if (name == "cf") {
        // Negative indexes become 0, the auto colour.
        s.colour = std::max(value, 0);
    } else if (name == "cb" || name == "highlight") {
        s.background = std::max(value, 0);
    } else if (name == "f") {
        s.font = value;
    } else if (name == "super") {
        s.vertical = 1;
    } else if (name == "sub") {
        s.vertical = -1;
    } else if (name == "nosupersub") {
        s.vertical = 0;
    } else if (name == "plain") {
        s.resetCharacter();
    } else if (name == "pard") {
        s.resetParagraph();
    } else if (name == "ql") {
        s.alignment = Qt::AlignLeft;
    } else if (name == "qr") {
        s.alignment = Qt::AlignRight;
    } else if (name == "qc") {
        s.alignment = Qt::AlignHCenter;
    } else if (name == "qj") {
        s.alignment = Qt::AlignJustify;
    } else if (name == "li") {
        s.leftIndent = value;
    } else if (name == "ri") {
        s.rightIndent = value;
    } else if (name == "fi") {
        s.firstIndent = value;
    } else if (name == "sb") {
        s.spaceBefore = value;
    } else if (name == "sa") {
        s.spaceAfter = value;
    }
    // Every other word is ignored.
}

int Reader::codePage() const
{
    // Uses the group's font, or \deff's when the group has none; a font with code page 0 falls
    // back to the document's code page.
    const auto font = fonts_.find(state().font >= 0 ? state().font : defaultFont_);
    if (font != fonts_.end() && font->second.codePage != 0) {
        return font->second.codePage;
    }
    return documentCodePage_;
}

QStringDecoder* Reader::decoder(int codePage)
{
    auto& slot = decoders_[codePage];
    if (!slot) {
        // One cached decoder per code page; a name Qt does not know falls back to windows-1252.
        slot = std::make_unique<QStringDecoder>(decoderName(codePage).constData());
        if (!slot->isValid()) {
            slot = std::make_unique<QStringDecoder>("windows-1252");
        }
    }
    return slot.get();
}

void Reader::addByte(char byte)
{
    const Destination destination = state().destination;
    if (destination == Destination::Skip) {
        return;
    }
    // In the colour table only ';' matters: it closes an entry, adding an invalid QColor when no
    // component was given.
    if (destination == Destination::ColorTable) {
        if (byte == ';') {
            colours_.append(colourGiven_ ? QColor(red_, green_, blue_) : QColor());
            red_ = green_ = blue_ = 0;
            colourGiven_ = false;
        }
        return;
    }
    if (destination == Destination::FontTable) {
        // Font names are collected only after a \f number; control characters are dropped, and a
        // name stops growing at 256 characters.
        if (fontNumber_ < 0) {
            return;
        }
        if (byte == ';') {
            fonts_[fontNumber_].name = fontName_.trimmed();
            fontName_.clear();
        } else if (static_cast<uchar>(byte) >= 0x20 && fontName_.size() < 256) {
            fontName_.append(QLatin1Char(byte));
        }
        return;
    }
    // An ASCII byte is text by itself unless a waiting double-byte lead needs it as a trail byte.
    // Bytes below 0x20 other than tab are dropped.
    if (static_cast<uchar>(byte) < 0x80 && (pendingBytes_.isEmpty() || !isDoubleByte(codePage()))) {
        flushBytes();
        if (static_cast<uchar>(byte) >= 0x20 || byte == '\t') {
            addText(QChar(QLatin1Char(byte)));
        }
        return;
    }
    // Other bytes wait, so that a multi-byte sequence is decoded as one.
    pendingBytes_.append(byte);
}

void Reader::addUnit(int unit)
{
    if (unit < 0) {
        unit += 65536;
    }
    // A value still outside 0..0xFFFF becomes U+FFFD.
    if (unit < 0 || unit > 0xFFFF) {
        unit = QChar::ReplacementCharacter;
    }
    addText(QChar(static_cast<char16_t>(unit)));
}

void Reader::addText(QChar c)
{
    switch (state().destination) {
    case Destination::Text:
        flushBytes();
        pending_.append(c);
        // Flushes once the character limit is reached, so the cap holds without waiting for the
        // next format change.
        if (characters_ + pending_.size() >= RtfReader::maxCharacters) {
            flush();
        }
        break;
    case Destination::FieldInstruction:
        // The instruction is capped at 4096 characters.
        if (instruction_.size() < 4096) {
            instruction_.append(c);
        }
        break;
    default:
        break;
    }
}

void Reader::flushBytes()
{
    if (pendingBytes_.isEmpty()) {
        return;
    }
    // The bytes are decoded in one call, then the decoder state is reset so that a partial
    // sequence cannot join the next run.
    const QByteArray bytes = std::exchange(pendingBytes_, QByteArray());
    QStringDecoder* converter = decoder(codePage());
    QString text = converter->decode(bytes);
    converter->resetState();
    if (state().destination == Destination::FieldInstruction) {
        instruction_.append(text.left(4096 - instruction_.size()));
    } else {
        pending_.append(text);
    }
}

void Reader::beginParagraphIfNeeded()
{
    if (!paragraphStarted_) {
        cursor_.setBlockFormat(blockFormat());
        paragraphStarted_ = true;
    }
}

void Reader::flush()
{
    flushBytes();
    // Once the document is full, pending text is discarded.
    if (pending_.isEmpty() || full_) {
        pending_.clear();
        return;
    }
    // Surrogate pairs come as two \u; a half without its partner becomes a replacement.
    for (qsizetype i = 0; i < pending_.size(); ++i) {
        const QChar c = pending_[i];
        if (c.isHighSurrogate() && i + 1 < pending_.size() && pending_[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            pending_[i] = QChar::ReplacementCharacter;
        }
    }
    // Truncates to exactly the room left and marks the reader full, which stops the read loop.
    const qsizetype room = RtfReader::maxCharacters - characters_;
    if (pending_.size() >= room) {
        pending_.truncate(room);
        full_ = true;
    }
    beginParagraphIfNeeded();
    cursor_.insertText(pending_, characterFormat());
    characters_ += pending_.size();
    pending_.clear();
}

void Reader::endParagraph()
{
    // Paragraph marks in tables, field instructions or skipped groups are ignored.
    if (state().destination != Destination::Text) {
        return;
    }
    flush();
    if (full_) {
        return;
    }
    // The paragraph limit stops the read just as the character limit does.
    if (paragraphs_ >= RtfReader::maxParagraphs) {
        full_ = true;
        return;
    }
    // Properties set after the paragraph's text hold for it too.
    cursor_.setBlockFormat(blockFormat());
    cursor_.insertBlock();
    paragraphStarted_ = false;
    ++paragraphs_;
}

QTextCharFormat Reader::characterFormat() const
{
    const GroupState& s = state();
    QTextCharFormat format;
    format.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(s.italic);
    format.setFontUnderline(s.underline);
    format.setFontStrikeOut(s.strike);
    // Half-points to points: 24 gives 12 pt.
    format.setFontPointSize(s.fontSize / 2.0);
    if (s.vertical != 0) {
        format.setVerticalAlignment(s.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                   : QTextCharFormat::AlignSubScript);
    }
    // Index 0, out-of-range indexes and auto entries leave the default colour.
    if (s.colour > 0 && s.colour < colours_.size() && colours_[s.colour].isValid()) {
        format.setForeground(colours_[s.colour]);
    }
    if (s.background > 0 && s.background < colours_.size() && colours_[s.background].isValid()) {
        format.setBackground(colours_[s.background]);
    }
    const auto font = fonts_.find(s.font);
    // Names that begin with a dot are private to the system that wrote them.
    if (font != fonts_.end() && !font->second.name.isEmpty() &&
        !font->second.name.startsWith(QLatin1Char('.'))) {
        format.setFontFamilies({font->second.name});
    }
    if (!s.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(s.link);
    }
    return format;
}

QTextBlockFormat Reader::blockFormat() const
{
    // Twips are 1/20 of a point; the document counts in pixels at 96 dots per inch.
    const auto pixels = [](int twips) { return twips / 15.0; };
    const GroupState& s = state();
    QTextBlockFormat format;
    format.setAlignment(s.alignment);
    format.setLeftMargin(std::max(0.0, pixels(s.leftIndent)));
    format.setRightMargin(std::max(0.0, pixels(s.rightIndent)));
    // A first-line indent may be negative (hanging); the margins are clamped at zero.
    format.setTextIndent(pixels(s.firstIndent));
    format.setTopMargin(std::max(0.0, pixels(s.spaceBefore)));
    format.setBottomMargin(std::max(0.0, pixels(s.spaceAfter)));
    return format;
}

} // namespace

// Allows up to 64 leading whitespace bytes before "{\rtf".
bool RtfReader::looksLikeRtf(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && i < 64 &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) {
        ++i;
    }
    return bytes.sliced(i).startsWith("{\\rtf");
}

bool RtfReader::read(QByteArrayView rtf, QTextDocument& document)
{
    if (!looksLikeRtf(rtf)) {
        document.clear();
        return false;
    }
    // Anything before the first group is not part of the document.
    Reader(rtf.sliced(rtf.indexOf('{')), document).run();
    return true;
}
