/*
 * Drives QuickLookView through a temporary folder of generated files: images, PDFs, text, a sparse
 * gigabyte file, named pipes and a folder. It checks the state each lands in (Image, Text, Info or
 * Empty) and what the view then exposes: image size, text, title, detail and note. Every check
 * hands the view a file URL and waits on previewReady through the show helper, so results are read
 * only after the asynchronous read ends. initTestCase must run first, since every file comes from
 * it. The last tests call PdfPageRenderer and PdfImageHook directly for size bounds, bad input,
 * deadlines and record icons.
 */
#include "platform/PasteboardTypes.h"
#include "richtext/PreviewText.h"
#include "shell/PdfPageRenderer.h"
#include "shell/QuickLookView.h"
#include "store/PBContent.h"
#include "store/StringAdd.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Leaving the inner block ends the painter and destroys the writer, which finishes the document
// before the buffer's bytes are read. Zero margins let the red fill cover the whole page, so any
// pixel of the drawn page, its centre included, tests as red.
QByteArray pdfBytes(const QPageSize& pageSize)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(pageSize);
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::red);
    }
    return buffer.data();
}

// Blue with its top-left quarter yellow; for 64×48 the yellow part is 32×24.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::yellow);
    return image;
}

// A failed open fails the running test, but QVERIFY returns from this helper only, so the caller
// carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

using State = QuickLookView::State;

