/*
 * Clipboard records whose fields live in one Fields block, either on the heap or placed in a
 * RecordArena with the loaded keyword's UTF-8 bytes right behind it. Values many records repeat
 * (pasteboard types, application, data folder) go through process-wide interners; uuids and data
 * paths are kept in a compact binary form when their text is canonical and rebuilt on demand;
 * keywords stay in one of three forms. Data blocks, the file path and the extension summary are
 * worked out lazily, once, in a Derived block created on first need.
 */
#include "store/PBContent.h"

#include "channel/PBContent_Extension.h"
#include "core/Utf8.h"
#include "platform/PasteboardTypes.h"
#include "store/DataManager.h"
#include "store/PBContentFields.h"
#include "store/StringAdd.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <mutex>

namespace {

// Hands out one shared copy of equal values, so a hundred thousand records with the same
// types, application or folder hold one allocation between them.
template <typename T> class Interner {
public:
    // A per-thread ring of the last 16 values handed out; a hit returns the interned copy without
    // locking.
    T intern(const T& value)
    {
        // A reload's builders hand the same values over and over, shared or equal (a data
        // folder is cut from each path anew): those are known without taking the lock.
        thread_local std::array<T, 16> recent;
        thread_local std::size_t next = 0;
        for (const T& known : recent) {
            // isSharedWith is a pointer test that catches the same value passed again; the size
            // test spares most full comparisons.
            if (known.isSharedWith(value) ||
                (!known.isEmpty() && known.size() == value.size() && known == value)) {
                return known;
            }
        }
        // Under the lock the set either gives the copy it already holds or keeps this one, so
        // equal values from any thread end up sharing one.
        T shared = value;
        {
            std::lock_guard lock(mutex_);
            const auto found = values_.constFind(value);
            if (found != values_.cend()) {
                shared = *found;
            } else {
                values_.insert(value);
            }
        }
        // The oldest slot of the ring is overwritten: next counts up and wraps modulo 16.
        recent[next++ % recent.size()] = shared;
        return shared;
    }

private:
    std::mutex mutex_;
    QSet<T> values_;
};

Interner<QString>& stringInterner()
{
    static Interner<QString> interner;
    return interner;
}

Interner<QStringList>& listInterner()
{
    static Interner<QStringList> interner;
    return interner;
}

// The folder of data paths as the interned text, from its UTF-8 bytes; none when the bytes
// are not plain UTF-8 (their text is then made from the whole path as before). A reload's
// builders meet one or two folders a hundred thousand times: the last few are known by their
// bytes, without converting them.
std::optional<QString> internedFolder(QByteArrayView bytes)
{
    // The recent folders of this thread, keyed by their raw bytes; a slot with a null text is
    // unused.
    struct Known {
        QByteArray bytes;
        QString text;
    };
    thread_local std::array<Known, 4> recent;
    thread_local std::size_t next = 0;
    for (const Known& known : recent) {
        if (!known.text.isNull() && QByteArrayView(known.bytes) == bytes) {
            return known.text;
        }
    }
    const QString text = utf8Text(bytes);
    // Bytes that decode to a replacement character are not kept compact: the caller then converts
    // the whole path text instead.
    if (text.contains(QChar::ReplacementCharacter)) {
        return std::nullopt;
    }
    Known& slot = recent[next++ % recent.size()];
    slot.bytes = bytes.toByteArray();
    // The text is also interned, so every record with this folder shares one string.
    slot.text = stringInterner().intern(text);
    return slot.text;
}

// Extensions of a first data file, by code.
const std::array<QString, 7>& extensionCodes()
{
    // The index in this list is the pathExtension code a compact record holds; reordering it
    // changes what every compact record rebuilds to.
    static const std::array<QString, 7> codes = {QStringLiteral("pdf"),  QStringLiteral("png"),
                                                 QStringLiteral("tiff"), QStringLiteral("html"),
                                                 QStringLiteral("rtf"),  QStringLiteral("txt"),
                                                 QStringLiteral("data")};
    return codes;
}

QString uuidText(const QUuid& uuid)
{
    // Upper-case without braces: the only form canonicalUuid accepts, so a compact uuid rebuilds
    // to the text it came from.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

char16_t codeUnit(QChar c)
{
    return c.unicode();
}

char16_t codeUnit(char c)
{
    // Through uchar, so a byte keeps its value from 0 to 255 and stays inside the digit table.
    return static_cast<uchar>(c);
}

// The value of each upper-case hexadecimal digit; -1 for every other character below 256.
constexpr std::array<qint8, 256> kUpperHexDigits = [] {
    std::array<qint8, 256> digits{};
    for (int c = 0; c < 256; ++c) {
        // Every character from 'a' up is invalid, lower-case digits included, so only upper-case
        // text is canonical.
        digits[c] = qint8(c >= 'a' ? -1 : hexValue(char16_t(c)));
    }
    return digits;
}();

// The uuid of the platform's canonical text (36 upper-case hexadecimal characters in groups),
// from UTF-16 or UTF-8. Parsed by hand: a reload calls this for every row.
template <typename View> std::optional<QUuid> canonicalUuid(View text)
{
    // Length and dash positions first: groups of 8-4-4-4-12 digits with dashes at 8, 13, 18 and
    // 23.
    if (text.size() != 36) {
        return std::nullopt;
    }
    if (codeUnit(text[8]) != u'-' || codeUnit(text[13]) != u'-' || codeUnit(text[18]) != u'-' ||
        codeUnit(text[23]) != u'-') {
        return std::nullopt;
    }
    // The offsets of the 16 bytes' high digits; the low digit follows each.
    static constexpr std::array<qsizetype, 16> kHigh = {0,  2,  4,  6,  9,  11, 14, 16,
                                                        19, 21, 24, 26, 28, 30, 32, 34};
    std::array<uchar, 16> bytes{};
    int invalid = 0;
    for (std::size_t b = 0; b < kHigh.size(); ++b) {
        const char16_t high = codeUnit(text[kHigh[b]]);
        const char16_t low = codeUnit(text[kHigh[b] + 1]);
        // The canonical text is upper-case only.
        const int h = high < 256 ? kUpperHexDigits[high] : -1;
        const int l = low < 256 ? kUpperHexDigits[low] : -1;
        // An invalid digit (-1) makes the OR negative, while valid digits 0 to 15 keep it
        // non-negative, so one test after the loop rejects any bad digit.
        invalid |= h | l;
        // Example: the digits '1' and 'F' of one pair make the byte 0x1F.
        bytes[b] = static_cast<uchar>((h & 0xF) << 4 | (l & 0xF));
    }
    if (invalid < 0) {
        return std::nullopt;
    }
    // The 16 bytes are in text order, which is the RFC 4122 byte order.
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), bytes.size()));
}

