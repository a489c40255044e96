/*
 * Tests for OverlayScroller installed on a QScrollArea whose content is ten times taller than the
 * area. They check that the native vertical bar stays hidden while a knob is drawn over the
 * viewport's right edge. The knob goes to full opacity on a scroll or pointer hover and settles
 * back to kRestingOpacity. It scrolls the area when dragged or when its track is clicked. init
 * builds a fresh area and scroller before every test and waits for the window to be exposed, and
 * cleanup destroys the area.
 */
#include "tests/common/TestMain.h"
#include "views/OverlayScroller.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

class TestOverlayScroller : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsOnlyAKnobOverTheContent();
    void scrollBrightensThenFadesAfterTheDelay();
    void pointerLeavingFadesAtOnceEnteringBrightens();
    void draggingTheKnobScrolls();

private:
    // Owned by the test and rebuilt for each case, so every case starts at scroll value 0 with the
    // knob at rest.
    std::unique_ptr<QScrollArea> area_;
    // Pointer returned by install; the test never deletes it and stops using it once cleanup
    // resets the area.
    OverlayScroller* scroller_ = nullptr;
};

void TestOverlayScroller::init()
{
    area_ = std::make_unique<QScrollArea>();
    auto* content = new QWidget;
    // 4000 pixels of content in a 400-pixel area leaves a scroll range of about 3600, which the
    // scroll values below rely on.
    content->resize(200, 4000);
    area_->setWidget(content);
    area_->resize(200, 400);
    scroller_ = OverlayScroller::install(area_.get());
    area_->show();
    // Geometry and synthesized mouse events below need a window that is shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(area_.get()));
}

void TestOverlayScroller::cleanup()
{
    area_.reset();
}

void TestOverlayScroller::showsOnlyAKnobOverTheContent()
{
    QVERIFY(!area_->verticalScrollBar()->isVisible());
    // Over the content: the viewport keeps the full width.
    QCOMPARE(area_->viewport()->width(), area_->width() - 2 * area_->frameWidth());
    // Equal right edges put the scroller over the viewport's right edge, not beside it.
    QCOMPARE(scroller_->geometry().right(), area_->viewport()->geometry().right());
    const QRect knob = scroller_->knobRect();
    QVERIFY(!knob.isEmpty());
    QVERIFY(knob.height() < scroller_->height() / 4);
    QCOMPARE(scroller_->knobOpacity(), OverlayScroller::kRestingOpacity);
}

void TestOverlayScroller::scrollBrightensThenFadesAfterTheDelay()
{
    // The knob's top at value 0, so the scroll can be shown to move it down.
    const int top = scroller_->knobRect().top();
    area_->verticalScrollBar()->setValue(1000);
    // Checked straight after setValue, with no event loop turn, so the brightening is synchronous.
    QCOMPARE(scroller_->knobOpacity(), 1.0);
    QVERIFY(scroller_->knobRect().top() > top);
    QTest::qWait(1000);
    // Scrolling again after a second restarts the delay; the timer below starts only after this
    // second scroll.
    area_->verticalScrollBar()->setValue(1200); // the delay counts from the last scroll
    QElapsedTimer sinceLastScroll;
    sinceLastScroll.start();
    QCOMPARE(scroller_->knobOpacity(), 1.0);
    // The fade may start late on a loaded machine, never before the delay is over (a coarse
    // timer may fire up to 5% early).
    QTRY_VERIFY_WITH_TIMEOUT(scroller_->knobOpacity() < 1.0, 30000);
    // Allows 5% early: if kFadeDelayMs were 2000, any elapsed time of 1900 ms or more passes.
    QVERIFY2(sinceLastScroll.elapsed() >= OverlayScroller::kFadeDelayMs * 95 / 100,
             qPrintable(QString::number(sinceLastScroll.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(scroller_->knobOpacity(), OverlayScroller::kRestingOpacity, 10000);
}

void TestOverlayScroller::pointerLeavingFadesAtOnceEnteringBrightens()
{
    QTest::mouseMove(area_->viewport(), QPoint(50, 50));
    // The first move puts the pointer on the content, so this move goes from outside the scroller
    // into it.
    QTest::mouseMove(scroller_, QPoint(5, 20));
    QTRY_COMPARE_WITH_TIMEOUT(scroller_->knobOpacity(), 1.0, 10000);
    // Back onto the content, which leaves the scroller.
    QTest::mouseMove(area_->viewport(), QPoint(50, 50));
    QElapsedTimer sinceLeaving;
    sinceLeaving.start();
    QTRY_COMPARE_WITH_TIMEOUT(scroller_->knobOpacity(), OverlayScroller::kRestingOpacity, 10000);
    // At once: well before the delay that follows a scroll, however slow the frames.
    QVERIFY2(sinceLeaving.elapsed() < OverlayScroller::kFadeDelayMs,
             qPrintable(QString::number(sinceLeaving.elapsed())));
}

void TestOverlayScroller::draggingTheKnobScrolls()
{
    const QRect knob = scroller_->knobRect();
    const QPoint grip = knob.center();
    // Press on the knob's centre, drag 100 pixels down and release there: a plain drag with no
    // click on the track.
    QTest::mousePress(scroller_, Qt::LeftButton, {}, grip);
    QTest::mouseMove(scroller_, grip + QPoint(0, 100));
    QTest::mouseRelease(scroller_, Qt::LeftButton, {}, grip + QPoint(0, 100));
    QVERIFY(area_->verticalScrollBar()->value() > 0);
    // A click 3 pixels above the track's bottom, far below the knob, must take the value past 1000
    // of the roughly 3600 range.
    QTest::mouseClick(scroller_, Qt::LeftButton, {}, QPoint(5, scroller_->height() - 3));
    QVERIFY(area_->verticalScrollBar()->value() > 1000);
}

QUILLBOX_TEST_MAIN(TestOverlayScroller)
#include "tst_overlayscroller.moc"
