/*
 * Checks the two image helpers on small solid images. Resizing returns a scaled copy and leaves
 * the source untouched, and a null image comes back null with a warning logged. Tinting replaces
 * each pixel's colour with the tint but keeps that pixel's alpha.
 */
#include "store/ImageAdd.h"
#include "tests/common/TestMain.h"

#include <QTest>

class TestImageAdd : public QObject {
    Q_OBJECT

private slots:
    void resizeScalesACopy()
    {
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QImage resized = ImageAdd::resize(image, QSizeF(10, 10));
        QCOMPARE(resized.size(), QSize(10, 10));
        QCOMPARE(QColor(resized.pixel(5, 5)), QColor(Qt::red));
        QCOMPARE(image.size(), QSize(40, 20));
    }

    void resizeOfInvalidImageLogsAndAnswersItUnscaled()
    {
        // ignoreMessage makes the test fail unless exactly this warning is logged during the call.
        QTest::ignoreMessage(QtWarningMsg, "Invalid Image");
        const QImage resized = ImageAdd::resize(QImage(), QSizeF(10, 10));
        QVERIFY(resized.isNull());
    }

    void tintReplacesColourAndKeepsTransparency()
    {
        QImage image(3, 1, QImage::Format_ARGB32);
        image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
        image.setPixelColor(1, 0, QColor(0, 255, 0, 128));
        image.setPixelColor(2, 0, QColor(0, 0, 0, 0));
        const QImage tinted =
            ImageAdd::tintColor(image, QColor(0, 0, 255)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(tinted.pixelColor(0, 0), QColor(0, 0, 255, 255));
        const QColor half = tinted.pixelColor(1, 0);
        QCOMPARE(half.alpha(), 128);
        // The half-transparent pixel is allowed two steps of rounding in each channel, since only
        // its alpha is compared exactly.
        QVERIFY(half.blue() >= 253 && half.red() <= 2 && half.green() <= 2);
        QCOMPARE(tinted.pixelColor(2, 0).alpha(), 0);
        // The source image still holds red, so tintColor works on a copy.
        QCOMPARE(image.pixelColor(0, 0), QColor(255, 0, 0, 255));
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestImageAdd)
#include "tst_imageadd.moc"