// One mutex for all records, held only to create or read a record's observable pointer.
std::mutex& markedMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

PBContent::PBContent() : fields_(new Fields) {}

// Takes a Fields block that makeInArena has already constructed in arena memory.
PBContent::PBContent(Placement placement) : fields_(static_cast<Fields*>(placement.fields_)) {}

PBContent::~PBContent()
{
    // The lazily made Derived block is owned here through its atomic pointer.
    delete fields_->derived.load(std::memory_order_acquire);
    // Arena fields were constructed in place, so they are destroyed in place and their memory
    // handed back to the arena instead of being deleted.
    if (fields_->inArena) {
        fields_->~Fields();
        RecordArena::release(fields_);
    } else {
        delete fields_;
    }
}

template <typename Kind>
std::shared_ptr<PBContent> PBContent::makeInArena(RecordArena::Cursor& arena,
                                                  std::optional<QByteArrayView> keywordUtf8)
{
    if (keywordUtf8) {
        // Cut first, on a character boundary, so the tail sized next never exceeds
        // kKeptKeywordBytes.
        keywordUtf8 = utf8Prefix(*keywordUtf8, kKeptKeywordBytes);
    }
    const std::size_t tail = keywordUtf8 ? std::size_t(keywordUtf8->size()) : 0;
    // One block holds the Fields and, right after them, a copy of the keyword's bytes.
    void* block = arena.allocate(sizeof(Fields) + tail, alignof(Fields));
    // A null block means the arena could not place this size.
    if (!block) {
        // A long keyword: the record lives on the heap like a captured one.
        auto content = std::make_shared<Kind>();
        if (keywordUtf8) {
            content->setKeywordUtf8(keywordUtf8->toByteArray());
        }
        return content;
    }
    auto* fields = new (block) Fields;
    // inArena tells the destructor how to free the block.
    fields->inArena = true;
    if (keywordUtf8) {
        std::memcpy(static_cast<char*>(block) + sizeof(Fields), keywordUtf8->data(), tail);
        fields->keywordUtf8Size = static_cast<qint32>(tail);
        fields->hasKeyword = true;
    }
    try {
        // The shared object itself also comes from the arena through its allocator; the record
        // adopts the fields through Placement.
        return std::allocate_shared<Kind>(RecordArena::Allocator<Kind>(arena), Placement(fields));
    } catch (...) {
        fields->~Fields();
        RecordArena::release(fields);
        throw;
    }
}

