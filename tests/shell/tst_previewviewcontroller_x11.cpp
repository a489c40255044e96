#include "platform/PasteboardTypes.h"
#include "shell/PreviewViewController.h"
#include "shell/QuickLookView.h"
#include "store/DataManager.h"
#include "store/PBContent.h"
#include "tests/common/LoopbackHttpServer.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"
#include "tests/common/WebEngineEnvironment.h"

#include <QTemporaryDir>
#include <QTextEdit>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::shared_ptr<PBContent> textRecord(const std::optional<QStringList>& paths)
{
    auto record = PBTextContent::createInstance();
    record->setPasteboardTypes({PasteboardTypes::String});
    record->setDataPathArray(paths);
    return record;
}

std::shared_ptr<PBContent> urlRecord(const QString& address)
{
    auto record = PBURLContent::createInstance();
    record->setPasteboardTypes({PasteboardTypes::URL});
    record->setKeyword(address);
    return record;
}

} // namespace

class TestPreviewViewController : public QObject {
    Q_OBJECT

    TempHome home_; // the data folder of the records
    QTemporaryDir dir_;
    LoopbackHttpServer server_;

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // A pane on screen, its root view 400 by 300.
    struct Pane {
        PreviewViewController controller;
        Pane()
        {
            controller.view()->resize(400, 300);
            controller.view()->show();
        }
        void show(std::shared_ptr<PBContent> content)
        {
            QSignalSpy shown(&controller, &PreviewViewController::previewShown);
            controller.setPreviewContent(std::move(content));
            QVERIFY(shown.count() > 0 || shown.wait(10000));
        }
        // Which of the three views are visible: "web", "quicklook", "text".
        QStringList visible()
        {
            QStringList names;
            if (controller.hasWebView() && controller.webView()->isVisible()) {
                names << "web";
            }
            if (controller.previewView()->isVisible()) {
                names << "quicklook";
            }
            if (controller.textScrollView()->isVisible()) {
                names << "text";
            }
            return names;
        }
    };

    // The pane's web view, a web engine view from the library the application loads.
    static QWebEngineView* webEngineView(PreviewViewController& controller)
    {
        return qobject_cast<QWebEngineView*>(controller.webView());
    }

    static bool loadFinished(QWebEngineView* view)
    {
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        return finished.wait(20000);
    }

public:
    static void initMain() { WebEngineEnvironment::prepare(); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(server_.listen());
        server_.setPage("/page", "<html><head><title>Loopback page</title></head>"
                                 "<body>served here</body></html>");
        const QString secret = file("secret.png", TestData::pngBytes());
        server_.setPage(
            "/reach",
            "<html><head><title>waiting</title></head><body><img src=\"" +
                QUrl::fromLocalFile(secret).toEncoded() +
                "\" onload=\"document.title='file read'\" onerror=\"document.title="
                "'file blocked ' + typeof qt + ' ' + typeof QWebChannel\"></body></html>");
        server_.setPage("/download", QByteArray(4096, 'x'), "application/octet-stream",
                        "Content-Disposition: attachment; "
                        "filename=\"payload.bin\"\r\n");
    }

    void theViewsAreBuiltOnceAndTheWebViewOnItsFirstPage()
    {
        PreviewViewController controller;
        controller.view()->resize(200, 100);
        controller.setPreviewContent(nullptr);
        QWidget* root = controller.view();
        // No web engine before a web address: the other two are there, hidden.
        QVERIFY(!controller.hasWebView());
        QCOMPARE(root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly),
                 (QList<QWidget*>{controller.previewView(), controller.textScrollView()}));
        controller.setPreviewContent(textRecord(QStringList{file("first.txt", "words")}));
        QVERIFY(!controller.hasWebView());

