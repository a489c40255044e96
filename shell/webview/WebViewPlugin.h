#pragma once

#include "shell/webview/WebViewFactory.h"

#include <QObject>

// The web engine's side of the preview pane: web views on the locked-down preview profile.
class WebViewPlugin final : public QObject, public WebViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WebViewFactory_iid)
    Q_INTERFACES(WebViewFactory)
public:
    using QObject::QObject;

    QWidget* createWebView() override;
    void setUrl(QWidget* webView, const QUrl& url) override;
    void warmUp() override;
    void endProfile() override;
};
