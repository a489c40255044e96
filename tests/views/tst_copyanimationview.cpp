#include "tests/common/TestMain.h"
#include "views/CopyAnimationView.h"
#include "views/ShapeLayer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {

QList<CopyAnimationView*> panelsOf(QWidget& host)
{
    return host.findChildren<CopyAnimationView*>(Qt::FindDirectChildrenOnly);
}

// Every geometry a panel takes, in order.
class GeometryLog final : public QObject {
public:
    explicit GeometryLog(QWidget* panel) : panel_(panel) { panel->installEventFilter(this); }
    QList<QRect> frames;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == panel_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            frames.append(panel_->geometry());
        }
        return false;
    }

private:
    QWidget* panel_;
};

// Antialiased strokes blend into the panel at their edges.
bool near(QRgb actual, QRgb expected)
{
    return std::abs(qRed(actual) - qRed(expected)) + std::abs(qGreen(actual) - qGreen(expected)) +
               std::abs(qBlue(actual) - qBlue(expected)) <
           40;
}

bool strokeDone(const ShapeLayer* layer)
{
    return layer && qFuzzyCompare(layer->strokeEnd(), 1.0);
}

} // namespace

class TestCopyAnimationView : public QObject {
    Q_OBJECT

private slots:
    void panelSlidesInOverTheHost();
    void circleThenCheckMarkThenSlideOutAndRemoval();
    void drawsThePanelCircleAndCheckMarkInTheirColours();
    void slideOutGoesToTheHostsRightEdgeAtThatMoment();
    void twoChoicesPlayTwoIndependentPanels();
    void hostGoneMidwayEndsQuietly();
};

void TestCopyAnimationView::panelSlidesInOverTheHost()
{
    QWidget host;
    host.resize(300, 80);
    auto* sibling = new QWidget(&host);
    sibling->setGeometry(0, 0, 300, 80);
    host.show();
    CopyAnimationView::startAnimationInView(&host);
    const auto panels = panelsOf(host);
    QCOMPARE(panels.size(), 1);
    CopyAnimationView* panel = panels.first();
    QCOMPARE(panel->geometry(), QRect(300, 0, 300, 80));
    QCOMPARE(host.children().last(), panel); // topmost
    QCOMPARE(panel->animationContainer()->geometry(), QRect(138, 28, 24, 24));
    QTRY_COMPARE_WITH_TIMEOUT(panel->geometry(), QRect(0, 0, 300, 80), 5000);
}

void TestCopyAnimationView::circleThenCheckMarkThenSlideOutAndRemoval()
{
    QWidget host;
    host.resize(300, 80);
    host.show();
    QElapsedTimer clock;
    clock.start();
    CopyAnimationView::startAnimationInView(&host);
    QPointer<CopyAnimationView> panel = panelsOf(host).first();
    QVERIFY(!panel->circleLayer());

    QTRY_VERIFY_WITH_TIMEOUT(panel->circleLayer(), 5000);
    const qint64 circleAt = clock.elapsed();
    QCOMPARE(panel->geometry().x(), 0);
    QVERIFY(!panel->checkLayer());
    QTRY_VERIFY_WITH_TIMEOUT(!panel || panel->checkLayer(), 5000);
    QVERIFY(panel);
    QVERIFY(strokeDone(panel->circleLayer()));
    QTRY_VERIFY_WITH_TIMEOUT(!panel || strokeDone(panel->checkLayer()), 5000);
    QVERIFY(panel);
    const qint64 checkDoneAt = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 5000);
    const qint64 goneAt = clock.elapsed();
    QVERIFY(panelsOf(host).isEmpty());
    // Animations advance by whole frames, and a loaded machine makes the frames long: each
    // may end a frame or more before a clock started outside it would say (279 ms seen for the
    // 300 ms slide), so the sequence's times are checked with room for that.
    QVERIFY2(circleAt >= 200, qPrintable(QString::number(circleAt)));
    // checkDoneAt may trail the stroke's end by one polling step of QTRY (50 ms) and more on
    // a loaded machine, so the hold and slide-out (800 ms) are checked with that room.
    QVERIFY2(goneAt - checkDoneAt >= 680, qPrintable(QString::number(goneAt - checkDoneAt)));
    QVERIFY2(goneAt >= 1300, qPrintable(QString::number(goneAt)));
}

