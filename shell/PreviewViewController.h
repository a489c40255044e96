#pragma once

#include "views/BaseViewController.h"

#include <QPointer>

#include <atomic>
#include <memory>

class EmbeddedViewWindow;
class PBContent;
class QTextEdit;
class QuickLookView;

// The preview pane: one record shown the way its kind suits. A URL record is the web page at its
// address, a text record its first data file as styled, selectable, read-only text, and every
// other record (and a text record whose file holds no text) the quick-look view of its file.
// The three views are built once, on first use, and only shown, hidden and refilled after that.
class PreviewViewController : public BaseViewController {
    Q_OBJECT
public:
    explicit PreviewViewController(QObject* parent = nullptr);
    ~PreviewViewController() override;

    // Loads the web engine's library (off the main thread) and then starts the engine, so that
    // the first web address shown comes at once. Called when the pointer first rests on a web
    // address's row: a run that never previews one never loads the engine. Later calls do
    // nothing. Main thread.
    static void prepareWebEngine();
    // Ends the web engine's preview profile, when the engine has started; every pane is gone.
    // Called once, at the end of the process, before the application object goes.
    static void endWebEngine();

    // Shows the record, or nothing for none. A text file is read off the main thread; until it
    // is read no view shows.
    void setPreviewContent(std::shared_ptr<PBContent> content);

    // Each built on its first call. The web view is a QWebEngineView, or none when the web
    // engine's library cannot be loaded.
    QWidget* webView();
    // Whether the web view is built yet (it is on the first web address shown).
    bool hasWebView() const { return !webView_.isNull(); }
    // The root view's child that holds the web view, which lies in a window of its own; none
    // before the web view.
    QWidget* webFrame() const;
    QuickLookView* previewView();
    // The text view is its own scroll view.
    QTextEdit* textView();
    QTextEdit* textScrollView() { return textView(); }

protected:
    // The root view: the owner places and sizes it; the three views follow its size.
    QWidget* loadView() override;

signals:
    // The record last given is on show (a text read has finished, or another view was chosen).
    void previewShown();

private slots:
    void onWebPageLoaded(bool ok);

private:
    void showInPreviewView(const std::shared_ptr<PBContent>& content);

    std::unique_ptr<EmbeddedViewWindow> webWindow_;
    QPointer<QWidget> webView_;
    QPointer<QuickLookView> previewView_;
    QPointer<QTextEdit> textView_;
    std::shared_ptr<PBContent> content_;
    std::shared_ptr<std::atomic<quint64>> generation_;
};
