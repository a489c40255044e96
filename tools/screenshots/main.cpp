// Shows the history views on a throw-away history (the caller's XDG folders) and saves a
// picture of each state into the folder given as the only argument. Run through
// scripts/screenshots, which gives it a virtual display and empty folders.
#include "platform/PasteboardTypes.h"
#include "shell/CategoryItemViewController.h"
#include "shell/CategoryListViewController.h"
#include "shell/MyTableRowView.h"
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
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <functional>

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

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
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
    return ok ? 0 : 1;
}
