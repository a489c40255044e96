#include "shell/PreviewViewController.h"

#include "core/Log.h"
#include "core/MainQueue.h"

#include "richtext/StyledTextReader.h"
#include "shell/EmbeddedViewWindow.h"
#include "shell/LateLibrary.h"
#include "shell/QuickLookView.h"
#include "shell/webview/WebViewFactory.h"
#include "store/PBContent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QOpenGLContext>
#include <QTextEdit>
#include <QThreadPool>

#include <utility>

// Qt's application-wide GL context, which its web engine draws through.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The web engine draws through a GL context shared with Qt's own. Qt makes that context when the
// engine is linked into the program; loaded later, the engine finds none and fails, so it is
// made here, before the engine loads, and kept for the rest of the run.
void makeSharedGLContext()
{
    QB_ASSERT_MAIN_THREAD();
    if (QOpenGLContext::globalShareContext()) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create()) {
        qCWarning(lcShell, "no OpenGL context for the web engine");
    }
    qt_gl_set_global_share_context(context);
    qCDebug(lcShell, "GL context for the web engine made in %lld ms", qlonglong(timer.elapsed()));
}

// Loads the web engine's library on whichever thread asks first; the shared GL context is made
// on the main thread before.
WebViewFactory* webViewFactory()
{
    static WebViewFactory* const factory = [] {
        QElapsedTimer timer;
        timer.start();
        WebViewFactory* loaded = LateLibrary::instance<WebViewFactory>(
            QStringLiteral(QUILLBOX_WEBVIEW_LIBRARY),
            QStringLiteral("web addresses are previewed without their page"));
        qCDebug(lcShell, "web engine library loaded in %lld ms", qlonglong(timer.elapsed()));
        return loaded;
    }();
    return factory;
}

// The factory once its library is loaded, with the GL context it needs. Main thread.
WebViewFactory* loadedWebViewFactory()
{
    makeSharedGLContext();
    return webViewFactory();
}

// Whether the engine has been asked for, by a hover or by the first web view.
bool& enginePrepared()
{
    static bool prepared = false;
    return prepared;
}

// Whether the engine has been started, by the warm-up or by the first web view.
bool& engineStarted()
{
    static bool started = false;
    return started;
}

// Keeps every child of the root view at the root's full size.
class FillParent final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* root = static_cast<QWidget*>(watched);
            for (QObject* child : root->children()) {
                if (auto* widget = qobject_cast<QWidget*>(child)) {
                    widget->setGeometry(root->rect());
                }
            }
        }
        return false;
    }
};

// Room between the pane's edges and the text.
constexpr qreal kTextMargin = 14;

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

PreviewViewController::PreviewViewController(QObject* parent)
    : BaseViewController(parent), generation_(std::make_shared<std::atomic<quint64>>(0))
{
}

PreviewViewController::~PreviewViewController()
{
    ++*generation_;
    // A page goes before its profile; the view takes its page with it.
    webWindow_.reset();
}

QWidget* PreviewViewController::loadView()
{
    auto* view = new QWidget;
    view->installEventFilter(new FillParent(view));
    return view;
}

void PreviewViewController::prepareWebEngine()
{
    QB_ASSERT_MAIN_THREAD();
    if (std::exchange(enginePrepared(), true)) {
        return;
    }
    makeSharedGLContext();
    // The library takes a tenth of a second to load: the window goes on meanwhile. The engine
    // then starts on the main thread, unless a web view has started it already.
    QThreadPool::globalInstance()->start([] {
        if (!webViewFactory()) {
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                if (std::exchange(engineStarted(), true)) {
                    return;
                }
                QElapsedTimer timer;
                timer.start();
                webViewFactory()->warmUp();
                qCDebug(lcShell, "web engine started in %lld ms", qlonglong(timer.elapsed()));
            },
            Qt::QueuedConnection);
    });
}

void PreviewViewController::endWebEngine()
{
    QB_ASSERT_MAIN_THREAD();
    if (engineStarted() && webViewFactory()) {
        webViewFactory()->endProfile();
    }
}

QWidget* PreviewViewController::webFrame() const
{
    return webWindow_ ? webWindow_->frame() : nullptr;
}