std::shared_ptr<PBContent> PBContent::makeOfType(qint64 type, RecordArena::Cursor& arena,
                                                 std::optional<QByteArrayView> keywordUtf8)
{
    switch (type) {
    case Text:
        return makeInArena<PBTextContent>(arena, keywordUtf8);
    case File:
        return makeInArena<PBFileContent>(arena, keywordUtf8);
    case Image:
        return makeInArena<PBImageContent>(arena, keywordUtf8);
    case Url:
        return makeInArena<PBURLContent>(arena, keywordUtf8);
    // An unknown type code gives a null pointer; callers must check.
    default:
        return nullptr;
    }
}

PBContent::Derived& PBContent::derived() const
{
    // Acquire pairs with the successful exchange below, so a block found here is fully built.
    Derived* current = fields_->derived.load(std::memory_order_acquire);
    if (current) {
        return *current;
    }
    auto fresh = std::make_unique<Derived>();
    // Two threads may race here: the winner's block is installed, the loser's fresh block is freed
    // by its unique_ptr, and the failed exchange has loaded the winner's pointer into current.
    if (fields_->derived.compare_exchange_strong(current, fresh.get(), std::memory_order_acq_rel)) {
        return *fresh.release();
    }
    return *current;
}

std::shared_ptr<PBContent> PBContent::makeOfType(qint64 type)
{
    switch (type) {
    case Text:
        return std::make_shared<PBTextContent>();
    case File:
        return std::make_shared<PBFileContent>();
    case Image:
        return std::make_shared<PBImageContent>();
    case Url:
        return std::make_shared<PBURLContent>();
    default:
        return nullptr;
    }
}

