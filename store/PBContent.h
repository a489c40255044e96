#pragma once

#include "core/Observable.h"
#include "store/ContentImage.h"
#include "store/RecordArena.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class PBContent_Extension;

// One captured pasteboard item: metadata, the bytes of each representation, derived values.
// Records are shared by reference (std::shared_ptr); lists compare them by identity.
class PBContent {
public:
    enum Kind : qint64 { Text = 0, File = 1, Image = 2, Url = 3 };

    virtual ~PBContent();
    PBContent(const PBContent&) = delete;
    PBContent& operator=(const PBContent&) = delete;

    // A record of the kind `type` made with the plain initialiser (no uuid, no date), or none
    // when `type` is not one of the four kinds. Used by the store for table rows.
    static std::shared_ptr<PBContent> makeOfType(qint64 type);
    // The same, placed in `arena` as one block with its fields and its keyword (at most
    // kKeptKeywordBytes of it), which stays in its UTF-8 form until asked for (none: the
    // keyword is absent).
    static std::shared_ptr<PBContent> makeOfType(qint64 type, RecordArena::Cursor& arena,
                                                 std::optional<QByteArrayView> keywordUtf8);

    // Drops the list off the main thread: its records that nothing else holds are freed on a
    // worker, except those the main thread made something of (a derived value, an observer),
    // which go back to it. Dropping a search's tens of thousands of hits costs a keystroke
    // milliseconds otherwise.
    static void releaseAway(QList<std::shared_ptr<PBContent>> contents);

    virtual qint64 type() const = 0;

    QString uuid() const;
    void setUuid(const QString& uuid);
    // The same from the uuid's UTF-8 text, as a table row holds it.
    void setUuidUtf8(QByteArrayView uuid);
    double date() const;
    void setDate(double date);
    std::optional<QString> title() const;
    void setTitle(std::optional<QString> title);
    QStringList pasteboardTypes() const;
    void setPasteboardTypes(const QStringList& types);
    std::optional<QStringList> dataPathArray() const;
    void setDataPathArray(std::optional<QStringList> paths);
    // The same from the column's text: the paths joined with "|", as UTF-8. Reads the usual
    // form without building the list.
    void setDataPathsUtf8(QByteArrayView joined);
    std::optional<QString> app() const;
    void setApp(std::optional<QString> app);
    std::optional<QString> keyword() const;
    void setKeyword(std::optional<QString> keyword);
    // The keyword kept as UTF-8 bytes, as they came: a captured text shares its data's bytes
    // instead of a copy twice their size.
    void setKeywordUtf8(QByteArray utf8);
    // The keyword as UTF-8, without decoding it.
    std::optional<QByteArray> keywordUtf8() const;
    // At most the first `units` UTF-16 units of the keyword, decoding no more than that.
    QString keywordPrefix(qsizetype units) const;
    // A stored record keeps this much of a longer keyword in memory: its row holds all of it,
    // searches read the rows, and what shows of it (rows, summaries, links) needs far less.
    static constexpr qsizetype kKeptKeywordBytes = 64 * 1024;
    // Lets go of the keyword beyond kKeptKeywordBytes, once its row holds it whole.
    void keepKeywordPrefix();
    // The bytes cut to at most `most`, never inside a character.
    static QByteArrayView utf8Prefix(QByteArrayView bytes, qsizetype most);
    // Of a text or link, its description reads this many units of the keyword: more than a
    // row or a summary shows, with room for leading white space.
    static constexpr qsizetype kDescribedLength = 2048;

    // The user's mark; observers hear every set (main thread).
    bool marked() const;
    void setMarked(bool marked);
    Subscription observeMarked(std::function<void(bool)> observer);

    // The data, one block per representation: set at capture, otherwise read from the data files
    // on first use. None when neither is there.
    std::optional<QList<QByteArray>> dataArray() const;
    void setDataArray(std::optional<QList<QByteArray>> data);

    // Derived on first use, then cached for the life of the record; an image record's icon is
    // decoded pixels, kept in the bounded ImageIconCache instead.
    ContentImage icon() const;
    // The icon when it needs no decoding: always for text, link and file records, for an image
    // record only while its decoded icon is cached.
    std::optional<ContentImage> iconIfReady() const;
    // The work that gives the icon without touching the record again: it may run on any thread,
    // reads the data file if it must, and leaves an image record's icon in the cache.
    std::function<ContentImage()> iconDecoder() const;
    std::optional<QString> desc() const;
    std::shared_ptr<PBContent_Extension> contentExtension() const;
    // A copy of the summary as it is now: of contentExtension() when it is made, else made
    // anew without keeping anything on the record (a record about to be freed off the main
    // thread stays free of derived values). Any thread.
    std::shared_ptr<PBContent_Extension> summaryCopy() const;
    // The Quick Look item: the file to preview, or none.
    std::optional<QUrl> previewItemURL() const;

    bool isEqualToContent(const PBContent& other) const;
    // Whether both are the same history record (one uuid), without making the uuid's text.
    bool hasSameUuid(const PBContent& other) const;

    // Where a record's fields live; made only by the record classes themselves.
    class Placement {
    private:
        friend class PBContent;
        explicit Placement(void* fields) : fields_(fields) {}
        void* fields_;
    };
    explicit PBContent(Placement placement);

protected:
    PBContent();
    // Gives a new record a fresh uuid and the current time.
    void stampNew();
    std::optional<QString> derivedFilePath() const;
    // The first representation: from memory, or else read from its file without keeping it.
    std::optional<QByteArray> firstData() const;
    // Its length in bytes, without reading a stored file.
    qint64 firstDataLength() const;

private:
    struct Fields;
    struct Derived;
    Derived& derived() const;
    ContentImage makeIcon() const;
    std::optional<QString> makeDesc() const;
    bool firstTypeIsPdf() const;
    // An image's text: its size (when known) and its data's length.
    QString describedImage(const std::optional<QSizeF>& size) const;
    std::shared_ptr<PBContent_Extension> makeExtension() const;
    // The keyword's first kDescribedLength units, trimmed.
    std::optional<QString> describedKeyword() const;

    template <typename Kind>
    static std::shared_ptr<PBContent> makeInArena(RecordArena::Cursor& arena,
                                                  std::optional<QByteArrayView> keywordUtf8);

    Fields* fields_; // in the arena's block or on the heap, as Fields::inArena says
};

class PBTextContent final : public PBContent {
public:
    PBTextContent() = default;
    using PBContent::PBContent;
    static std::shared_ptr<PBTextContent> createInstance();
    static const QStringList& supportPasteboardTypes();
    qint64 type() const override { return Text; }
};

class PBFileContent final : public PBContent {
public:
    PBFileContent() = default;
    using PBContent::PBContent;
    static std::shared_ptr<PBFileContent> createInstance();
    static const QStringList& supportPasteboardTypes();
    qint64 type() const override { return File; }
    // The file's path: the first representation as UTF-8 without "file://", percent-decoded.
    std::optional<QString> filePath() const { return derivedFilePath(); }
};

class PBImageContent final : public PBContent {
public:
    PBImageContent() = default;
    using PBContent::PBContent;
    static std::shared_ptr<PBImageContent> createInstance();
    static const QStringList& supportPasteboardTypes();
    qint64 type() const override { return Image; }
};

class PBURLContent final : public PBContent {
public:
    PBURLContent() = default;
    using PBContent::PBContent;
    static std::shared_ptr<PBURLContent> createInstance();
    static const QStringList& supportPasteboardTypes();
    qint64 type() const override { return Url; }
};