QWidget* PreviewViewController::webView()
{
    if (!webView_) {
        // Built on the first web address only: starting the web engine costs about a second,
        // which a window must not pay before it shows its history. It lies lowest of the three.
        enginePrepared() = true;
        WebViewFactory* factory = loadedWebViewFactory();
        if (!factory) {
            return nullptr;
        }
        engineStarted() = true;
        QElapsedTimer timer;
        timer.start();
        webView_ = factory->createWebView();
        webWindow_ = std::make_unique<EmbeddedViewWindow>(webView_, view());
        webFrame()->setGeometry(view()->rect());
        webFrame()->lower();
        connect(webView_, SIGNAL(loadFinished(bool)), this, SLOT(onWebPageLoaded(bool)));
        qCDebug(lcShell, "web view made in %lld ms", qlonglong(timer.elapsed()));
    }
    return webView_;
}

QuickLookView* PreviewViewController::previewView()
{
    if (!previewView_) {
        previewView_ = new QuickLookView(view());
        previewView_->setGeometry(view()->rect());
        previewView_->hide();
        connect(previewView_, &QuickLookView::previewReady, this,
                &PreviewViewController::previewShown);
    }
    return previewView_;
}

QTextEdit* PreviewViewController::textView()
{
    if (!textView_) {
        textView_ = new QTextEdit(view());
        textView_->setGeometry(view()->rect());
        textView_->setReadOnly(true);
        textView_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
        textView_->setFrameShape(QFrame::NoFrame);
        textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The text draws no background of its own: the pane's shows through.
        textView_->viewport()->setAutoFillBackground(false);
        textView_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    }
    return textView_;
}

void PreviewViewController::setPreviewContent(std::shared_ptr<PBContent> content)
{
    const quint64 mine = ++*generation_;
    content_ = content;
    if (webWindow_) {
        webFrame()->hide();
    }
    previewView()->hide();
    textScrollView()->hide();
    if (!content) {
        emit previewShown();
        return;
    }

    switch (content->type()) {
    case PBContent::Url: {
        QWidget* web = webView();
        if (!web) {
            // Without the web engine the record shows as the other kinds do.
            break;
        }
        qCDebug(lcShell, "previewing a web address");
        WebViewFactory* factory = webViewFactory();
        factory->setUrl(web, QUrl(QStringLiteral("about:blank")));
        webFrame()->show();
        const QUrl url(content->keyword().value_or(QString()), QUrl::StrictMode);
        if (isWebAddress(url)) {
            factory->setUrl(web, url);
        }
        emit previewShown();
        return;
    }
    case PBContent::Text: {
        const auto paths = content->dataPathArray();
        if (!paths || paths->isEmpty()) {
            break;
        }
        const QString path = paths->first();
        QPointer<PreviewViewController> self(this);
        const std::shared_ptr<std::atomic<quint64>> generation = generation_;
        QThread* mainThread = thread();
        QThreadPool::globalInstance()->start([self, generation, mine, path, mainThread] {
            if (*generation != mine) {
                return;
            }
            // Shared only to travel through the queue; the text view takes it over.
            auto document = std::make_shared<std::unique_ptr<StyledTextDocument>>(
                StyledTextReader::read(path, mainThread));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, mine, document] {
                    if (!self || *generation != mine) {
                        return;
                    }
                    if (!*document) {
                        self->showInPreviewView(self->content_);
                        return;
                    }
                    QTextEdit* text = self->textView();
                    StyledTextDocument* shown = document->release();
                    shown->setDefaultFont(text->font());
                    shown->setDocumentMargin(kTextMargin);
                    // A child of the text view: the previous one, also its child, is deleted.
                    shown->setParent(text);
                    text->setDocument(shown);
                    text->show();
                    emit self->previewShown();
                },
                Qt::QueuedConnection);
        });
        return;
    }
    default:
        break;
    }
    showInPreviewView(content);
}

void PreviewViewController::onWebPageLoaded(bool ok)
{
    const QUrl url = webView_ ? webView_->property("url").toUrl() : QUrl();
    if (isWebAddress(url)) {
        qCDebug(lcShell, "web page shown (%s)", ok ? "loaded" : "failed");
    }
}

void PreviewViewController::showInPreviewView(const std::shared_ptr<PBContent>& content)
{
    previewView()->setPreviewItem(content->previewItemURL());
    previewView()->show();
}