void PBContent::stampNew()
{
    // A fresh random uuid kept in binary form; any text uuid left from setUuid is dropped.
    fields_->uuid = QUuid::createUuid();
    if (fields_->rare) {
        fields_->rare->uuidText = QString();
    }
    fields_->uuidIsText = false;
    fields_->hasUuid = true;
    // Milliseconds to seconds with a fraction: 1500 ms gives 1.5.
    fields_->date = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString PBContent::uuid() const
{
    if (!fields_->hasUuid) {
        return QString();
    }
    // A text uuid, one that was not canonical, comes back exactly as given; a binary one is
    // formatted upper-case without braces.
    return fields_->uuidIsText ? fields_->rare->uuidText : uuidText(fields_->uuid);
}

void PBContent::setUuidUtf8(QByteArrayView uuid)
{
    // The fast path parses the bytes without making a QString; a non-canonical text, such as a
    // lower-case one, falls back to setUuid, which stores it as text.
    if (const auto canonical = canonicalUuid(uuid)) {
        fields_->hasUuid = true;
        fields_->uuid = *canonical;
        if (fields_->rare) {
            fields_->rare->uuidText = QString();
        }
        fields_->uuidIsText = false;
        return;
    }
    setUuid(utf8Text(uuid));
}

void PBContent::setUuid(const QString& uuid)
{
    fields_->hasUuid = true;
    if (const auto canonical = canonicalUuid(QStringView(uuid))) {
        fields_->uuid = *canonical;
        if (fields_->rare) {
            fields_->rare->uuidText = QString();
        }
        fields_->uuidIsText = false;
    } else {
        // The binary uuid is cleared so hasSameUuid compares text for this record.
        fields_->uuid = QUuid();
        fields_->rareFields().uuidText = uuid;
        fields_->uuidIsText = true;
    }
}

double PBContent::date() const
{
    return fields_->date;
}

void PBContent::setDate(double date)
{
    fields_->date = date;
}

std::optional<QString> PBContent::title() const
{
    if (!fields_->hasTitle) {
        return std::nullopt;
    }
    // An empty title is never stored in the rare fields, so hasTitle alone stands for an empty
    // title.
    if (!fields_->rare || fields_->rare->title.isNull()) {
        return QStringLiteral("");
    }
    return fields_->rare->title;
}

void PBContent::setTitle(std::optional<QString> title)
{
    // Set also for an empty title: title() then gives an empty string rather than none.
    fields_->hasTitle = title.has_value();
    if (title && !title->isEmpty()) {
        fields_->rareFields().title = *title;
    } else if (fields_->rare) {
        fields_->rare->title = QString();
    }
}

QStringList PBContent::pasteboardTypes() const
{
    return fields_->types;
}

void PBContent::setPasteboardTypes(const QStringList& types)
{
    // Interned: equal lists share one allocation across records.
    fields_->types = listInterner().intern(types);
}

std::optional<QStringList> PBContent::dataPathArray() const
{
    const Fields& f = *fields_;
    if (!f.hasPaths) {
        return std::nullopt;
    }
    // A list that did not fit the compact form is kept as given.
    if (f.rare && f.rare->pathList) {
        return f.rare->pathList;
    }
    QStringList paths;
    paths.reserve(f.pathCount);
    // Rebuilt from folder, stem and count: with count 3 and code 1 the list is
    // <folder>/<UUID>.png, <folder>/<UUID> 2.data, <folder>/<UUID> 3.data.
    const QString stem = f.pathFolder + QLatin1Char('/') + uuidText(f.pathStem);
    for (qint32 i = 0; i < f.pathCount; ++i) {
        paths.append(i == 0
                         ? QString(stem + QLatin1Char('.') + extensionCodes().at(f.pathExtension))
                         : QString(stem + QLatin1Char(' ') + QString::number(i + 1) +
                                   QStringLiteral(".data")));
    }
    return paths;
}

void PBContent::setDataPathArray(std::optional<QStringList> paths)
{
    Fields& f = *fields_;
    // An empty list still counts as having paths: dataPathArray then returns an empty list.
    f.hasPaths = paths.has_value();
    if (f.rare) {
        f.rare->pathList.reset();
    }
    // The compact fields are reset before either form is chosen.
    f.pathFolder = QString();
    f.pathStem = QUuid();
    f.pathCount = 0;
    f.pathExtension = 0;
    if (!paths || paths->isEmpty()) {
        return;
    }
    const QString& first = paths->first();
    const qsizetype slash = first.lastIndexOf(QLatin1Char('/'));
    const QStringView name = QStringView(first).mid(slash + 1);
    // The stem must be a canonical upper-case uuid right after the last slash; a path with no
    // slash is never compact.
    const auto stem = slash >= 0 ? canonicalUuid(name.left(36)) : std::nullopt;
    const auto& codes = extensionCodes();
    const auto code = std::find(codes.begin(), codes.end(), name.mid(37));
    // Compact only when rebuilding gives back the same texts: 36 uuid characters, a dot, a known
    // extension, and fewer paths than the qint32 limit.
    bool compact = stem && name.size() > 37 && name.at(36) == QLatin1Char('.') &&
                   code != codes.end() && paths->size() < std::numeric_limits<qint32>::max();
    if (compact) {
        // Later files are "<folder>/<uuid> <i + 1>.data"; compared as views, without building them.
        const QStringView stemPath = QStringView(first).left(slash + 1 + 36);
        const auto suffix = QLatin1String(".data");
        for (qsizetype i = 1; i < paths->size() && compact; ++i) {
            const QStringView path = paths->at(i);
            const qsizetype numberStart = stemPath.size() + 1;
            // The digits sit between the space after the stem and the final ".data".
            const qsizetype numberLength = path.size() - numberStart - suffix.size();
            char digits[24];
            // The number expected in entry i is i + 1: the second path carries 2.
            const auto written = std::to_chars(digits, digits + sizeof digits, i + 1).ptr;
            compact = numberLength > 0 && path.startsWith(stemPath) &&
                      path.at(stemPath.size()) == QLatin1Char(' ') && path.endsWith(suffix) &&
                      path.mid(numberStart, numberLength) ==
                          QLatin1String(digits, static_cast<qsizetype>(written - digits));
        }
    }
    if (!compact) {
        f.rareFields().pathList = std::move(*paths);
        return;
    }
    // The folder is everything before the last slash, interned.
    f.pathFolder = stringInterner().intern(first.left(slash));
    f.pathStem = *stem;
    f.pathCount = static_cast<qint32>(paths->size());
    f.pathExtension = static_cast<quint8>(code - codes.begin());
}

void PBContent::setDataPathsUtf8(QByteArrayView joined)
{
    const auto compact = [&]() -> bool {
        // Only the first path, up to the first '|', gives folder, stem and extension.
        const qsizetype bar = joined.indexOf('|');
        const QByteArrayView first = bar < 0 ? joined : joined.first(bar);
        const qsizetype slash = first.lastIndexOf('/');
        if (slash < 0) {
            return false;
        }
        const QByteArrayView name = first.sliced(slash + 1);
        // The stem is 36 characters, then a dot, then at least one extension character.
        if (name.size() <= 37 || name.at(36) != '.') {
            return false;
        }
        const auto stem = canonicalUuid(name.first(36));
        const QByteArrayView extension = name.sliced(37);
        const auto& codes = extensionCodes();
        const auto code = std::find_if(codes.begin(), codes.end(), [&](const QString& known) {
            return QLatin1StringView(extension) == known;
        });
        if (!stem || code == codes.end()) {
            return false;
        }
        // Later files are "<folder>/<stem> <i + 1>.data", compared as bytes.
        const QByteArrayView stemPath = first.first(slash + 1 + 36);
        // count counts the paths, 1 for the first and one more per '|' found. Example:
        // "F/U.png|F/U 2.data" ends with count 2.
        qint64 count = 1;
        for (qsizetype at = bar; at >= 0; ++count) {
            const qsizetype next = joined.indexOf('|', at + 1);
            const QByteArrayView path =
                joined.sliced(at + 1, (next < 0 ? joined.size() : next) - at - 1);
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, count + 1).ptr;
            const QByteArrayView number(digits, written - digits);
            const qsizetype numberStart = stemPath.size() + 1;
            // Each later path must be exactly the stem path, a space, the number and ".data" (5
            // bytes); the count limit keeps pathCount within qint32.
            if (count >= std::numeric_limits<qint32>::max() - 1 || !path.startsWith(stemPath) ||
                path.size() != numberStart + number.size() + 5 || path.at(stemPath.size()) != ' ' ||
                path.sliced(numberStart, number.size()) != number || !path.endsWith(".data")) {
                return false;
            }
            at = next;
        }
        // Done last, after every path has passed, so a failed check never leaves the fields half
        // set.
        const std::optional<QString> folder = internedFolder(first.first(slash));
        if (!folder) {
            return false;
        }
        Fields& f = *fields_;
        f.hasPaths = true;
        if (f.rare) {
            f.rare->pathList.reset();
        }
        f.pathFolder = *folder;
        f.pathStem = *stem;
        f.pathCount = static_cast<qint32>(count);
        f.pathExtension = static_cast<quint8>(code - codes.begin());
        return true;
    };
    if (!compact()) {
        // Otherwise the whole text is converted and split, and setDataPathArray runs its own
        // checks to choose between the compact form and a plain list.
        setDataPathArray(utf8Text(joined).split(QLatin1Char('|')));
    }
}

