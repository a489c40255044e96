#pragma once

#include <QTextDocument>

#include <memory>

class QThread;

// A text document that loads no resources of its own: images and style sheets named by copied
// HTML (file paths, devices, remote addresses) are never read; only data: URLs are.
class StyledTextDocument final : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// Reads a text record's data file as styled text: RTF through our reader, HTML and plain text
// through QTextDocument. Runs on any thread and hands the document to `target`'s thread.
class StyledTextReader {
public:
    // Larger files are not read as text (the preview shows them as files).
    static constexpr qint64 maxFileSize = 16 << 20;

    // The styled text of the file, or none when the file is missing, empty, too large, or holds
    // no text the reader knows (binary data, a flat RTFD, a damaged RTF header).
    static std::unique_ptr<StyledTextDocument> read(const QString& path, QThread* target);
};
