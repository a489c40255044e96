/*
 * Runs openbox as a child process and reads the display's state through xprop and xdotool. start
 * clears the root properties a previous manager left, launches openbox, then polls until the root
 * names a check window again, so a stale property cannot pass for the new manager. The static
 * helpers only query the display and work whichever manager runs.
 */
#include "tests/common/WindowManager.h"

#include "tests/common/Xdotool.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

namespace {

// The root window names its manager's check window once a manager has taken the display.
bool managed()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    xprop.waitForFinished(5000);
    // A set property prints its window id after a '#', so the '#' means some manager has named a
    // check window.
    return QString::fromUtf8(xprop.readAllStandardOutput()).contains(u'#');
}

// A manager that has gone leaves its root properties behind; the next one is waited for only
// once they are gone.
void forgetPreviousManager()
{
    for (const QString& property :
         {QStringLiteral("_NET_SUPPORTING_WM_CHECK"), QStringLiteral("_NET_ACTIVE_WINDOW")}) {
        QProcess xprop;
        // Anything xprop writes to stderr is dropped, so removing an absent property stays quiet.
        xprop.setStandardErrorFile(QProcess::nullDevice());
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("-remove"), property});
        xprop.waitForFinished(5000);
    }
}

} // namespace

WindowManager::~WindowManager()
{
    // Asks openbox to end with a terminate signal first, and kills it only if it has not gone
    // within two seconds.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(2000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
}

bool WindowManager::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
}

bool WindowManager::start()
{
    // openbox's output is discarded rather than collected in channels nobody reads.
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    // This must come before the launch; otherwise a check window left by an earlier manager would
    // make managed() true at once.
    forgetPreviousManager();
    process_.start(QStringLiteral("openbox"), {});
    if (!process_.waitForStarted()) {
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!managed()) {
        // Gives up after ten seconds, or at once when openbox has already exited.
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

QString WindowManager::activeWindow()
{
    return Xdotool::output({QStringLiteral("getactivewindow")});
}

bool WindowManager::waitForActive(const QString& window, int timeoutMs)
{
    // An empty id never counts as active, even when no window is active and activeWindow() is
    // empty too.
    return !window.isEmpty() &&
           QTest::qWaitFor([&] { return activeWindow() == window; }, timeoutMs);
}

QString WindowManager::describe()
{
    QStringList lines{QStringLiteral("active window: ") + activeWindow()};
    for (const QString& window :
         Xdotool::search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QString()})) {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS"),
                     QStringLiteral("WM_NAME"), QStringLiteral("_NET_WM_WINDOW_TYPE")});
        xprop.waitForFinished(5000);
        // simplified() folds xprop's multi-line output into a single line per window.
        lines.append(window + u' ' + QString::fromUtf8(xprop.readAllStandardOutput()).simplified());
    }
    return lines.join(u'\n');
}
