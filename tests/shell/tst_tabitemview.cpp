/*
 * Tests TabItemView through its public accessors. Each slot builds a fresh item, sets some of
 * count, icon, title, selection or a click block, and then checks the item's direct child widgets:
 * which exist, their stacking order, geometry, fonts, text and visibility. An item that has only
 * been resized and shown has no effect view yet. Once count, icon and title are set, the effect
 * view is present and sits lowest.
 */
#include "shell/TabItemView.h"
#include "tests/common/TestMain.h"
#include "views/ImageView.h"

#include <QLabel>
#include <QtTest>

class TestTabItemView : public QObject {
    Q_OBJECT

    static QList<QWidget*> innerViews(TabItemView& item)
    {
        // Direct children only, in the parent's child-list order, which for widgets follows the
        // stacking order with the lowest first.
        return item.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    }

private slots:
    // The count is set before anything else, yet the background must still end up below every
    // other view.
    void countFirstStillPutsTheBackgroundLowest()
    {
        TabItemView item;
        item.setCount(3);
        item.setIcon(std::make_shared<Image>(QIcon(), "icon"));
        item.setTitle(QStringLiteral("Recents"));
        const QList<QWidget*> views = innerViews(item);
        // Four children: the effect view, then count, image and text in the order their setters
        // ran.
        QCOMPARE(views.size(), 4);
        QCOMPARE(views.first(), item.effectView());
        QCOMPARE(views[1], item.countField());
        QCOMPARE(views[2], item.imageView());
        QCOMPARE(views[3], item.textField());
    }

    void selectedShowsTheBackgroundOnlyForTrue()
    {
        TabItemView item;
        item.resize(200, 40);
        item.show();
        // A bare shown item has no background view until selection is set.
        QVERIFY(!item.effectView());
        item.setSelected(false);
        QVERIFY(item.effectView());
        QVERIFY(item.effectView()->isHidden());
        item.setSelected(true);
        QVERIFY(item.effectView()->isVisible());
        // The background covers the whole 200x40 item.
        QCOMPARE(item.effectView()->geometry(), QRect(0, 0, 200, 40));
        item.setSelected(false);
        QVERIFY(item.effectView()->isHidden());
    }

    void countIsPlainDigits_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // The rows cover zero, a four-digit number and a six-digit number, which a grouping
        // formatter would show as "1.234" and "100.000".
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("thousands") << qint64(1234) << "1234";
        QTest::newRow("large") << qint64(100000) << "100000";
    }

    void countIsPlainDigits()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        const QLocale saved;
        // The locale is switched before construction so that a locale-aware format would show up.
        // It is restored before QCOMPARE, because a failing QCOMPARE returns at once and would
        // otherwise leave German as the default for later slots.
        QLocale::setDefault(QLocale(QLocale::German)); // groups with "."
        TabItemView item;
        item.setCount(count);
        QLocale::setDefault(saved);
        QCOMPARE(item.countField()->text(), text);
        // The count field stays visible even for a count of 0.
        QVERIFY(!item.countField()->isHidden());
    }

    void iconIsATemplateCopy()
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        const auto icon = std::make_shared<Image>(QIcon(pixmap), "tab_recent");
        TabItemView item;
        item.setIcon(icon);
        // The caller's image is left untouched, and the item keeps a separate template Image that
        // its image view shows.
        QVERIFY(!icon->isTemplate());
        QVERIFY(item.icon() != icon);
        QVERIFY(item.icon()->isTemplate());
        QCOMPARE(item.imageView()->image(), item.icon());
    }

    void geometry()
    {
        TabItemView item;
        item.setIcon(std::make_shared<Image>(QIcon(), "icon"));
        item.setTitle(QStringLiteral("Marked"));
        item.setCount(42);
        item.resize(220, 44);
        item.show();
        // On a 220x44 item the icon is 20 high at y=12, so 12+20+12=44 centres it. Text starts at
        // x=40, the icon's right edge of 30 plus a 10 gap.
        QCOMPARE(item.imageView()->geometry(), QRect(10, 12, 20, 20));
        QCOMPARE(item.textField()->geometry(), QRect(40, 12, 120, 20));
        QCOMPARE(item.textField()->font().pixelSize(), 16);
        QCOMPARE(item.countField()->font().pixelSize(), 14);
        // The count's right edge is 220 minus a 10 margin, and its centre y of 22 is half of 44.
        QCOMPARE(item.countField()->geometry().right() + 1, 210);
        QCOMPARE(item.countField()->geometry().center().y(), 22);
        QVERIFY(item.countField()->alignment() & Qt::AlignRight);
    }

    void pressRunsTheClickAction()
    {
        TabItemView item;
        item.resize(200, 40);
        item.show();
        // A click with no block set must do nothing and must not fail.
        QTest::mouseClick(&item, Qt::LeftButton); // no action: nothing happens
        int clicks = 0;
        item.setClickBlock([&] { ++clicks; });
        // The action runs on press, and the release that follows does not run it a second time.
        QTest::mousePress(&item, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QTest::mouseRelease(&item, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // Presses on the inner views reach the tab item.
        item.setTitle(QStringLiteral("Text"));
        // A click on the text field still counts, so presses on inner views reach the item.
        QTest::mouseClick(item.textField(), Qt::LeftButton);
        QCOMPARE(clicks, 2);
    }
};

QUILLBOX_TEST_MAIN(TestTabItemView)
#include "tst_tabitemview.moc"
