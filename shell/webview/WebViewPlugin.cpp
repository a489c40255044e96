#include "shell/webview/WebViewPlugin.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Pages may load from the web only: never a local file or one of our resources.
class WebOnlyInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        static const QStringList allowed = {QStringLiteral("http"),  QStringLiteral("https"),
                                            QStringLiteral("data"),  QStringLiteral("blob"),
                                            QStringLiteral("about"), QStringLiteral("ws"),
                                            QStringLiteral("wss")};
        if (!allowed.contains(info.requestUrl().scheme().toLower())) {
            info.block(true);
        }
    }
};

QPointer<QWebEngineProfile> profile;

// One profile for every preview: off the record (nothing written to disk), no downloads, no
// clipboard, no windows, no local files. It lives until the quit ends it.
QWebEngineProfile* previewProfile()
{
    if (!profile) {
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setUrlRequestInterceptor(new WebOnlyInterceptor(profile));
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        QWebEngineSettings* settings = profile->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        // Showing a page must not take the keyboard from the list.
        settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    }
    return profile;
}

} // namespace

QWidget* WebViewPlugin::createWebView()
{
    auto* view = new QWebEngineView(previewProfile());
    view->setUrl(QUrl(QStringLiteral("about:blank")));
    return view;
}

void WebViewPlugin::warmUp()
{
    // A blank page starts the engine and a page process; it goes once it has loaded.
    auto* page = new QWebEnginePage(previewProfile(), this);
    connect(page, &QWebEnginePage::loadFinished, page, &QObject::deleteLater);
    page->setUrl(QUrl(QStringLiteral("about:blank")));
}

void WebViewPlugin::setUrl(QWidget* webView, const QUrl& url)
{
    if (auto* view = qobject_cast<QWebEngineView*>(webView)) {
        view->setUrl(url);
    }
}

void WebViewPlugin::endProfile()
{
    // Pages go before their profile.
    qDeleteAll(findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly));
    delete profile.data();
}