std::optional<QString> PBContent::app() const
{
    if (!fields_->hasApp) {
        return std::nullopt;
    }
    return fields_->app;
}

void PBContent::setApp(std::optional<QString> app)
{
    fields_->hasApp = app.has_value();
    // Interned, so the same application name is held once across records.
    fields_->app = app ? stringInterner().intern(*app) : QString();
}

std::optional<QString> PBContent::keyword() const
{
    if (!fields_->hasKeyword) {
        return std::nullopt;
    }
    // Three forms, tried in turn: bytes behind an arena block, UTF-8 bytes in the rare fields, or
    // a QString.
    if (fields_->keywordUtf8Size >= 0) {
        return utf8Text(QByteArrayView(fields_->keywordUtf8(), fields_->keywordUtf8Size));
    }
    if (fields_->keywordInBytes) {
        return utf8Text(fields_->rare->keywordBytes);
    }
    return fields_->keyword;
}

void PBContent::setKeyword(std::optional<QString> keyword)
{
    // Every earlier form is dropped so only the new one is read.
    fields_->keywordUtf8Size = -1;
    fields_->keywordInBytes = false;
    if (fields_->rare) {
        fields_->rare->keywordBytes = QByteArray();
    }
    fields_->hasKeyword = keyword.has_value();
    fields_->keyword = keyword ? std::move(*keyword) : QString();
}

