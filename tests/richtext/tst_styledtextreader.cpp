/*
 * Tests StyledTextReader::read, which turns a path into a StyledTextDocument or returns nothing.
 * Each test writes its input into a temporary directory through file(), reads it back and checks
 * the result. Paths that are not regular files give no document. Very large or deeply nested input
 * comes back bounded by StyledTextReader::maxCharacters, PreviewText::maxLineLength and
 * HtmlNesting::maxTableDepth. Images appear only from data: URLs within bounds, and a read on a
 * worker thread gives back a document that lives on the thread passed as the second argument.
 */
#include "richtext/HtmlNesting.h"
#include "richtext/PreviewText.h"
#include "richtext/StyledTextReader.h"
#include "tests/common/TestMain.h"

#include <QBuffer>
#include <QPainter>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <sys/stat.h>

class TestStyledTextReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Writes the bytes under name in the temporary directory and returns the path. If the open
    // fails, the path is returned anyway, so the read then sees a missing file.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(bytes);
        }
        return path;
    }

private slots:
    void notAFileIsNoText()
    {
        // A path that does not exist gives a null document.
        QVERIFY(!StyledTextReader::read(dir_.filePath("missing.txt"), nullptr));
        // Neither waited on nor read without end.
        const QString pipe = dir_.filePath("pipe.txt");
        // A named pipe: opening it for reading blocks until some writer appears.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(!StyledTextReader::read(pipe, nullptr));
        // A character device whose reads never reach an end of file.
        QVERIFY(!StyledTextReader::read(QStringLiteral("/dev/zero"), nullptr));
        // The directory itself is not a readable text file either.
        QVERIFY(!StyledTextReader::read(dir_.path(), nullptr));
    }

    // Whatever the file holds, what is shown is its start, in paragraphs short enough to lay out
    // at once, and tables nested no deeper than the layout bears.
    void contentIsBounded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("start");

        // 15 bytes repeated 200,000 times gives 3,000,000 bytes. simplified() joins the lines with
        // spaces, which is why the expected start reads "a line of text a line".
        const QByteArray lines = QByteArray("a line of text\n").repeated(200'000);
        QTest::newRow("3 MB of lines") << "lines.txt" << lines << "a line of text a line";
        // 8 bytes times 128 << 10 (131,072) is 1,048,576 bytes with no line break, so only the
        // per-paragraph break limit can shorten it.
        QTest::newRow("a megabyte on one line")
            << "min.js" << QByteArray("var a=1;").repeated(128 << 10) << "var a=1;var a=1;";
        // The \b and \b0 control words only toggle bold, so the plain text is "word bold word bold
        // ..." in a single paragraph.
        QTest::newRow("RTF without a paragraph")
            << "one.rtf"
            << "{\\rtf1\\ansi " + QByteArray("word \\b bold\\b0  ").repeated(300'000) + "}"
            << "word bold";
        QTest::newRow("HTML on one line")
            << "one.html"
            << "<p>" + QByteArray("word <b>bold</b> ").repeated(100'000) + "</p>"
            << "word bold";
        // Nesting far deeper than the table limit, with only block elements, and next with only
        // inline ones. In both cases the single "x" must survive.
        QTest::newRow("100,000 nested div")
            << "divs.html"
            << QByteArray("<div>").repeated(100'000) + "x" + QByteArray("</div>").repeated(100'000)
            << "x";
        QTest::newRow("100,000 nested b")
            << "bolds.html"
            << QByteArray("<b>").repeated(100'000) + "x" + QByteArray("</b>").repeated(100'000)
            << "x";
        // Twenty tables nested inside one another; the frame walk below counts how many of them
        // remain.
        QTest::newRow("tables 20 deep")
            << "tables.html"
            << "<html><body>" + QByteArray("<table><tr><td>").repeated(20) + "x" +
                   QByteArray("</td></tr></table>").repeated(20) + "</body></html>"
            << "x";
    }

    void contentIsBounded()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, start);
        const auto document = StyledTextReader::read(file(name, bytes), nullptr);
        QVERIFY(document);
        QVERIFY(document->toPlainText().simplified().startsWith(start));
        // The cut, its mark and the breaks of long paragraphs.
        QVERIFY2(document->characterCount() <= StyledTextReader::maxCharacters * 101 / 100 + 3,
                 qPrintable(QString::number(document->characterCount())));
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // block.length() counts the block separator, hence the -1; the +1 leaves room for a
            // break character.
            QVERIFY(block.length() - 1 <= PreviewText::maxLineLength + 1);
        }
        int tables = 0;
        // Follows only the first child frame at each level, so this counts the tables along a
        // single nesting chain, i.e. its depth.
        for (QTextFrame* frame = document->rootFrame(); frame;) {
            const QList<QTextFrame*> children = frame->childFrames();
            frame = children.isEmpty() ? nullptr : children.first();
            tables += qobject_cast<QTextTable*>(frame) ? 1 : 0;
        }
        QVERIFY(tables <= HtmlNesting::maxTableDepth);
    }

    // Copied HTML names files, devices and addresses: none of them is read.
    void htmlLoadsNoResources()
    {
        // Creates the file so the path exists, and the next line overwrites it with a real 4x4
        // PNG.
        const QString image = file("pixel.png", QByteArray());
        QImage(4, 4, QImage::Format_RGB32).save(image);
        // The page names a device as a stylesheet, the image by absolute file URL and the image by
        // relative path.
        const QByteArray html = "<html><head><link rel=stylesheet href=\"file:///dev/zero\">"
                                "</head><body><img src=\"" +
                                QUrl::fromLocalFile(image).toEncoded() +
                                "\"><img src=\"pixel.png\"><p>text</p></body></html>";
        const auto document = StyledTextReader::read(file("page.html", html), nullptr);
        QVERIFY(document);
        QVERIFY(document->toPlainText().contains(QStringLiteral("text")));
        // An image that is not shown is an empty one of a pixel, never the file's four.
        const auto shown = [&](const QUrl& url) {
            // resource() yields a QVariant; a missing image converts to a null QImage, so the 1x1
            // size checked below is what the reader supplies in its place.
            return document->resource(QTextDocument::ImageResource, url).value<QImage>().size();
        };
        QCOMPARE(shown(QUrl::fromLocalFile(image)), QSize(1, 1));
        QCOMPARE(shown(QUrl("pixel.png")), QSize(1, 1));
        QVERIFY(document->resource(QTextDocument::StyleSheetResource, QUrl("file:///dev/zero"))
                    .isNull());
        // A data: URL that holds no image is no image either.
        QCOMPARE(shown(QUrl("data:text/plain;base64,aGk=")), QSize(1, 1));
        // Creating the layout here forces image sizes to be resolved for the missing images.
        document->documentLayout(); // lays out with the images missing
        QVERIFY(document->size().isValid());
    }

    // Not even the layout reads an image from disk (Qt's own fallback when no resource is
    // given); data: images within bounds are shown, others are empty.
    void imagesAreDataOnly()
    {
        // A 300x200 picture on disk, named in the page below both as a bare path and as a file
        // URL.
        const QString image = dir_.filePath("wide.png");
        QImage wide(300, 200, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QVERIFY(wide.save(image));
        // QImage::save opens the buffer itself and leaves a 30x20 PNG in small.data().
        QBuffer small;
        QImage(30, 20, QImage::Format_RGB32).save(&small, "PNG");
        // Test data used as a data: image expected to fall outside the bounds.
        QFile huge(QStringLiteral(QUILLBOX_TEST_DATA "/preview/huge-header.png"));
        QVERIFY(huge.open(QIODevice::ReadOnly));
        // Four images in one paragraph: a bare path, a file URL, a small data: PNG and a large
        // data: PNG.
        const QByteArray html = "<p><img src=\"" + image.toUtf8() + "\"><img src=\"" +
                                QUrl::fromLocalFile(image).toEncoded() +
                                "\"><img src=\"data:image/png;base64," + small.data().toBase64() +
                                "\"><img src=\"data:image/png;base64," + huge.readAll().toBase64() +
                                "\"></p>";
        const auto document = StyledTextReader::read(file("images.html", html), nullptr);
        QVERIFY(document);
        // A wide text width keeps everything on one line, so idealWidth is the sum of the widths
        // of the images that are shown.
        document->setTextWidth(10000);
        // The two pictures of 300 pixels are not there; the one of 30 is.
        QVERIFY2(document->idealWidth() < 100, qPrintable(QString::number(document->idealWidth())));
        QVERIFY(document->idealWidth() >= 30);
    }

    // An image named by a pipe's path is no hang of the layout.
    void imageOfAPipe()
    {
        // The pipe is named with a .png extension so that it is treated as an image source.
        const QString pipe = dir_.filePath("pipe.png");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const auto document = StyledTextReader::read(
            file("pipe.html", "<p>before<img src=\"" + pipe.toUtf8() + "\">after</p>"), nullptr);
        QVERIFY(document);
        // Laying out and then painting below are both steps that could try to open the image path.
        document->setTextWidth(400);
        QVERIFY(document->size().isValid());
        QImage canvas(400, 100, QImage::Format_RGB32);
        QPainter painter(&canvas);
        document->drawContents(&painter);
    }

    // The worker writes document through the captured reference; the test reads it only after
    // wait() returns, so the two threads do not touch it at the same time.
    void readOnAnotherThread()
    {
        const QString path = file("a.rtf", "{\\rtf1 from a worker}");
        std::unique_ptr<StyledTextDocument> document;
        QThread* main = QThread::currentThread();
        std::unique_ptr<QThread> worker(
            QThread::create([&] { document = StyledTextReader::read(path, main); }));
        worker->start();
        // Ten seconds at most; a hung read fails here instead of blocking the test run.
        QVERIFY(worker->wait(10000));
        QVERIFY(document);
        // The document was created on the worker but must belong to the main thread that was
        // passed in.
        QCOMPARE(document->thread(), main);
        QCOMPARE(document->toPlainText(), QStringLiteral("from a worker"));
    }
};

QUILLBOX_TEST_MAIN(TestStyledTextReader)
#include "tst_styledtextreader.moc"
