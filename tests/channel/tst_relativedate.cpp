/*
 * Checks that RelativeDate::text returns an empty string for doubles that name no representable
 * moment, and non-empty text for distant but real moments, measured against a fixed now.
 */
#include "channel/RelativeDate.h"
#include "tests/common/TestMain.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Dates that come from another process's summary may be no moment at all.
class TestRelativeDate : public QObject {
    Q_OBJECT

private slots:
    void noMomentHasNoText_data()
    {
        QTest::addColumn<double>("time");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
        QTest::newRow("largest double") << std::numeric_limits<double>::max();
        // 1e17 is finite, but 1e17 times 1000 is 1e20, which is past the qint64 maximum of about
        // 9.2e18, so it must also yield no text.
        QTest::newRow("beyond the qint64 milliseconds") << 1e17;
    }

    void noMomentHasNoText()
    {
        QFETCH(double, time);
        QCOMPARE(RelativeDate::text(time), QString());
    }

    void farButRealMomentsHaveDates()
    {
        // A fixed now keeps the result independent of the clock; -1e11 is a real moment long
        // before 1970, and its text must still contain a '-'.
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 0));
        QCOMPARE(RelativeDate::text(0, now).isEmpty(), false);
        QVERIFY(RelativeDate::text(-1e11, now).contains(QLatin1Char('-')));
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestRelativeDate)
#include "tst_relativedate.moc"