void PBContent::setKeywordUtf8(QByteArray utf8)
{
    // Clears the other forms first, then keeps the bytes undecoded until they are asked for.
    setKeyword(std::nullopt);
    fields_->hasKeyword = true;
    fields_->keywordInBytes = true;
    fields_->rareFields().keywordBytes = std::move(utf8);
}

std::optional<QByteArray> PBContent::keywordUtf8() const
{
    if (!fields_->hasKeyword) {
        return std::nullopt;
    }
    if (fields_->keywordUtf8Size >= 0) {
        return QByteArray(fields_->keywordUtf8(), fields_->keywordUtf8Size);
    }
    if (fields_->keywordInBytes) {
        return fields_->rare->keywordBytes;
    }
    // A QString keyword is encoded anew on each call.
    return fields_->keyword.toUtf8();
}

QString PBContent::keywordPrefix(qsizetype units) const
{
    if (!fields_->hasKeyword || units <= 0) {
        return QString();
    }
    // Byte forms are decoded only as far as needed: for 10 units, at most 33 bytes are decoded
    // before the cut to 10.
    QByteArrayView bytes;
    if (fields_->keywordUtf8Size >= 0) {
        bytes = QByteArrayView(fields_->keywordUtf8(), fields_->keywordUtf8Size);
    } else if (fields_->keywordInBytes) {
        bytes = fields_->rare->keywordBytes;
    } else {
        // A QString keyword is cut by units directly, without encoding.
        return fields_->keyword.left(units);
    }
    // No character takes more than three bytes per UTF-16 unit; a byte-order mark adds one unit.
    return utf8Text(utf8Prefix(bytes, (units + 1) * 3)).left(units);
}

void PBContent::keepKeywordPrefix()
{
    if (!fields_->hasKeyword) {
        return;
    }
    if (fields_->keywordUtf8Size >= 0) {
        return; // loaded records are cut as they are made
    }
    // The byte form is cut in place, on a character boundary.
    if (fields_->keywordInBytes) {
        QByteArray& bytes = fields_->rare->keywordBytes;
        if (bytes.size() > kKeptKeywordBytes) {
            bytes = utf8Prefix(bytes, kKeptKeywordBytes).toByteArray();
        }
        return;
    }
    // A QString's UTF-8 form takes at least one byte per unit.
    if (fields_->keyword.size() > kKeptKeywordBytes) {
        // A long QString keyword turns into the byte form: its first kKeptKeywordBytes units,
        // encoded, then cut to that many bytes.
        setKeywordUtf8(
            utf8Prefix(fields_->keyword.left(kKeptKeywordBytes).toUtf8(), kKeptKeywordBytes)
                .toByteArray());
    }
}

// A prefix of at most `most` bytes that does not split a character.
QByteArrayView PBContent::utf8Prefix(QByteArrayView bytes, qsizetype most)
{
    if (bytes.size() <= most) {
        return bytes;
    }
    // bytes[end] is the first byte left out; when it continues a character, that character began
    // inside the prefix and is dropped too. Example: "aé" is 61 C3 A9; with most 2, bytes[2] is
    // A9, so end goes back to 1 and only "a" stays.
    qsizetype end = most;
    // Not inside a character: its continuation bytes are 10xxxxxx.
    while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80) {
        --end;
    }
    return bytes.first(end);
}

bool PBContent::marked() const
{
    return fields_->marked.load(std::memory_order_acquire);
}

void PBContent::setMarked(bool marked)
{
    // The flag is stored first, so an observable created after this starts from the new value.
    fields_->marked.store(marked, std::memory_order_release);
    Observable<bool>* observable = nullptr;
    {
        std::lock_guard lock(markedMutex());
        // The lock only guards reading the pointer; set runs outside it, so observers never run
        // under the shared mutex.
        observable = fields_->markedObservable.get();
    }
    if (observable) {
        observable->set(marked);
    }
}

