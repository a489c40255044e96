/*
 * Tests for small view classes and helpers they share. They cover HighlightButton's pointer
 * highlight and its tracking area after resizes, and how HighlightButton, TemplateButton and
 * HighlightButton_NoTemplate treat the template flag of an image given after awakeFromNib. They
 * also cover palette tinting of template images, GrayButton's fixed look, MyImageView's one-time
 * template marking, MyWindow background dragging and EmptyView texts. CountingButton counts the
 * enter and exit callbacks, inkOf finds the colour a widget draws with, and activate shows a
 * window and waits until it is active.
 */
#include "tests/common/TestMain.h"
#include "views/EmptyView.h"
#include "views/GrayButton.h"
#include "views/HighlightButton.h"
#include "views/MyImageView.h"
#include "views/MyVisualEffectView.h"
#include "views/MyWindow.h"
#include "views/TemplateButton.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Counts what the button hears of the pointer.
class CountingButton final : public HighlightButton {
public:
    using HighlightButton::HighlightButton;
    // Raised on every enter callback; the tests expect exactly one per pointer crossing.
    int entries = 0;
    int exits = 0;

protected:
    void mouseEntered() override
    {
        ++entries;
        // Passes the event on so the highlight the tests check still happens.
        HighlightButton::mouseEntered();
    }
    void mouseExited() override
    {
        ++exits;
        HighlightButton::mouseExited();
    }
};

// The pixel of a widget's picture farthest from its background: the colour of its ink.
QColor inkOf(QWidget& widget)
{
    // Renders the widget as it would paint, without needing it on screen.
    const QImage picture = widget.grab().toImage();
    const QColor background = widget.palette().color(QPalette::Window);
    QColor ink;
    // Starting at -1 makes the first pixel win even at distance 0, so a picture of only background
    // returns the background colour; an empty picture returns an invalid QColor.
    int farthest = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            // Sum of channel differences, alpha ignored: pure black on a white background scores
            // 255 * 3 = 765.
            const int distance = std::abs(colour.red() - background.red()) +
                                 std::abs(colour.green() - background.green()) +
                                 std::abs(colour.blue() - background.blue());
            // Strict comparison keeps the first pixel found, row by row, among equal distances.
            if (distance > farthest) {
                farthest = distance;
                ink = colour;
            }
        }
    }
    return ink;
}

void activate(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    // On failure QVERIFY returns from this helper only; the failure is still recorded for the
    // running test.
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

} // namespace

class TestSmallViews : public QObject {
    Q_OBJECT

private slots:
    void highlightFollowsThePointerInTheActiveWindowOnly_data();
    void highlightFollowsThePointerInTheActiveWindowOnly();
    void resizedHighlightButtonTracksItsNewBoundsWithOneArea();
    void imagesGivenAfterWaking_data();
    void imagesGivenAfterWaking();
    void templateImagesAreTintedFromThePalette();
    void grayButtonKeepsItsLookForEveryTitle();
    void myImageViewMakesOnlyItsFirstImageATemplate();
    void dragOnBackgroundMovesTheWindow_data();
    void dragOnBackgroundMovesTheWindow();
    void emptyViewTexts();
};

void TestSmallViews::highlightFollowsThePointerInTheActiveWindowOnly_data()
{
    QTest::addColumn<bool>("windowActive");
    QTest::newRow("active window") << true;
    QTest::newRow("inactive window") << false;
}

void TestSmallViews::highlightFollowsThePointerInTheActiveWindowOnly()
{
    QFETCH(bool, windowActive);
    QWidget window;
    window.resize(200, 100);
    auto* button = new HighlightButton(&window);
    button->setGeometry(20, 20, 40, 30);
    button->setImage(Image::named(QStringLiteral("bookmark_n")));
    // Called after the button and its image are set, as a finished interface would be.
    awakeFromNib(&window);

    QWidget other;
    other.resize(50, 50);
    other.move(400, 400);
    activate(window);
    if (!windowActive) {
        // Activating a second window takes activation away from the first, which stays shown but
        // inactive.
        activate(other);
    }
    // (5, 5) lies outside the button's 20..60 by 20..50 bounds, so the next move is an entry.
    QTest::mouseMove(&window, QPoint(5, 5));
    QTest::mouseMove(button, QPoint(10, 10));
    QCOMPARE(button->isHighlighted(), windowActive);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    // A click on the button leaves the highlight as it was.
    QCOMPARE(button->isHighlighted(), windowActive);
    // (150, 80) is outside the button, so the highlight clears in both rows.
    QTest::mouseMove(&window, QPoint(150, 80));
    QCOMPARE(button->isHighlighted(), false);
}

