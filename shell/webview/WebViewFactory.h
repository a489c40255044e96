#pragma once

#include <QtPlugin>

class QUrl;
class QWidget;

// What the application asks of the web engine, which lives in a library of its own that is
// loaded on the first web address shown: loading the engine's libraries alone costs a start-up
// of the application a fifth of a second.
class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;

    // A new web view without a parent, on the one preview profile: off the record, pages from
    // the web only (never a local file or one of our resources), no downloads, no clipboard, no
    // windows, and a page never takes the keyboard. It shows a blank page, so the child it draws
    // through (with OpenGL) is there already.
    virtual QWidget* createWebView() = 0;
    // Shows `url` in a view this factory made.
    virtual void setUrl(QWidget* webView, const QUrl& url) = 0;
    // Starts the engine on the preview profile without a view, so the first view comes at once.
    virtual void warmUp() = 0;
    // Ends the preview profile once every view made is gone (a warm-up page goes first).
    virtual void endProfile() = 0;
};

#define WebViewFactory_iid "org.quillbox.WebViewFactory/1.0"
Q_DECLARE_INTERFACE(WebViewFactory, WebViewFactory_iid)