Subscription PBContent::observeMarked(std::function<void(bool)> observer)
{
    Observable<bool>* observable = nullptr;
    {
        std::lock_guard lock(markedMutex());
        // Made on the first subscription, starting at the current flag, so records nobody watches
        // carry no observable.
        if (!fields_->markedObservable) {
            fields_->markedObservable = std::make_unique<Observable<bool>>(marked());
        }
        observable = fields_->markedObservable.get();
    }
    return observable->subscribe(
        [observer = std::move(observer)](const bool& value) { observer(value); });
}

std::optional<QList<QByteArray>> PBContent::dataArray() const
{
    // Data given through setDataArray comes first and is never replaced by the files.
    if (fields_->data) {
        return *fields_->data;
    }
    if (!fields_->hasPaths) {
        return std::nullopt;
    }
    Derived& d = derived();
    // Read once per record, from any thread; dataRead then lets firstData and firstDataLength use
    // the result without call_once.
    std::call_once(d.dataOnce, [this, &d] {
        // A file that cannot be read (deleted, moved, never written, not ours) gives an empty
        // block, so every later block keeps its position beside its pasteboard type.
        d.data = DataManager::sharedManager().dataWithPaths(*dataPathArray(), uuid());
        d.dataRead.store(true, std::memory_order_release);
    });
    return d.data;
}

void PBContent::setDataArray(std::optional<QList<QByteArray>> data)
{
    // None clears the given data, so dataArray falls back to the files.
    fields_->data = data ? std::make_unique<QList<QByteArray>>(std::move(*data)) : nullptr;
}

std::optional<QString> PBContent::describedKeyword() const
{
    if (!fields_->hasKeyword) {
        return std::nullopt;
    }
    // One unit past the bound tells whether the text is longer and must be cut.
    QString text = keywordPrefix(kDescribedLength + 1);
    if (text.size() > kDescribedLength) {
        // Cut to the bound, never inside a surrogate pair.
        text.truncate(text.at(kDescribedLength - 1).isHighSurrogate() ? kDescribedLength - 1
                                                                      : kDescribedLength);
    }
    // Trimmed after the cut, so the result may be shorter than the bound.
    return text.trimmed();
}

std::optional<QString> PBContent::derivedFilePath() const
{
    Derived& d = derived();
    std::call_once(d.filePathOnce, [this, &d] {
        const auto data = dataArray();
        if (!data || data->isEmpty()) {
            return;
        }
        // The first data block taken as UTF-8; when decodeUtf8 gives none, the path stays none.
        auto text = StringAdd::decodeUtf8(data->first());
        if (!text) {
            return;
        }
        text->remove(QStringLiteral("file://"));
        d.filePath = StringAdd::decodeString(*text);
    });
    return d.filePath;
}

std::shared_ptr<PBContent_Extension> PBContent::contentExtension() const
{
    Derived& d = derived();
    // Made and cached once; extensionMade lets summaryCopy see that the cache is set without
    // call_once.
    std::call_once(d.extensionOnce, [this, &d] {
        d.extension = makeExtension();
        d.extensionMade.store(true, std::memory_order_release);
    });
    return d.extension;
}

std::shared_ptr<PBContent_Extension> PBContent::summaryCopy() const
{
    if (const Derived* d = fields_->derived.load(std::memory_order_acquire);
        d && d->extensionMade.load(std::memory_order_acquire)) {
        // A fresh object built from the cached summary, so the cached one is not handed out.
        return std::make_shared<PBContent_Extension>(*d->extension);
    }
    // Without a cache the summary is made anew and is not cached.
    return makeExtension();
}

std::shared_ptr<PBContent_Extension> PBContent::makeExtension() const
{
    auto extension = std::make_shared<PBContent_Extension>();
    extension->app = app();
    extension->desc = describedKeyword();
    extension->date = date();
    // A record with no uuid leaves the summary's uuid unset rather than empty.
    if (fields_->hasUuid) {
        extension->uuid = uuid();
    }
    extension->marked = marked();
    return extension;
}

std::optional<QUrl> PBContent::previewItemURL() const
{
    switch (type()) {
    case Text:
    case Image: {
        const auto paths = dataPathArray();
        // The data file itself is previewed, so only one that the data folder holds.
        if (!paths || paths->isEmpty() || !DataManager::sharedManager().holdsPath(paths->first())) {
            return std::nullopt;
        }
        return QUrl::fromLocalFile(paths->first());
    }
    case File: {
        // A file record previews the file that its first data block names.
        const auto path = derivedFilePath();
        if (!path) {
            return std::nullopt;
        }
        return QUrl::fromLocalFile(*path);
    }
    default:
        return std::nullopt;
    }
}

