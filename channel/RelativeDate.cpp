/*
 * Turns a time in seconds since 1970 into a short text relative to a given present, both in local
 * time, choosing the coarsest calendar field that differs. The one-argument form measures from the
 * current time.
 */
#include "channel/RelativeDate.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Beyond ±10^15 ms (about 31,000 years) dates are no moments a clipboard saw.
constexpr double kLatestMilliseconds = 1e15;

// The phrase is looked up in the RelativeDate translation context. QT_TRANSLATE_NOOP at each call
// site marks the same string for extraction without translating it there.
QString word(const char* english)
{
    return QCoreApplication::translate("RelativeDate", english);
}

} // namespace

QString RelativeDate::text(double time)
{
    return text(time, QDateTime::currentDateTime());
}

QString RelativeDate::text(double time, const QDateTime& now)
{
    // A summary from another process may carry any double; only real moments have a text.
    const double milliseconds = time * 1000.0;
    // The bound also keeps the qint64 cast in range. For example, 1e13 seconds is 1e16 ms, past
    // 1e15, so it gives an empty text, as NaN and infinities do.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > kLatestMilliseconds) {
        return {};
    }
    const QDateTime then =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds)).toLocalTime();
    const QDateTime present = now.toLocalTime();
    const QDate thenDate = then.date();
    const QDate nowDate = present.date();
    const QTime thenTime = then.time();
    const QTime nowTime = present.time();
    const auto twoDigits = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    const QString clock =
        twoDigits(thenTime.hour()) + QLatin1Char(':') + twoDigits(thenTime.minute());

    // Different years give the full date, with month and day unpadded, then two spaces and the
    // clock, as in "2019-3-7  09:05".
    if (thenDate.year() != nowDate.year()) {
        return QString::number(thenDate.year()) + QLatin1Char('-') +
               QString::number(thenDate.month()) + QLatin1Char('-') +
               QString::number(thenDate.day()) + QStringLiteral("  ") + clock;
    }
    // In the same year, any other day drops the year, as in "3-7  09:05".
    if (thenDate.month() != nowDate.month() || thenDate.day() != nowDate.day()) {
        return QString::number(thenDate.month()) + QLatin1Char('-') +
               QString::number(thenDate.day()) + QStringLiteral("  ") + clock;
    }
    if (thenTime.hour() != nowTime.hour()) {
        // Only the hour fields are compared, so 10:59 seen from 11:01 gives "1 hour ago".
        const int hours = nowTime.hour() - thenTime.hour();
        if (hours == 1) {
            return QStringLiteral("1 ") + word(QT_TRANSLATE_NOOP("RelativeDate", "hour ago"));
        }
        return QString::number(hours) + QLatin1Char(' ') +
               word(QT_TRANSLATE_NOOP("RelativeDate", "hours ago"));
    }
    const int minutes = nowTime.minute() - thenTime.minute();
    // Within the same hour, a difference of 0 or 1 minute falls through to "1 minute ago".
    if (minutes > 1) {
        return QString::number(minutes) + QLatin1Char(' ') +
               word(QT_TRANSLATE_NOOP("RelativeDate", "minutes ago"));
    }
    return QStringLiteral("1 ") + word(QT_TRANSLATE_NOOP("RelativeDate", "minute ago"));
}
