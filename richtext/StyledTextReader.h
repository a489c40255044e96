#pragma once

#include <QTextDocument>

#include <memory>

class QThread;

// A text document that loads no resources of its own: images and style sheets named by copied
// HTML (file paths, devices, remote addresses) are never read, nor is any image left for Qt's
// own fallback to load from disk; only data: images within bounds are decoded, by the reader,
// off the main thread.
class StyledTextDocument final : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

    // A data: image is decoded when its text is at most this long; it is drawn at most this
    // many pixels on a side, and all of a document's images together take at most
    // `maxImageBytes`.
    static constexpr qsizetype maxImageSource = 8 << 20;
    static constexpr int maxImageSide = 2048;
    static constexpr qsizetype maxImageBytes = 64 << 20;

    // Decodes the data: images the text names and keeps them as the document's resources; every
    // other image stays empty.
    void loadImages();

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// Reads a text record's data file as styled text: RTF through our reader, HTML and plain text
// through QTextDocument. Runs on any thread and hands the document to `target`'s thread.
//
// Whatever the file holds, what is shown is bounded, so that the main thread lays it out in
// steps of a few milliseconds: only the start of a larger file is read, the text is cut after
// `maxCharacters` characters, no paragraph is longer than the previews' longest line, HTML
// nests at most as deep as HtmlNesting allows, and a document whose tables still nest deeper
// shows as its plain text.
class StyledTextReader {
public:
    // The start of the file that is read: plain text, HTML and RTF source.
    static constexpr qint64 maxPlainBytes = 256 << 10;
    static constexpr qint64 maxHtmlBytes = 1 << 20;
    static constexpr qint64 maxRtfBytes = 4 << 20;
    // Characters shown: dozens of screenfuls.
    static constexpr int maxCharacters = 100'000;

    // The styled text of the file, or none when the file is missing, no regular file (a pipe,
    // a device), empty, or holds no text the reader knows (binary data, a flat RTFD, a damaged
    // RTF header).
    static std::unique_ptr<StyledTextDocument> read(const QString& path, QThread* target);
};
