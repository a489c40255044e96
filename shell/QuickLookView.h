#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

// Our stand-in for a Quick Look preview: shows the file behind a preview item. Images (PNG,
// TIFF, JPEG and whatever else QImageReader reads) scaled to fit, the first page of a PDF, the
// start of a plain-text file; folders and every other file by icon, name, kind and size. Files
// are read off the main thread with bounded memory; one that is gone or cannot be read shows
// its name and why it cannot be previewed.
class QuickLookView : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Image, Text, Info };
    Q_ENUM(State)

    // Images are decoded to fit within this many pixels; decoding refuses images whose full
    // size would take more memory than QImageReader's allocation limit.
    static constexpr int maxImageSide = 2048;
    // Only the start of a longer text file is shown: hundreds of screenfuls.
    static constexpr qsizetype maxTextBytes = 256 << 10;

    explicit QuickLookView(QWidget* parent = nullptr);
    ~QuickLookView() override;

    // Shows the file at the URL (a local file URL); none shows nothing.
    void setPreviewItem(const std::optional<QUrl>& url);
    const std::optional<QUrl>& previewItem() const { return item_; }

    // What is shown, for the owner and for tests.
    State state() const { return state_; }
    QImage image() const;
    QString text() const;
    QPixmap icon() const;
    QString title() const;
    QString detail() const;
    QString note() const;

    // What a file holds, read off the main thread.
    struct Content;

signals:
    // The view has shown what its latest item holds (or that it cannot be shown).
    void previewReady();

private:
    class ImageCanvas;

    void display(const Content& content);
    void setState(State state);

    std::optional<QUrl> item_;
    State state_ = State::Empty;
    std::shared_ptr<std::atomic<quint64>> generation_;

    QStackedLayout* stack_ = nullptr;
    QWidget* blank_ = nullptr;
    ImageCanvas* canvas_ = nullptr;
    QPlainTextEdit* textView_ = nullptr;
    QWidget* info_ = nullptr;
    QLabel* iconLabel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* detailLabel_ = nullptr;
    QLabel* noteLabel_ = nullptr;
};