void TestCopyAnimationView::drawsThePanelCircleAndCheckMarkInTheirColours()
{
    QWidget host;
    host.resize(300, 80);
    host.show();
    CopyAnimationView::startAnimationInView(&host);
    QPointer<CopyAnimationView> panel = panelsOf(host).first();
    QTRY_VERIFY_WITH_TIMEOUT(strokeDone(panel->checkLayer()), 5000);
    const QImage picture = host.grab().toImage();
    const QRgb amber = QColor(0xFF, 0xC0, 0x39).rgb();
    const QRgb purple = QColor(0x9C, 0x27, 0xB0).rgb();
    QCOMPARE(picture.pixel(5, 5), amber);
    QCOMPARE(picture.pixel(295, 75), amber);
    const QPoint container(138, 28);
    // The circle (radius 11 around (12, 12)): its left, top and bottom; open on the right.
    QVERIFY(near(picture.pixel(container + QPoint(1, 12)), purple));
    QVERIFY(near(picture.pixel(container + QPoint(12, 1)), purple));
    QVERIFY(near(picture.pixel(container + QPoint(12, 22)), purple));
    QCOMPARE(picture.pixel(container + QPoint(23, 12)), amber);
    // The check mark's corner at (10.08, 7.68) from the bottom, and the middle of its long arm.
    QVERIFY(near(picture.pixel(container + QPoint(10, 16)), purple));
    QVERIFY(near(picture.pixel(container + QPoint(14, 12)), purple));
    QCOMPARE(picture.pixel(container + QPoint(8, 7)), amber); // inside, left blank
}

void TestCopyAnimationView::slideOutGoesToTheHostsRightEdgeAtThatMoment()
{
    QWidget host;
    host.resize(300, 80);
    host.show();
    CopyAnimationView::startAnimationInView(&host);
    QPointer<CopyAnimationView> panel = panelsOf(host).first();
    GeometryLog log(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->checkLayer(), 5000);
    host.resize(500, 60);
    QTRY_VERIFY_WITH_TIMEOUT(!panel, 5000);
    QVERIFY(!log.frames.isEmpty());
    QCOMPARE(log.frames.last(), QRect(500, 0, 500, 60));
}

void TestCopyAnimationView::twoChoicesPlayTwoIndependentPanels()
{
    QWidget host;
    host.resize(300, 80);
    host.show();
    CopyAnimationView::startAnimationInView(&host);
    QPointer<CopyAnimationView> first = panelsOf(host).first();
    QTest::qWait(200);
    CopyAnimationView::startAnimationInView(&host);
    QCOMPARE(panelsOf(host).size(), 2);
    QPointer<CopyAnimationView> second = panelsOf(host).last();
    QVERIFY(first != second);
    QCOMPARE(host.children().last(), second.data());
    QTRY_VERIFY_WITH_TIMEOUT(!first || strokeDone(first->checkLayer()), 5000);
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(!second || strokeDone(second->checkLayer()), 5000);
    QVERIFY(second);
    QTRY_VERIFY_WITH_TIMEOUT(!first, 5000);
    QVERIFY(second);
    QTRY_VERIFY_WITH_TIMEOUT(!second, 5000);
}

void TestCopyAnimationView::hostGoneMidwayEndsQuietly()
{
    auto host = std::make_unique<QWidget>();
    host->resize(300, 80);
    host->show();
    CopyAnimationView::startAnimationInView(host.get());
    QPointer<CopyAnimationView> panel = panelsOf(*host).first();
    QTRY_VERIFY_WITH_TIMEOUT(panel->circleLayer(), 5000);
    host.reset();
    QVERIFY(!panel);
    QTest::qWait(1300); // nothing of the sequence may outlive its panel
}

QUILLBOX_TEST_MAIN(TestCopyAnimationView)
#include "tst_copyanimationview.moc"
