#include "platform/PasteboardTypes.h"
#include "shell/CategoryListViewController.h"
#include "shell/ViewController.h"
#include "store/DBManager.h"
#include "store/PBContent.h"
#include "store/PBWatcher.h"
#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/common/WebEngineEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

namespace {

// The clipboard's bytes for one target, read by xclip while our event loop keeps serving our
// own offer.
std::optional<QByteArray> readClipboard(const QString& target)
{
    QProcess xclip;
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), target, QStringLiteral("-o")});
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 5000) ||
        xclip.exitCode() != 0) {
        return std::nullopt;
    }
    return xclip.readAllStandardOutput();
}

QByteArray png()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x80, 0x40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The history list over the real store and the real X clipboard: records captured from other
// applications are listed, and clicking one puts it back on the clipboard with every stored
// type, bytes equal to its data files, without being recorded again.
class TestHistoryList : public QObject {
    Q_OBJECT

    TempHome home_;
    ForeignClipboard other_;
    std::shared_ptr<ViewController> capture_;

private slots:
    void initTestCase()
    {
        capture_ = ViewController::create();
        capture_->view();
        PBWatcher::sharedWatcher().startWatch();
    }

    void clickCopiesEachCapturedRecordBack()
    {
        // Other applications copy while no window of ours is active: rich text, then an image.
        const QList<ForeignClipboard::Targets> copies = {
            {{"text/html", "<p>Hello <b>there</b></p>"}, {"text/plain", "Hello there"}},
            {{"image/png", png()}}};
        const QList<QStringList> storedTypes = {{PasteboardTypes::HTML, PasteboardTypes::String},
                                                {PasteboardTypes::PNG}};
        DBManager* store = DBManager::sharedManager();
        for (qsizetype i = 0; i < copies.size(); ++i) {
            QVERIFY(other_.offer(copies[i]));
            QTRY_COMPARE_WITH_TIMEOUT(store->recentItems().size(), i + 1, 5000);
            QCOMPARE(store->recentItems().first()->pasteboardTypes(), storedTypes[i]);
        }

        QWidget window;
        window.resize(380, 400);
        CategoryListViewController list;
        list.setFetchCategory(CategoryListViewController::Recents);
        list.view()->setParent(&window);
        list.view()->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        QCOMPARE(list.tableView()->numberOfRows(), copies.size());

        for (qint64 row = 0; row < copies.size(); ++row) {
            const ForeignClipboard::Targets& targets = copies[copies.size() - 1 - row];
            QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {},
                              QPoint(100, int(row * CategoryListViewController::kRowHeight + 40)));
            const ContentPtr chosen = list.currentContent().get();
            QVERIFY(chosen);
            const QStringList paths = chosen->dataPathArray().value_or(QStringList());
            QCOMPARE(paths.size(), targets.size());
            for (qsizetype i = 0; i < targets.size(); ++i) {
                // The offer reaches the X server from the reader's thread: until it does, the
                // previous owner answers.
                std::optional<QByteArray> read;
                QTRY_VERIFY2_WITH_TIMEOUT((read = readClipboard(targets[i].first)) &&
                                              *read == targets[i].second,
                                          qPrintable(targets[i].first), 10000);
                QCOMPARE(*read, fileBytes(paths[i]));
            }
        }

        // The watcher lets our own copies pass: nothing new in the lists or the file.
        QTest::qWait(500);
        QCOMPARE(store->recentItems().size(), copies.size());
        QCOMPARE(HistoryFile::rows(store->dbPath()).size(), copies.size());
    }
};

int main(int argc, char** argv)
{
    if (ForeignClipboard::isOwnerMode(argc, argv)) {
        return ForeignClipboard::runOwner(argc, argv);
    }
    TestMain::SealedHome sealedHome;
    // The main window's pages hold web views.
    WebEngineEnvironment::prepare();
    QApplication application(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    return TestMain::run<TestHistoryList>(argc, argv);
}

#include "tst_historylist_x11.moc"
