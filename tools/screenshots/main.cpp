// Shows the history views on a throw-away history (the caller's XDG folders) and saves a
// picture of each state into the folder given as the first argument; the second, when given,
// is a web page for a URL record to preview. Run through scripts/screenshots, which gives it a
// virtual display, empty folders and a page served on loopback.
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
#include "views/CopyAnimationView.h"
#include "views/ShapeLayer.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QTimer>
#include <QWebEngineView>
#include <QtPlugin>

#include <cstdio>
#include <functional>

// The web view library the application loads from a file is built in.
Q_IMPORT_PLUGIN(WebViewPlugin)

namespace {

void waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

QByteArray photo()
{
    QImage image(320, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(0x4F, 0x9D, 0xE8));
    sky.setColorAt(1, QColor(0xF4, 0xC2, 0x7A));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x2E, 0x6B, 0x3A));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(90, 230), 160, 90);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-page PDF as a print dialog writes it.
QByteArray invoice()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("Invoice 2026-117"));
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(QRect(0, 0, page.width(), 64), QColor(0x2B, 0x57, 0x9A));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(28, 0, page.width(), 64), Qt::AlignVCenter, QStringLiteral("INVOICE"));
    font.setPixelSize(11);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QStringList lines = {QStringLiteral("Invoice 2026-117        16 December 2026"),
                               QString(),
                               QStringLiteral("Design review, 6 h               540.00"),
                               QStringLiteral("Icon set, 24 icons               360.00"),
                               QStringLiteral("Travel                            84.50"),
                               QString(),
                               QStringLiteral("Total (EUR)                      984.50")};
    int y = 100;
    for (const QString& line : lines) {
        painter.drawText(28, y, line);
        y += 20;
    }
    painter.setPen(QPen(QColor(0x2B, 0x57, 0x9A), 1));
    painter.drawLine(28, y - 50, page.width() - 28, y - 50);
    painter.end();
    return bytes;
}

// Styled text as a word processor puts it on the clipboard.
QByteArray letter()
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman "
           "Times New Roman;}}{\\colortbl;\\red196\\green40\\blue40;\\red43\\green87\\blue154;}"
           "\\f0\\fs36\\b Minutes of the team meeting\\b0\\par\\fs22\\cf2 Wednesday, 16 December"
           "\\cf0\\par\\par\\fs24 We agreed on three things:\\par"
           " 1. The release goes out on \\b Friday\\b0 .\\par"
           " 2. \\i Everyone\\i0  reviews one change a day.\\par"
           " 3. \\ul Open issues\\ulnone  move to the next sprint.\\par\\par"
           "\\cf1\\b Action:\\b0\\cf0  Mira sends the notes to the customer.\\par"
           "\\f1\\fs22 Caf\\'e9 on the corner at 12:30 \\u8212? bring the \\u8364?20 for the "
           "gift.\\par}";
}

// Stores a record as a capture would: data files first, then the row.
ContentPtr add(ContentPtr content, const QStringList& types, const QList<QByteArray>& data,
               const QString& keyword, double age, const QString& app)
{
    content->setPasteboardTypes(types);
    content->setDataArray(data);
    content->setKeyword(keyword);
    content->setApp(app);
    content->setDate(QDateTime::currentSecsSinceEpoch() - age);
    content->setDataPathArray(
        DataManager::sharedManager().saveDataOfContent(content->uuid(), types, data));
    bool done = false;
    DBManager::sharedManager()->insertPbContent(content, [&](bool) { done = true; });
    waitFor([&] { return done; });
    return content;
}