bool PBContent::hasSameUuid(const PBContent& other) const
{
    // Records without a uuid never match, not even each other.
    if (!fields_->hasUuid || !other.fields_->hasUuid) {
        return false;
    }
    // A text uuid is compared as text, and a binary one then becomes upper-case text, so a
    // lower-case text uuid never equals a binary one.
    if (fields_->uuidIsText || other.fields_->uuidIsText) {
        return uuid() == other.uuid();
    }
    return fields_->uuid == other.fields_->uuid;
}

bool PBContent::isEqualToContent(const PBContent& other) const
{
    if (type() != other.type()) {
        return false;
    }
    const QStringList types = pasteboardTypes();
    const QStringList otherTypes = other.pasteboardTypes();
    // Types are compared only by their first entry; an empty list never matches.
    if (types.isEmpty() || otherTypes.isEmpty() || types.first() != otherTypes.first()) {
        return false;
    }
    const auto data = firstData();
    const auto otherData = other.firstData();
    // Missing first data on either side means not equal.
    return data && otherData && *data == *otherData;
}

std::optional<QByteArray> PBContent::firstData() const
{
    // Sources in order: data set on the record, data dataArray has already read, then the first
    // file alone.
    if (fields_->data) {
        if (fields_->data->isEmpty()) {
            return std::nullopt;
        }
        return fields_->data->first();
    }
    const Derived* d = fields_->derived.load(std::memory_order_acquire);
    if (d && d->dataRead.load(std::memory_order_acquire)) {
        return d->data->isEmpty() ? std::nullopt : std::optional<QByteArray>(d->data->first());
    }
    // With paths, an unreadable first file gives an empty block rather than none.
    const auto paths = dataPathArray();
    if (!paths || paths->isEmpty()) {
        return std::nullopt;
    }
    // Read for this one comparison: a stored record keeps no data it was not asked for, and the
    // capture gate compares every copy with the last one stored.
    return DataManager::sharedManager().dataWithPath(paths->first()).value_or(QByteArray());
}

qint64 PBContent::firstDataLength() const
{
    if (fields_->data) {
        return fields_->data->isEmpty() ? 0 : fields_->data->first().size();
    }
    const Derived* d = fields_->derived.load(std::memory_order_acquire);
    // Reuses data that dataArray has already read.
    if (d && d->dataRead.load(std::memory_order_acquire)) {
        return d->data->isEmpty() ? 0 : d->data->first().size();
    }
    const auto paths = dataPathArray();
    // Told by the file system: a stored PDF of 50 MB is not read for its length.
    return paths && !paths->isEmpty() ? std::max<qint64>(QFileInfo(paths->first()).size(), 0) : 0;
}

std::shared_ptr<PBTextContent> PBTextContent::createInstance()
{
    auto content = std::make_shared<PBTextContent>();
    // A new record gets its uuid and current date here; the records makeOfType returns do not.
    content->stampNew();
    return content;
}

const QStringList& PBTextContent::supportPasteboardTypes()
{
    // Built once, on the first call.
    static const QStringList types = {PasteboardTypes::RTF, PasteboardTypes::RTFD,
                                      PasteboardTypes::HTML, PasteboardTypes::String};
    return types;
}

std::shared_ptr<PBFileContent> PBFileContent::createInstance()
{
    auto content = std::make_shared<PBFileContent>();
    content->stampNew();
    return content;
}

const QStringList& PBFileContent::supportPasteboardTypes()
{
    static const QStringList types = {PasteboardTypes::FileURL};
    return types;
}

std::shared_ptr<PBImageContent> PBImageContent::createInstance()
{
    auto content = std::make_shared<PBImageContent>();
    content->stampNew();
    return content;
}

const QStringList& PBImageContent::supportPasteboardTypes()
{
    static const QStringList types = {PasteboardTypes::PDF, PasteboardTypes::TIFF,
                                      PasteboardTypes::PNG};
    return types;
}

std::shared_ptr<PBURLContent> PBURLContent::createInstance()
{
    auto content = std::make_shared<PBURLContent>();
    content->stampNew();
    return content;
}

const QStringList& PBURLContent::supportPasteboardTypes()
{
    static const QStringList types = {PasteboardTypes::URL};
    return types;
}