void TestSmallViews::resizedHighlightButtonTracksItsNewBoundsWithOneArea()
{
    QWidget window;
    window.resize(300, 100);
    auto* button = new CountingButton(&window);
    button->setGeometry(10, 10, 20, 20);
    awakeFromNib(&window);
    activate(window);
    // Three resizes after waking; only the last bounds, 120 by 30, should be tracked.
    for (int width : {40, 60, 120}) {
        button->setGeometry(10, 10, width, 30);
    }
    // The area is in the button's own coordinates, starting at its top left corner.
    QCOMPARE(button->trackingArea()->rect(), QRect(0, 0, 120, 30));

    QTest::mouseMove(&window, QPoint(250, 80));
    // x = 100 lies outside the first width of 20 and the widths of 40 and 60, so only an area for
    // the final bounds can report it.
    QTest::mouseMove(button, QPoint(100, 15)); // beyond the first bounds
    QVERIFY(button->isHighlighted());
    // One entry for one crossing: a single area answers.
    QCOMPARE(button->entries, 1);
    QTest::mouseMove(&window, QPoint(250, 80));
    QVERIFY(!button->isHighlighted());
    QCOMPARE(button->exits, 1);
}

void TestSmallViews::imagesGivenAfterWaking_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("wasTemplate");
    QTest::addColumn<bool>("expectTemplate");
    // HighlightButton and TemplateButton turn a plain image into a template; the NoTemplate
    // variant leaves the flag as given, either way.
    QTest::newRow("HighlightButton") << "highlight" << false << true;
    QTest::newRow("TemplateButton") << "template" << false << true;
    QTest::newRow("NoTemplate keeps a plain image") << "notemplate" << false << false;
    QTest::newRow("NoTemplate keeps a template image") << "notemplate" << true << true;
}

void TestSmallViews::imagesGivenAfterWaking()
{
    QFETCH(QString, kind);
    QFETCH(bool, wasTemplate);
    QFETCH(bool, expectTemplate);
    QWidget window;
    ImageButton* button = nullptr;
    if (kind == QLatin1String("highlight")) {
        button = new HighlightButton(&window);
    } else if (kind == QLatin1String("template")) {
        button = new TemplateButton(&window);
    } else {
        // Every kind but the first two, here "notemplate".
        button = new HighlightButton_NoTemplate(&window);
    }
    awakeFromNib(&window);
    // A private Image rather than a named one, so the flag set here cannot reach other tests.
    auto image = std::make_shared<Image>(QIcon(QStringLiteral(":/images/bookmark_s.svg")));
    image->setTemplate(wasTemplate);
    button->setImage(image);
    QCOMPARE(image->isTemplate(), expectTemplate);
    // The button keeps the very shared_ptr it was given.
    QCOMPARE(button->image(), image);
}

void TestSmallViews::templateImagesAreTintedFromThePalette()
{
    // The images of the interface file are shared objects: waking a TemplateButton makes the
    // one "bookmark_s" a template wherever it shows.
    auto shared = Image::named(QStringLiteral("bookmark_s"));
    QVERIFY(shared);
    // Cleared first, so the check after waking proves that waking set it.
    shared->setTemplate(false);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::ButtonText, QColor(0x20, 0x60, 0xE0));
    // Both text roles carry the same blue, so the tint is that blue whichever role the buttons
    // use.
    palette.setColor(QPalette::WindowText, QColor(0x20, 0x60, 0xE0));
    window.setPalette(palette);
    auto* plain = new ImageButton(&window);
    plain->setImage(shared);
    plain->setGeometry(0, 0, 24, 24);
    // Before any TemplateButton wakes, the image draws in its own black.
    QCOMPARE(inkOf(*plain).rgb(), QColor(Qt::black).rgb());

    auto* button = new TemplateButton(&window);
    // Given by name, so the button uses the shared image instead of a copy.
    button->setImageName(QStringLiteral("bookmark_s"));
    button->setGeometry(30, 0, 24, 24);
    awakeFromNib(&window);
    QVERIFY(shared->isTemplate());
    QCOMPARE(inkOf(*button).rgb(), QColor(0x20, 0x60, 0xE0).rgb());
    // The plain ImageButton never made its image a template, yet it tints because it holds the
    // same shared object.
    QCOMPARE(inkOf(*plain).rgb(), QColor(0x20, 0x60, 0xE0).rgb());
    // Cleared again so later tests find the shared image plain.
    shared->setTemplate(false);
}

