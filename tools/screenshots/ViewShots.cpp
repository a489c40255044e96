// The history list and the category page, shown in this process on a seeded history, each
// state saved as a picture: list-*.png and page-*.png.
#include "tools/screenshots/Shots.h"

#include "platform/PasteboardTypes.h"
#include "shell/CategoryItemViewController.h"
#include "shell/CategoryListViewController.h"
#include "shell/CategoryViewController.h"
#include "shell/MyTableRowView.h"
#include "shell/PdfPageRenderer.h"
#include "shell/PreviewViewController.h"
#include "store/DBManager.h"
#include "store/DataManager.h"
#include "store/PBContent.h"
#include "tests/common/LoopbackHttpServer.h"
#include "views/CopyAnimationView.h"
#include "views/ShapeLayer.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QScreen>
#include <QWebEngineView>

#include <functional>

namespace {

// Stores a record as a capture would: data files first, then the row.
ContentPtr add(ContentPtr content, const QStringList& types, const QList<QByteArray>& data,
               const QString& keyword, double age, const QString& app)
{
    // Fills the record from the arguments, with `age` given in seconds before now.
    content->setPasteboardTypes(types);
    content->setDataArray(data);
    content->setKeyword(keyword);
    content->setApp(app);
    // For example, an age of 26 * 3600 dates the record one day and two hours back.
    content->setDate(QDateTime::currentSecsSinceEpoch() - age);
    // The data files are written first and their paths set on the record, so the row inserted next
    // already refers to files on disk.
    content->setDataPathArray(
        DataManager::sharedManager().saveDataOfContent(content->uuid(), types, data));
    bool done = false;
    // The insert reports through a callback. The flag is set whatever the callback's result is,
    // and the wait below gives up after waitFor's default 5 s.
    DBManager::sharedManager()->insertPbContent(content, [&](bool) { done = true; });
    Shots::waitFor([&] { return done; });
    return content;
}

// Six records of different kinds, aged from 26 h down to 30 s, so the list shows them in a spread
// of times.
void seed(const QString& sampleFile)
{
    using namespace PasteboardTypes;
    const QString editor = QStringLiteral("org.gnome.TextEditor");
    // The file record points at `sampleFile`. The caller passes the program's own executable, a
    // file that exists.
    add(PBFileContent::createInstance(), {FileURL}, {QUrl::fromLocalFile(sampleFile).toEncoded()},
        QUrl::fromLocalFile(sampleFile).toString(), 26 * 3600,
        QStringLiteral("org.gnome.Nautilus"));
    add(PBTextContent::createInstance(), {HTML, String},
        {"<p>Quarterly <b>report</b>: revenue up 12%</p>", "Quarterly report: revenue up 12%"},
        QStringLiteral("Quarterly report: revenue up 12%"), 5 * 3600,
        QStringLiteral("libreoffice-writer"));
    add(PBImageContent::createInstance(), {PNG}, {Shots::photo()}, QString(), 2 * 3600,
        QStringLiteral("gimp"));
    add(PBURLContent::createInstance(), {URL, String},
        {"https://www.debian.org/releases/bookworm/", "https://www.debian.org/releases/bookworm/"},
        QStringLiteral("https://www.debian.org/releases/bookworm/"), 40 * 60,
        QStringLiteral("org.mozilla.firefox"));
    add(PBTextContent::createInstance(), {String},
        {"git rebase main && cmake --build build -j4 && ctest --test-dir build"},
        QStringLiteral("git rebase main && cmake --build build -j4 && ctest --test-dir build"),
        6 * 60, QStringLiteral("org.kde.konsole"));
    add(PBTextContent::createInstance(), {String},
        {"Meet at the station at 9:15, platform 4. Bring the tickets and the long umbrella."},
        QStringLiteral(
            "Meet at the station at 9:15, platform 4. Bring the tickets and the long umbrella."),
        30, editor);
}

// Shows the controller's view of `category` as the whole of `window`, active.
template <typename Controller>
void present(QWidget& window, Controller& controller, qint64 category, const QSize& size)
{
    window.resize(size);
    window.setWindowTitle(QStringLiteral("Quillbox"));
    // The category is set before the view is placed in the window and shown.
    controller.setFetchCategory(category);
    controller.view()->setParent(&window);
    controller.view()->setGeometry(window.rect());
    window.show();
    window.activateWindow();
    // Waits up to 2 s for the window to become active, then ignores the result. The 200 ms that
    // follow let the first layout and fetch settle.
    Shots::waitFor([&] { return window.isActiveWindow(); }, 2000);
    Shots::settle(200);
}

// A bare window holding the category list at a fixed 380 × 560, so list pictures keep one size.
struct Scene {
    QWidget window;
    CategoryListViewController list;