void seed(const QString& sampleFile)
{
    using namespace PasteboardTypes;
    const QString editor = QStringLiteral("org.gnome.TextEditor");
    add(PBFileContent::createInstance(), {FileURL}, {QUrl::fromLocalFile(sampleFile).toEncoded()},
        QUrl::fromLocalFile(sampleFile).toString(), 26 * 3600,
        QStringLiteral("org.gnome.Nautilus"));
    add(PBTextContent::createInstance(), {HTML, String},
        {"<p>Quarterly <b>report</b>: revenue up 12%</p>", "Quarterly report: revenue up 12%"},
        QStringLiteral("Quarterly report: revenue up 12%"), 5 * 3600,
        QStringLiteral("libreoffice-writer"));
    add(PBImageContent::createInstance(), {PNG}, {photo()}, QString(), 2 * 3600,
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

struct Scene {
    QWidget window;
    CategoryListViewController list;

    explicit Scene(qint64 category)
    {
        window.resize(380, 560);
        window.setWindowTitle(QStringLiteral("Quillbox"));
        list.setFetchCategory(category);
        list.view()->setParent(&window);
        list.view()->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        waitFor([&] { return window.isActiveWindow(); }, 2000);
        settle(200);
    }

    bool save(const QString& folder, const QString& name)
    {
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        const bool saved = window.grab().save(path);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
        return saved;
    }
};

// The main window's page of one category, with a record chosen and previewed.
struct PageScene {
    QWidget window;
    CategoryViewController page;

    explicit PageScene(qint64 category)
    {
        window.resize(960, 600);
        window.setWindowTitle(QStringLiteral("Quillbox"));
        page.setFetchCategory(category);
        page.view()->setParent(&window);
        page.view()->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        waitFor([&] { return window.isActiveWindow(); }, 2000);
        settle(200);
    }

    // Chooses the record's row and waits until its confirmation has played and its preview
    // is on show.
    bool choose(const ContentPtr& content)
    {
        CategoryListViewController* list = page.listViewController();
        qint64 row = -1;
        for (qint64 i = 0; i < list->tableView()->numberOfRows(); ++i) {
            if (list->contentWithRow(i) == content) {
                row = i;
            }
        }
        if (row < 0) {
            return false;
        }
        PreviewViewController* pane = page.previewVC();
        int shown = 0;
        int loaded = 0;
        QObject context;
        QObject::connect(pane, &PreviewViewController::previewShown, &context, [&] { ++shown; });
        QObject::connect(qobject_cast<QWebEngineView*>(pane->webView()),
                         &QWebEngineView::loadFinished, &context, [&] { ++loaded; });
        list->tableView()->scrollRowToVisible(row);
        list->tableView()->selectRow(row);
        if (content->type() == PBContent::Url) {
            // The blank page first, then the record's.
            waitFor([&] { return loaded >= 2; }, 20000);
        }
        waitFor([&] { return shown > 0; });
        MyTableRowView* rowView = list->selectRowView();
        waitFor([&] {
            return rowView &&
                   !rowView->contentVC()->animationContainer()->findChild<CopyAnimationView*>();
        });
        settle(300);
        return true;
    }

    bool save(const QString& folder, const QString& name)
    {
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        const bool saved = window.grab().save(path);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
        return saved;
    }

    // The window as the screen shows it, with the sheet over it.
    bool saveScreen(const QString& folder, const QString& name)
    {
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        const QRect frame = window.frameGeometry();
        const bool saved = window.screen()
                               ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                               .save(path);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
        return saved;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [PAGE_URL]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // A web page to preview, served on this machine (there may be no network).
    const QString pageUrl = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillbox"));
    PdfPageRenderer::installIconRenderer();
    QDir().mkpath(folder);
    bool ok = true;

    DBManager* store = DBManager::sharedManager();
    {
        Scene empty(CategoryListViewController::Recents);
        ok &= empty.save(folder, QStringLiteral("list-empty"));
    }

    seed(QCoreApplication::applicationFilePath());
    store->recentItems().at(1)->setMarked(true); // the command line
    {
        Scene recents(CategoryListViewController::Recents);
        ok &= recents.save(folder, QStringLiteral("list-rows"));

        // Choose the second row and catch the confirmation in its hold.
        recents.list.tableView()->selectRow(1);
        auto* rowView = recents.list.selectRowView();
        CopyAnimationView* panel =
            rowView ? rowView->contentVC()->animationContainer()->findChild<CopyAnimationView*>()
                    : nullptr;
        waitFor([&] {
            return panel && panel->checkLayer() && panel->checkLayer()->strokeEnd() >= 1.0;
        });
        settle(60);
        ok &= panel && recents.save(folder, QStringLiteral("list-confirmation"));
    }

    // The category page previewing a record of each kind.
    using namespace PasteboardTypes;
    const ContentList& recent = store->recentItems();
    const auto byKeyword = [&](const QString& start) {
        for (const ContentPtr& content : recent) {
            if (content->keyword().value_or(QString()).startsWith(start)) {
                return content;
            }
        }
        return ContentPtr();
    };
    const QString rtfText = QStringLiteral("Minutes of the team meeting");
    const ContentPtr rtf =
        add(PBTextContent::createInstance(), {RTF, String}, {letter(), rtfText.toUtf8()}, rtfText,
            25, QStringLiteral("libreoffice-writer"));
    const ContentPtr pdf =
        add(PBImageContent::createInstance(), {PDF}, {invoice()},
            QStringLiteral("Invoice 2026-117"), 20, QStringLiteral("org.gnome.Evince"));
    ContentPtr web;
    if (!pageUrl.isEmpty()) {
        web =
            add(PBURLContent::createInstance(), {URL, String}, {pageUrl.toUtf8(), pageUrl.toUtf8()},
                pageUrl, 15, QStringLiteral("org.mozilla.firefox"));
    }
    ContentPtr photoRecord;
    for (const ContentPtr& content : recent) {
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
    for (const auto& [name, content] : previews) {
        if (!content) {
            std::printf("no record for %s\n", qPrintable(name));
            ok &= name == QLatin1String("page-url") && pageUrl.isEmpty();
            continue;
        }
        PageScene scene(CategoryListViewController::Recents);
        ok &= scene.choose(content) && scene.save(folder, name);
    }
    {
        // The question before the Text page is cleared.
        PageScene scene(CategoryListViewController::Text);
        ok &= scene.choose(rtf);
        scene.page.onEmptyButton();
        QWidget* sheet = scene.page.emptyConfirmation();
        waitFor([&] { return sheet && sheet->isVisible(); });
        settle(400);
        ok &= sheet && scene.saveScreen(folder, QStringLiteral("page-clear-confirmation"));
    }
    return ok ? 0 : 1;
}