void TestSmallViews::grayButtonKeepsItsLookForEveryTitle()
{
    GrayButton button;
    button.setTitle(QStringLiteral("First"));
    // A second title must not undo the font and colour the first one set.
    button.setTitle(QStringLiteral("Second"));
    QCOMPARE(button.text(), QStringLiteral("Second"));
    QCOMPARE(button.font().pixelSize(), 13);
    const QColor grey = button.palette().color(QPalette::ButtonText);
    // Half opacity: 0.5 × 255 = 127.5 may round to 127 or 128.
    QVERIFY(std::abs(grey.alpha() - 128) <= 1);
    // rgb() drops alpha, so only the hue is compared with the default text colour.
    QCOMPARE(grey.rgb(), QPalette().color(QPalette::WindowText).rgb());
}

void TestSmallViews::myImageViewMakesOnlyItsFirstImageATemplate()
{
    QWidget window;
    auto* view = new MyImageView(&window);
    auto first = std::make_shared<Image>(QIcon(QStringLiteral(":/images/bookmark_n.svg")));
    auto later = std::make_shared<Image>(QIcon(QStringLiteral(":/images/bookmark_s.svg")));
    view->setImage(first);
    awakeFromNib(&window);
    // Given after awakeFromNib, so it stays plain while the first image, given before, became a
    // template.
    view->setImage(later);
    QVERIFY(first->isTemplate());
    QVERIFY(!later->isTemplate());
}

void TestSmallViews::dragOnBackgroundMovesTheWindow_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("moves");
    QTest::newRow("visual effect view") << "effect" << true;
    QTest::newRow("window background") << "background" << true;
    QTest::newRow("label on the window") << "label" << true;
    // A push button takes the press itself, so dragging on it leaves the window in place.
    QTest::newRow("push button on the window") << "button" << false;
}

void TestSmallViews::dragOnBackgroundMovesTheWindow()
{
    QFETCH(QString, where);
    QFETCH(bool, moves);
    MyWindow window;
    // Movable by background from construction, before any geometry is set.
    QVERIFY(window.isMovableByWindowBackground());
    window.setGeometry(100, 100, 300, 200);
    auto* effect = new MyVisualEffectView(&window);
    effect->setGeometry(0, 0, 100, 100);
    auto* label = new QLabel(QStringLiteral("text"), &window);
    label->setGeometry(150, 10, 100, 30);
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    button->setGeometry(150, 100, 100, 30);
    activate(window);

    QWidget* target = &window;
    // The window default (250, 180) lies outside the effect view (0..100), the label (150..249,
    // 10..39) and the button (150..249, 100..129).
    QPoint start(250, 180);
    if (where == QLatin1String("effect")) {
        target = effect;
        start = QPoint(50, 50);
    } else if (where == QLatin1String("label")) {
        target = label;
        start = QPoint(20, 10);
    } else if (where == QLatin1String("button")) {
        target = button;
        start = QPoint(20, 10);
    }
    const QPoint before = window.pos();
    // The pointer moves on the screen; the window may move under it.
    const QPoint origin = target->mapToGlobal(start);
    QTest::mousePress(target, Qt::LeftButton, {}, start);
    // Each local point is mapped from the target's current position, so the pointer travels (15,
    // 10) then (30, 20) on the screen while the window moves under it.
    QTest::mouseMove(target, target->mapFromGlobal(origin + QPoint(15, 10)));
    QTest::mouseMove(target, target->mapFromGlobal(origin + QPoint(30, 20)));
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFromGlobal(origin + QPoint(30, 20)));
    // A moving window follows the pointer's full displacement of (30, 20).
    QCOMPARE(window.pos() - before, moves ? QPoint(30, 20) : QPoint(0, 0));
}

void TestSmallViews::emptyViewTexts()
{
    QWidget window;
    auto* view = new EmptyView(&window);
    awakeFromNib(&window);
    // Tag 1 holds the title and tag 2 the line below it.
    QCOMPARE(view->viewWithTag(1)->text(), QStringLiteral("No Record"));
    QCOMPARE(view->viewWithTag(2)->text(),
             QStringLiteral("Quillbox will capture items automatically"));
    QVERIFY(!view->forSearch());
    // Only the tag 1 text changes for search; the tag 2 text stays the same.
    view->setForSearch(true);
    QVERIFY(view->forSearch());
    QCOMPARE(view->viewWithTag(1)->text(), QStringLiteral("No Result"));
    QCOMPARE(view->viewWithTag(2)->text(),
             QStringLiteral("Quillbox will capture items automatically"));
}

QUILLBOX_TEST_MAIN(TestSmallViews)
#include "tst_smallviews.moc"