    // The window and the list controller are both members, so they are destroyed together when the
    // scene goes out of scope.
    explicit Scene(qint64 category) { present(window, list, category, QSize(380, 560)); }

    bool save(const QString& folder, const QString& name)
    {
        // Grabs the widget itself, which is enough here since the list has no separate native
        // window.
        return Shots::save(window.grab(), folder, name);
    }
};

// The main window's page of one category, with a record chosen and previewed.
struct PageScene {
    QWidget window;
    CategoryViewController page;

    // The main window's category page at a fixed 960 × 600.
    explicit PageScene(qint64 category) { present(window, page, category, QSize(960, 600)); }

    // Chooses the record's row and waits until its confirmation has played and its preview
    // is on show; says what did not come, for the picture `name`.
    bool choose(const ContentPtr& content, const QString& name)
    {
        CategoryListViewController* list = page.listViewController();
        qint64 row = -1;
        // A linear scan that compares record pointers. If the same pointer appears more than once,
        // the last matching row wins.
        for (qint64 i = 0; i < list->tableView()->numberOfRows(); ++i) {
            if (list->contentWithRow(i) == content) {
                row = i;
            }
        }
        if (!Shots::step(row >= 0, name, QStringLiteral("the record has no row in the list"))) {
            return false;
        }
        PreviewViewController* pane = page.previewVC();
        int shown = 0;
        bool pageLoaded = false;
        // A local receiver for the connections below. It is destroyed when `choose` returns, which
        // cuts the lambdas that capture these locals by reference.
        QObject context;
        QObject::connect(pane, &PreviewViewController::previewShown, &context, [&] { ++shown; });
        bool ok = true;
        if (content->type() == PBContent::Url) {
            auto* web = qobject_cast<QWebEngineView*>(pane->webView());
            if (!Shots::step(web != nullptr, name, QStringLiteral("no web view"))) {
                return false;
            }
            // The record's page, not the blank one shown first (whose load the page's may cut
            // short, so that it never finishes).
            const QUrl page(content->keyword().value_or(QString()));
            QObject::connect(
                web, &QWebEngineView::loadFinished, &context, [&pageLoaded, web, page](bool done) {
                    // A load counts only if it succeeded and ended on the record's own URL. Once
                    // set, the flag stays true.
                    pageLoaded = pageLoaded || (done && web->url().matches(page, QUrl::None));
                });
        }
        // The row is scrolled into view before it is selected. Selecting is what starts the
        // preview and the copy confirmation.
        list->tableView()->scrollRowToVisible(row);
        list->tableView()->selectRow(row);
        if (content->type() == PBContent::Url) {
            // The page wait runs before the preview wait. Its 20 s allow for the web engine's
            // first start.
            ok &= Shots::step(Shots::waitFor([&] { return pageLoaded; }, 20000), name,
                              QStringLiteral("the web page did not load within 20 s"));
        }
        ok &= Shots::step(Shots::waitFor([&] { return shown > 0; }), name,
                          QStringLiteral("no preview within 5 s"));
        // The row view is read once, right after selection. A null row view makes the wait below
        // fail after its full 5 s.
        MyTableRowView* rowView = list->selectRowView();
        ok &= Shots::step(
            Shots::waitFor([&] {
                // The confirmation counts as over once no CopyAnimationView remains in the row's
                // animation container.
                return rowView &&
                       !rowView->contentVC()->animationContainer()->findChild<CopyAnimationView*>();
            }),
            name, QStringLiteral("the copy confirmation did not end within 5 s"));
        Shots::settle(300);
        return ok;
    }

    // The window as the screen shows it: the web page lies in a window of its own.
    bool save(const QString& folder, const QString& name)
    {
        return Shots::save(window.screen()->grabWindow(window.winId()), folder, name);
    }

    // The window as the screen shows it, with the sheet over it.
    bool saveScreen(const QString& folder, const QString& name)
    {
        // The frame geometry includes the window decorations. Grabbing that screen area with
        // window id 0 also captures the sheet that lies over the window.
        const QRect frame = window.frameGeometry();
        return Shots::save(
            window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()),
            folder, name);
    }
};

} // namespace