        controller.setPreviewContent(urlRecord(server_.url("/page").toString()));
        QVERIFY(controller.hasWebView());
        const QList<QWidget*> children = root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Bottom to top: web view (in its frame), quick-look view, text scroll view.
        QCOMPARE(children, (QList<QWidget*>{controller.webFrame(), controller.previewView(),
                                            controller.textScrollView()}));
        for (QWidget* child : children) {
            QCOMPARE(child->geometry(), QRect(0, 0, 200, 100));
        }
        // The same views serve every later record.
        controller.setPreviewContent(nullptr);
        controller.setPreviewContent(urlRecord(server_.url("/page").toString()));
        QCOMPARE(root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly), children);
    }

    void urlRecordShowsThePage()
    {
        Pane pane;
        QWebEngineView* web = webEngineView(pane.controller);
        QVERIFY(web);
        pane.show(urlRecord(server_.url("/page").toString()));
        QCOMPARE(pane.visible(), QStringList{"web"});
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("Loopback page"), 20000);
        QCOMPARE(web->url(), server_.url("/page"));

        pane.show(nullptr);
        QCOMPARE(pane.visible(), QStringList());
        const QString path = file("after-url.txt", "plain text after a page");
        pane.show(textRecord(QStringList{path}));
        QCOMPARE(pane.visible(), QStringList{"text"});
        QCOMPARE(pane.controller.textView()->toPlainText(),
                 QStringLiteral("plain text after a page"));
        // The hidden web view keeps its page.
        QCOMPARE(web->url(), server_.url("/page"));
    }

    void addressesThatAreNotWebPagesLoadNothing_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::newRow("not an address") << "no address at all";
        QTest::newRow("local file") << QUrl::fromLocalFile(dir_.filePath("secret.png")).toString();
        QTest::newRow("script") << "javascript:document.title='ran'";
        QTest::newRow("empty") << "";
    }

    void addressesThatAreNotWebPagesLoadNothing()
    {
        QFETCH(QString, keyword);
        Pane pane;
        pane.show(urlRecord(keyword));
        QCOMPARE(pane.visible(), QStringList{"web"});
        QTest::qWait(300);
        QVERIFY(webEngineView(pane.controller)->url().isEmpty() ||
                webEngineView(pane.controller)->url() == QUrl(QStringLiteral("about:blank")));
        QVERIFY(webEngineView(pane.controller)->title() != QStringLiteral("ran"));
    }

    void pageCannotReachLocalFilesOrUs()
    {
        Pane pane;
        pane.show(urlRecord(server_.url("/reach").toString()));
        QTRY_VERIFY_WITH_TIMEOUT(
            webEngineView(pane.controller)->title().startsWith(QStringLiteral("file ")), 20000);
        QCOMPARE(webEngineView(pane.controller)->title(),
                 QStringLiteral("file blocked undefined undefined"));
    }

    void downloadsAreRefused()
    {
        Pane pane;
        QWebEngineProfile* profile = webEngineView(pane.controller)->page()->profile();
        QVERIFY(profile->isOffTheRecord());
        QList<QWebEngineDownloadRequest::DownloadState> states;
        connect(profile, &QWebEngineProfile::downloadRequested, this,
                [&states](QWebEngineDownloadRequest* download) { states << download->state(); });
        pane.show(urlRecord(server_.url("/download").toString()));
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 20000);
        QCOMPARE(states.first(), QWebEngineDownloadRequest::DownloadCancelled);
        QVERIFY(!QFileInfo::exists(QDir::home().filePath("Downloads/payload.bin")));
    }

    void textRecords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "a.txt" << QByteArray("just text\nsecond line")
                               << "just text\nsecond line";
        QTest::newRow("rtf") << "a.rtf" << QByteArray("{\\rtf1\\ansi {\\b bold} rest\\par next}")
                             << "bold rest\nnext";
        QTest::newRow("html") << "a.html"
                              << QByteArray("<html><body><p><b>bold</b> html</p></body></html>")
                              << "bold html";
        QTest::newRow("rtf under another name")
            << "a.data" << QByteArray("{\\rtf1 typed privately}") << "typed privately";
        QTest::newRow("utf-16 with byte-order mark")
            << "b.txt" << QByteArray("\xff\xfeh\0i\0", 6) << "hi";
    }

    void textRecords()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        Pane pane;
        pane.show(textRecord(QStringList{file(name, bytes)}));
        QCOMPARE(pane.visible(), QStringList{"text"});
        QCOMPARE(pane.controller.textView()->toPlainText(), text);
    }

    void secondTextReplacesTheFirst()
    {
        Pane pane;
        pane.show(textRecord(QStringList{file("one.txt", "first record")}));
        pane.show(textRecord(QStringList{file("two.rtf", "{\\rtf1 second record}")}));
        QCOMPARE(pane.controller.textView()->toPlainText(), QStringLiteral("second record"));
        QCOMPARE(pane.visible(), QStringList{"text"});
    }

    void textIsSelectableNotEditable()
    {
        Pane pane;
        pane.show(textRecord(QStringList{file("select.rtf", "{\\rtf1 select me}")}));
        QTextEdit* text = pane.controller.textView();
        QVERIFY(text->isReadOnly());
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        text->setFocus();
        text->selectAll();
        QCOMPARE(text->textCursor().selectedText(), QStringLiteral("select me"));
        QTest::keyClicks(text, "typed");
        QTest::keyClick(text, Qt::Key_Backspace);
        QCOMPARE(text->toPlainText(), QStringLiteral("select me"));
    }

    // Text records whose file gives no text go to the quick-look view with the record's item.
    void textWithoutTextGoesToQuickLook_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("deleted file") << dir_.filePath("deleted.txt");
        QTest::newRow("binary data") << file("binary.data", QByteArray("\x00\xff\x00\xfe", 4));
        QTest::newRow("empty file") << file("empty.txt", QByteArray());
        QTest::newRow("flat rtfd") << file("flat.rtf", QByteArray("rtfd\0\0\0\0", 8));
    }

    void textWithoutTextGoesToQuickLook()
    {
        QFETCH(QString, path);
        Pane pane;
        const auto record = textRecord(QStringList{path});
        pane.show(record);
        QCOMPARE(pane.visible(), QStringList{"quicklook"});
        QCOMPARE(pane.controller.previewView()->previewItem(), record->previewItemURL());
    }

    void textWithoutPathGoesToQuickLook()
    {
        Pane pane;
        pane.show(textRecord(std::nullopt));
        QCOMPARE(pane.visible(), QStringList{"quicklook"});
        QCOMPARE(pane.controller.previewView()->previewItem(), std::optional<QUrl>());
    }

    void fileAndImageRecordsShowQuickLook()
    {
        Pane pane;
        // An image record's data is read only from the data folder.
        const QString folder = DataManager::sharedManager().savePath();
        QVERIFY(QDir().mkpath(folder));
        const QString png = folder + QStringLiteral("/shot.png");
        writeFile(png, TestData::pngBytes(30, 20));
        auto image = PBImageContent::createInstance();
        image->setPasteboardTypes({PasteboardTypes::PNG});
        image->setDataPathArray(QStringList{png});
        pane.show(image);
        QCOMPARE(pane.visible(), QStringList{"quicklook"});
        QTRY_COMPARE(pane.controller.previewView()->state(), QuickLookView::State::Image);

        auto fileRecord = PBFileContent::createInstance();
        fileRecord->setPasteboardTypes({PasteboardTypes::FileURL});
        fileRecord->setDataArray(QList<QByteArray>{QUrl::fromLocalFile(png).toEncoded()});
        pane.show(fileRecord);
        QCOMPARE(pane.visible(), QStringList{"quicklook"});
        QCOMPARE(pane.controller.previewView()->previewItem(), QUrl::fromLocalFile(png));
    }

    void viewsFollowTheRootSize()
    {
        Pane pane;
        pane.show(nullptr);
        QWidget* web = pane.controller.webView();
        // Not the size a new window takes by itself (640 by 480 here).
        const QSize size(520, 410);
        pane.controller.view()->resize(size);
        for (QWidget* view :
             {pane.controller.webFrame(), static_cast<QWidget*>(pane.controller.previewView()),
              static_cast<QWidget*>(pane.controller.textScrollView())}) {
            QCOMPARE(view->size(), size);
        }
        // The web view's own window follows its frame through the window system, also when it
        // is shown again after another record.
        pane.show(urlRecord(server_.url("/page").toString()));
        QTRY_COMPARE(web->size(), size);
        pane.show(textRecord(QStringList{file("between.txt", "between two pages")}));
        pane.show(urlRecord(server_.url("/page").toString()));
        QTRY_COMPARE(web->size(), size);
        const QSize larger(600, 450);
        pane.controller.view()->resize(larger);
        QTRY_COMPARE(web->size(), larger);
    }

    // A slow text read is superseded by the next record.
    void laterRecordWins()
    {
        Pane pane;
        const QString big = file("big.txt", QByteArray("line\n").repeated(2'000'000));
        pane.controller.setPreviewContent(textRecord(QStringList{big}));
        pane.show(urlRecord(server_.url("/page").toString()));
        QTest::qWait(1000);
        QCOMPARE(pane.visible(), QStringList{"web"});
    }
};

QUILLBOX_TEST_MAIN(TestPreviewViewController)
#include "tst_previewviewcontroller_x11.moc"
