#include "tests/common/Xdotool.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

namespace Xdotool {

bool run(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QString output(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList search(const QStringList& arguments)
{
    // A window that goes while xdotool looks through the tree ends it with an X error, having
    // found nothing: such a search is made again, so that "none found" means none is there.
    constexpr int kAttempts = 20;
    for (int attempt = 1;; ++attempt) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + arguments);
        const bool finished = process.waitForFinished(10000);
        const bool clean = finished && process.exitStatus() == QProcess::NormalExit &&
                           !process.readAllStandardError().contains("X Error");
        if (clean || attempt == kAttempts) {
            if (!clean) {
                qWarning("xdotool search %s failed %d times", qPrintable(arguments.join(u' ')),
                         kAttempts);
            }
            return QString::fromUtf8(process.readAllStandardOutput())
                .split(u'\n', Qt::SkipEmptyParts);
        }
    }
}

QString waitForWindow(const QStringList& arguments, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QStringList found = search(arguments);
        if (!found.isEmpty()) {
            return found.first();
        }
        if (deadline.hasExpired()) {
            return {};
        }
        QTest::qWait(50);
    }
}

} // namespace Xdotool