bool Shots::takeViewShots(const QString& folder)
{
    // The web page that the URL record previews, served on loopback (there may be no network).
    LoopbackHttpServer server;
    server.setPage(QStringLiteral("/index.html"), releaseNotesPage());
    // Without the server, no picture in this group is attempted.
    if (!Shots::step(server.listen(), QStringLiteral("list-*, page-*"),
                     QStringLiteral("the page server did not start"))) {
        return false;
    }
    const QString pageUrl = server.url(QStringLiteral("/index.html")).toString();
    // Set before any window is made, so every window of this group shows the same application
    // name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillbox"));
    PdfPageRenderer::installIconRenderer();
    bool ok = true;

    DBManager* store = DBManager::sharedManager();
    {
        // Taken before seeding, so it shows the list with no records. The block ends the scene
        // before the next one opens.
        Scene empty(CategoryListViewController::Recents);
        ok &= empty.save(folder, QStringLiteral("list-empty"));
    }

    seed(QCoreApplication::applicationFilePath());
    // Marks one record before the list is shown, so the list picture includes a marked row.
    store->recentItems().at(1)->setMarked(true); // the command line
    {
        Scene recents(CategoryListViewController::Recents);
        ok &= recents.save(folder, QStringLiteral("list-rows"));

        // Choose the second row and catch the confirmation in its hold.
        recents.list.tableView()->selectRow(1);
        auto* rowView = recents.list.selectRowView();
        // The animation view is looked up once, right after selection. If none exists yet, the
        // wait below fails after 5 s.
        CopyAnimationView* panel =
            rowView ? rowView->contentVC()->animationContainer()->findChild<CopyAnimationView*>()
                    : nullptr;
        const QString name = QStringLiteral("list-confirmation");
        // A stroke end of 1.0 or more means the check mark is fully drawn.
        ok &= Shots::step(Shots::waitFor([&] {
                              return panel && panel->checkLayer() &&
                                     panel->checkLayer()->strokeEnd() >= 1.0;
                          }),
                          name, QStringLiteral("the copy confirmation did not reach its hold"));
        Shots::settle(60);
        ok &= recents.save(folder, name);
    }

    // The category page previewing a record of each kind.
    using namespace PasteboardTypes;
    const ContentList& recent = store->recentItems();
    // Answers the first record whose keyword starts with `start`, or a null pointer. Records
    // without a keyword, such as images, compare as the empty string.
    const auto byKeyword = [&](const QString& start) {
        for (const ContentPtr& content : recent) {
            if (content->keyword().value_or(QString()).startsWith(start)) {
                return content;
            }
        }
        return ContentPtr();
    };
    const QString rtfText = QStringLiteral("Minutes of the team meeting");
    // Aged 25, 20 and 15 s, these three records are newer than every seeded one.
    const ContentPtr rtf =
        add(PBTextContent::createInstance(), {RTF, String}, {Shots::letter(), rtfText.toUtf8()},
            rtfText, 25, QStringLiteral("libreoffice-writer"));
    const ContentPtr pdf =
        add(PBImageContent::createInstance(), {PDF}, {Shots::invoice()},
            QStringLiteral("Invoice 2026-117"), 20, QStringLiteral("org.gnome.Evince"));
    const ContentPtr web =
        add(PBURLContent::createInstance(), {URL, String}, {pageUrl.toUtf8(), pageUrl.toUtf8()},
            pageUrl, 15, QStringLiteral("org.mozilla.firefox"));
    ContentPtr photoRecord;
    for (const ContentPtr& content : recent) {
        // The PDF is stored as an image record, so it is excluded by identity. The last other
        // image found is kept.
        if (content->type() == PBContent::Image && content != pdf) {
            photoRecord = content;
        }
    }
    const QList<std::pair<QString, ContentPtr>> previews = {
        {QStringLiteral("page-text"), byKeyword(QStringLiteral("Quarterly report"))},
        {QStringLiteral("page-rtf"), rtf},
        {QStringLiteral("page-image"), photoRecord},
        {QStringLiteral("page-pdf"), pdf},
        {QStringLiteral("page-file"), byKeyword(QStringLiteral("file://"))},
        {QStringLiteral("page-url"), web},
    };
    // Each record gets a fresh page scene. A missing record fails only its own picture, and the
    // `&&` skips the save when the choice fails.
    for (const auto& [name, content] : previews) {
        if (!Shots::step(content != nullptr, name, QStringLiteral("no record to preview"))) {
            ok = false;
            continue;
        }
        PageScene scene(CategoryListViewController::Recents);
        ok &= scene.choose(content, name) && scene.save(folder, name);
    }
    {
        // The question before the Text page is cleared.
        const QString name = QStringLiteral("page-clear-confirmation");
        // The RTF record is a text record, so it appears on the Text page.
        PageScene scene(CategoryListViewController::Text);
        ok &= scene.choose(rtf, name);
        // Asking to clear the page is what brings up the confirmation sheet.
        scene.page.onEmptyButton();
        QWidget* sheet = scene.page.emptyConfirmation();
        ok &= Shots::step(Shots::waitFor([&] { return sheet && sheet->isVisible(); }), name,
                          QStringLiteral("the question was not shown"));
        Shots::settle(400);
        // The sheet lies over the window, so the picture is taken from the screen rather than from
        // the widget.
        ok &= scene.saveScreen(folder, name);
    }
    return ok;
}
