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
    return output(QStringList{QStringLiteral("search")} + arguments)
        .split(u'\n', Qt::SkipEmptyParts);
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
