#include "shell/WebViewLoader.h"

#include "platform/Log.h"
#include "shell/webview/WebViewFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QPluginLoader>

// Qt's application-wide GL context, which its web engine draws through.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The web engine draws through a GL context shared with Qt's own. Qt makes that context when the
// engine is linked into the program; loaded later, the engine finds none and fails, so it is
// made here, before the engine loads, and kept for the rest of the run.
void makeSharedGLContext()
{
    if (QOpenGLContext::globalShareContext()) {
        return;
    }
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create()) {
        qCWarning(lcShell, "no OpenGL context for the web engine");
    }
    qt_gl_set_global_share_context(context);
}

WebViewFactory* load()
{
    for (QObject* instance : QPluginLoader::staticInstances()) {
        if (auto* factory = qobject_cast<WebViewFactory*>(instance)) {
            return factory;
        }
    }
    const QString name = WebViewLoader::libraryFileName();
    for (const QString& folder :
         WebViewLoader::searchFolders(QCoreApplication::applicationDirPath())) {
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        makeSharedGLContext();
        // Kept loaded for the rest of the run: its views and profile live that long.
        QPluginLoader loader(path);
        QObject* instance = loader.instance();
        auto* factory = qobject_cast<WebViewFactory*>(instance);
        if (factory) {
            qCDebug(lcShell, "web views from %s", qUtf8Printable(path));
            return factory;
        }
        qCWarning(lcShell, "the web view library %s does not load: %s", qUtf8Printable(path),
                  qUtf8Printable(loader.errorString()));
        return nullptr;
    }
    qCWarning(lcShell,
              "no web view library (%s) beside the executable: web addresses are "
              "previewed without their page",
              qUtf8Printable(name));
    return nullptr;
}

} // namespace

namespace WebViewLoader {

WebViewFactory* factory()
{
    static WebViewFactory* const loaded = load();
    return loaded;
}

QString libraryFileName()
{
    return QStringLiteral(QUILLBOX_WEBVIEW_LIBRARY);
}

QStringList searchFolders(const QString& applicationDir)
{
    const QDir here(applicationDir);
    return {here.absolutePath(),
            QDir::cleanPath(here.absoluteFilePath(QStringLiteral(QUILLBOX_WEBVIEW_INSTALL_DIR)))};
}

} // namespace WebViewLoader