class TestQuickLookView : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // QDir::filePath returns an absolute name such as /dev/zero unchanged, which the device row
    // relies on.
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    static void show(QuickLookView& view, const QString& file)
    {
        // The spy exists before setPreviewItem, so a signal emitted during that call is still
        // counted; the wait fails the test after 30 s with no previewReady.
        QSignalSpy ready(&view, &QuickLookView::previewReady);
        view.setPreviewItem(QUrl::fromLocalFile(file));
        // A PDF page is given up after its deadline.
        QVERIFY(ready.wait(30000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Every name written here is looked up by the data rows below. truncated.pdf is the first
        // half of a valid A4 PDF, and garbage.png is the PNG signature followed by junk. Opening
        // either FIFO for reading would block until some writer appears.
        QVERIFY(pattern({64, 48}).save(path("small.png")));
        QVERIFY(pattern({3000, 1500}).save(path("wide.jpg")));
        QVERIFY(pattern({40, 30}).save(path("scan.tiff")));
        writeFile(path("a4.pdf"), pdfBytes(QPageSize(QPageSize::A4)));
        const QByteArray pdf = pdfBytes(QPageSize(QPageSize::A4));
        writeFile(path("truncated.pdf"), pdf.left(pdf.size() / 2));
        writeFile(path("garbage.png"), "\x89PNG\r\n\x1a\nnot really");
        writeFile(path("notes.txt"), "first line\nsecond line with ünïcode\n");
        // Four bytes repeated 100 times make the 400 bytes the binary row expects as "400 B".
        writeFile(path("blob.bin"), QByteArray("\x00\x01\x02\x03", 4).repeated(100));
        QVERIFY(QDir(dir_.path()).mkdir("folder"));
        QCOMPARE(::mkfifo(QFile::encodeName(path("pipe.png")).constData(), 0600), 0);
        QCOMPARE(::mkfifo(QFile::encodeName(path("pipe.txt")).constData(), 0600), 0);
        // Eight bytes repeated 128 << 10 = 131072 times give 1 048 576 bytes with no newline.
        writeFile(path("minified.js"), QByteArray("var a=1;").repeated(128 << 10));
        QVERIFY(QFile::copy(QStringLiteral(QUILLBOX_TEST_DATA "/preview/huge-header.png"),
                            path("huge-header.png")));
        // A sparse file: a gigabyte on paper, nothing on disk.
        QFile huge(path("huge.iso"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // 1 << 30 bytes is what the "a gigabyte" row reads back as "1 GB".
        QVERIFY(huge.resize(qint64(1) << 30));
        // Drawn in process, this page took 90 s and 260 MiB above the rest.
        writeFile(path("heavy.pdf"), TestData::heavyPdf(50 << 20));
    }

    void showsTheFile_data()
    {
        // Each row gives the file, the state expected, an image size checked only for Image, and,
        // for Info, a suffix the detail must end with (empty skips it) and the exact note.
        QTest::addColumn<QString>("file");
        QTest::addColumn<State>("state");
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("note");

        const QString cannot = QStringLiteral("This file cannot be previewed.");
        QTest::newRow("png") << "small.png" << State::Image << QSize(64, 48) << ""
                             << "";
        // 3000×1500 is scaled by 2048/3000 to 2048×1024, keeping the 2:1 shape with the long side
        // at 2048.
        QTest::newRow("large jpeg is scaled")
            << "wide.jpg" << State::Image << QSize(2048, 1024) << ""
            << "";
        QTest::newRow("tiff") << "scan.tiff" << State::Image << QSize(40, 30) << ""
                              << "";
        // A4 is 595×842 points; with the long side at 2048, the short side is 2048 × 595 / 842 ≈
        // 1447.2, which rounds to 1447.
        QTest::newRow("pdf first page") << "a4.pdf" << State::Image << QSize(1447, 2048) << ""
                                        << "";
        QTest::newRow("truncated pdf") << "truncated.pdf" << State::Info << QSize() << "" << cannot;
        // More memory than the page drawer may take: the file shows as itself.
        QTest::newRow("pdf page too large to draw")
            << "heavy.pdf" << State::Info << QSize() << "" << cannot;
        QTest::newRow("broken png") << "garbage.png" << State::Info << QSize() << "" << cannot;
        QTest::newRow("png header of 60000 x 60000")
            << "huge-header.png" << State::Info << QSize() << "" << cannot;
        QTest::newRow("binary file") << "blob.bin" << State::Info << QSize() << "400 B"
                                     << "";
        QTest::newRow("a gigabyte") << "huge.iso" << State::Info << QSize() << "1 GB"
                                    << "";
        QTest::newRow("missing file") << "gone.png" << State::Info << QSize() << ""
                                      << "The file is no longer there.";
        // Nothing waits on a file that is no regular one: each shows as a file with no preview.
        QTest::newRow("named pipe named as an image")
            << "pipe.png" << State::Info << QSize() << "" << cannot;
        QTest::newRow("named pipe named as text")
            << "pipe.txt" << State::Info << QSize() << "" << cannot;
        QTest::newRow("device") << "/dev/zero" << State::Info << QSize() << "" << cannot;
    }

    void showsTheFile()
    {
        QFETCH(QString, file);
        QFETCH(State, state);
        QFETCH(QSize, imageSize);
        QFETCH(QString, detail);
        QFETCH(QString, note);

        QuickLookView view;
        // Sized and shown, so the final grab() paints through a real layout in whichever state the
        // view reached.
        view.resize(400, 300);
        view.show();
        show(view, path(file));
        QCOMPARE(view.state(), state);
        if (state == State::Image) {
            QCOMPARE(view.image().size(), imageSize);
        }
        if (state == State::Info) {
            QVERIFY(!view.icon().isNull());
            QCOMPARE(view.title(), QFileInfo(file).fileName());
            if (!detail.isEmpty()) {
                QVERIFY2(view.detail().endsWith(detail), qPrintable(view.detail()));
            }
            QCOMPARE(view.note(), note);
        }
        QVERIFY(!view.grab().isNull()); // paints in every state
    }

    void pdfPageIsDrawn()
    {
        QuickLookView view;
        show(view, path("a4.pdf"));
        const QImage image = view.image();
        // A red centre shows the page content was drawn, not just its size read.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red));
    }

    void textFile()
    {
        QuickLookView view;
        show(view, path("notes.txt"));
        QCOMPARE(view.state(), State::Text);
        QCOMPARE(view.text(), QStringLiteral("first line\nsecond line with ünïcode\n"));
    }

    // A megabyte on one line is shown as lines short enough to lay out at once.
    void oneLongLine()
    {
        QuickLookView view;
        view.resize(400, 300);
        view.show();
        show(view, path("minified.js"));
        QCOMPARE(view.state(), State::Text);
        const QString text = view.text();
        QVERIFY(text.startsWith(QStringLiteral("var a=1;var a=1;")));
        // The text may be at most one percent over maxTextBytes, allowing for the inserted breaks
        // and the trailing ellipsis.
        QVERIFY(text.size() <= QuickLookView::maxTextBytes + QuickLookView::maxTextBytes / 100);
        qsizetype longest = 0;
        for (const QStringView line : QStringView(text).split(u'\n')) {
            longest = std::max(longest, line.size());
        }
        // No piece between breaks exceeds maxLineLength, and at least one reaches it exactly.
        QCOMPARE(longest, PreviewText::maxLineLength);
        QVERIFY(text.endsWith(QStringLiteral("…")));
    }

    void folder()
    {
        QuickLookView view;
        show(view, path("folder"));
        QCOMPARE(view.state(), State::Info);
        QCOMPARE(view.title(), QStringLiteral("folder"));
        QVERIFY(!view.detail().isEmpty());
    }

    void noneShowsNothing()
    {
        QuickLookView view;
        show(view, path("small.png"));
        // State is checked right after each call: clearing goes straight to Empty and drops the
        // image, and a remote URL gives Info without any wait.
        view.setPreviewItem(std::nullopt);
        QCOMPARE(view.state(), State::Empty);
        QVERIFY(view.image().isNull());
        // A URL that is no local file cannot be previewed.
        view.setPreviewItem(QUrl(QStringLiteral("https://example.org/a.png")));
        QCOMPARE(view.state(), State::Info);
        QCOMPARE(view.note(), QStringLiteral("This file cannot be previewed."));
    }

    // Only the last item given is shown, however the reads finish.
    void laterItemWins()
    {
        QuickLookView view;
        // The three calls come back to back. QTRY_COMPARE polls until the state turns Image, and a
        // further 300 ms gives the PDF and JPEG reads time to end. The image must still be 64×48
        // afterwards, with previewReady emitted once.
        QSignalSpy ready(&view, &QuickLookView::previewReady);
        view.setPreviewItem(QUrl::fromLocalFile(path("a4.pdf")));
        view.setPreviewItem(QUrl::fromLocalFile(path("wide.jpg")));
        view.setPreviewItem(QUrl::fromLocalFile(path("small.png")));
        QTRY_COMPARE(view.state(), State::Image);
        QCOMPARE(view.image().size(), QSize(64, 48));
        QTest::qWait(300);
        QCOMPARE(view.image().size(), QSize(64, 48));
        QCOMPARE(ready.count(), 1);
    }

    void fileDeletedWhileShown()
    {
        const QString file = path("deleted.png");
        QVERIFY(pattern({20, 20}).save(file));
        QuickLookView view;
        view.show();
        show(view, file);
        QCOMPARE(view.state(), State::Image);
        // Once shown, the image is held by the view, so deleting the file changes neither a
        // repaint nor the state. Asking for the same path again reads it afresh and finds it gone.
        QVERIFY(QFile::remove(file));
        view.resize(300, 200);
        QVERIFY(!view.grab().isNull());
        QCOMPARE(view.state(), State::Image);
        show(view, file);
        QCOMPARE(view.state(), State::Info);
        QCOMPARE(view.note(), QStringLiteral("The file is no longer there."));
    }

    void destroyedWhileReading()
    {
        auto view = std::make_unique<QuickLookView>();
        view->setPreviewItem(QUrl::fromLocalFile(path("a4.pdf")));
        view.reset();
        // Nothing is compared: the test passes if the read that ends after the view is gone does
        // not crash the process.
        QTest::qWait(500); // the read ends and its result finds no view
    }

    // The renderer the application installs gives PDF image records their page as icon, and
    // with it the page size their text shows; the text asks for nothing before.
    void pdfImageRecordIcon()
    {
        PdfPageRenderer::installIconRenderer();
        auto record = PBImageContent::createInstance();
        record->setPasteboardTypes({PasteboardTypes::PDF});
        const QByteArray pdf = pdfBytes(QPageSize(QPageSize::A5));
        record->setDataArray(QList<QByteArray>{pdf});
        QCOMPARE(record->desc(), StringAdd::stringWithSize(pdf.size()));
        QVERIFY(!record->iconIfReady());
        // icon() draws the page when asked: A5 is 420×595 points, and from then on that size heads
        // desc().
        QCOMPARE(record->icon().size, QSizeF(420, 595));
        QVERIFY(!record->icon().icon.pixmap(QSize(64, 64)).isNull());
        QVERIFY(record->desc()->startsWith(QStringLiteral("420×595 \n")));
        // An empty hook replaces the renderer installed above, so later tests run without it.
        PdfImageHook::install({});
    }

    void pdfRendererBounds()
    {
        // Letter is 612×792 points. Fitted in 100×100, the height is 100 and the width is 100 ×
        // 612 / 792 ≈ 77.3, so 77. Its centre pixel (38, 50) is red. Half a file, no bytes, or a
        // bare header with an end marker all give no page.
        const QByteArray pdf = pdfBytes(QPageSize(QPageSize::Letter));
        const auto page = PdfPageRenderer::firstPage(pdf, QSize(100, 100));
        QVERIFY(page);
        QCOMPARE(page->size, QSizeF(612, 792));
        QCOMPARE(page->image.size(), QSize(77, 100));
        QCOMPARE(page->image.pixelColor(38, 50), QColor(Qt::red));
        QVERIFY(!PdfPageRenderer::firstPage(pdf.left(pdf.size() / 2), QSize(100, 100)));
        QVERIFY(!PdfPageRenderer::firstPage(QByteArray(), QSize(100, 100)));
        QVERIFY(!PdfPageRenderer::firstPage("%PDF-1.7\n%%EOF", QSize(100, 100)));
    }

    // A page that takes longer than its deadline to draw (about 10 s here, five times the
    // deadline, which is time enough to read its size under load) is given up, its drawer
    // killed: what is left is its size.
    void slowPageGivesItsSizeAlone()
    {
        // The 2000 ms deadline runs out before drawing ends, yet the page size is still known:
        // 612×792 points with a null image.
        const auto page = PdfPageRenderer::firstPage(TestData::heavyPdf(8 << 20), QSize(2048, 2048),
                                                     std::chrono::milliseconds(2000));
        QVERIFY(page);
        QCOMPARE(page->size, QSizeF(612, 792));
        QVERIFY(page->image.isNull());
    }

    // A stored PDF's icon is drawn from its file, which the application does not read.
    void pdfIconFromItsFile()
    {
        PdfPageRenderer::installIconRenderer();
        // With empty bytes and a path, the file is read by the hook itself. The A4 page fits 512
        // on its long side, so 512 × 595 / 842 ≈ 361.8 becomes 362. A FIFO and a missing path give
        // no page, and the test would hang if the FIFO were opened and read.
        const auto page = PdfImageHook::firstPage({QByteArray(), path("a4.pdf")});
        QVERIFY(page);
        QCOMPARE(page->size.toSize(), QSize(595, 842));
        QCOMPARE(page->image.size(), QSize(362, 512));
        QVERIFY(!PdfImageHook::firstPage({QByteArray(), path("pipe.png")}));
        QVERIFY(!PdfImageHook::firstPage({QByteArray(), path("gone.pdf")}));
        PdfImageHook::install({});
    }
};

QUILLBOX_TEST_MAIN(TestQuickLookView)
#include "tst_quicklookview.moc"
