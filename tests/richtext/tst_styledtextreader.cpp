#include "richtext/StyledTextReader.h"
#include "tests/common/TestMain.h"

#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

class TestStyledTextReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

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
    void tooLargeIsNoText()
    {
        QFile big(dir_.filePath("big.txt"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(StyledTextReader::maxFileSize + 1));
        big.close();
        QVERIFY(!StyledTextReader::read(big.fileName(), nullptr));
        QVERIFY(!StyledTextReader::read(dir_.filePath("missing.txt"), nullptr));
    }

    // Copied HTML names files, devices and addresses: none of them is read.
    void htmlLoadsNoResources()
    {
        const QString image = file("pixel.png", QByteArray());
        QImage(4, 4, QImage::Format_RGB32).save(image);
        const QByteArray html = "<html><head><link rel=stylesheet href=\"file:///dev/zero\">"
                                "</head><body><img src=\"" +
                                QUrl::fromLocalFile(image).toEncoded() +
                                "\"><img src=\"pixel.png\"><p>text</p></body></html>";
        const auto document = StyledTextReader::read(file("page.html", html), nullptr);
        QVERIFY(document);
        QVERIFY(document->toPlainText().contains(QStringLiteral("text")));
        QVERIFY(
            document->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(image)).isNull());
        QVERIFY(document->resource(QTextDocument::ImageResource, QUrl("pixel.png")).isNull());
        QVERIFY(document->resource(QTextDocument::StyleSheetResource, QUrl("file:///dev/zero"))
                    .isNull());
        QVERIFY(
            !document->resource(QTextDocument::ImageResource, QUrl("data:text/plain;base64,aGk="))
                 .isNull());
        document->documentLayout(); // lays out with the images missing
        QVERIFY(document->size().isValid());
    }

    void readOnAnotherThread()
    {
        const QString path = file("a.rtf", "{\\rtf1 from a worker}");
        std::unique_ptr<StyledTextDocument> document;
        QThread* main = QThread::currentThread();
        std::unique_ptr<QThread> worker(
            QThread::create([&] { document = StyledTextReader::read(path, main); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QVERIFY(document);
        QCOMPARE(document->thread(), main);
        QCOMPARE(document->toPlainText(), QStringLiteral("from a worker"));
    }
};

QUILLBOX_TEST_MAIN(TestStyledTextReader)
#include "tst_styledtextreader.moc"
