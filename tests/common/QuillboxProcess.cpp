/*
 * Runs the built executable as a child process and turns its stderr into a searchable log. The
 * constructor fixes the environment and discards stdout. lines() appends whatever stderr has
 * buffered to log_, so each waiting or ending method calls it to keep the log whole, and count and
 * waitForCount poll that log. The destructor kills a child that still runs and, after a failed
 * test, prints the full log.
 */
#include "tests/common/QuillboxProcess.h"

#include "tests/common/TestData.h"

#include <QDeadlineTimer>
#include <QTest>

#include <csignal>

QuillboxProcess::QuillboxProcess()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Forces the xcb platform plugin whatever session the tests run in.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Every quillbox.* category is turned on, so the fragments that tests wait for get logged.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillbox.*=true"));
    // Each line carries the seconds since its start: a wait that ran out shows what was slow.
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                       QStringLiteral("%{time process} %{category}: %{message}"));
    process_.setProcessEnvironment(environment);
    process_.setProgram(executablePath());
    process_.setStandardOutputFile(QProcess::nullDevice());
}

QuillboxProcess::~QuillboxProcess()
{
    if (isRunning()) {
        killHard();
    }
    // A failed check's message holds only the start of the log; the whole of it goes out here.
    if (QTest::currentTestFailed()) {
        for (const QString& line : lines()) {
            qInfo("quillbox: %s", qPrintable(line));
        }
    }
}

QString QuillboxProcess::executablePath()
{
    return TestData::binaryDir() + QStringLiteral("/shell/quillbox");
}

bool QuillboxProcess::start()
{
    // A cold start on a loaded machine takes seconds; the wait ends as soon as it watches.
    return launch() && waitForCount(QStringLiteral("Start Watching"), 1, 20000);
}

bool QuillboxProcess::launch()
{
    process_.start();
    return process_.waitForStarted();
}

void QuillboxProcess::setEnvironmentValue(const QString& name, const QString& value)
{
    QProcessEnvironment environment = process_.processEnvironment();
    environment.insert(name, value);
    process_.setProcessEnvironment(environment);
}

QStringList QuillboxProcess::lines()
{
    // Appends rather than replaces: QProcess hands out each stderr byte only once, so log_ is the
    // only full record.
    log_ += process_.readAllStandardError();
    QStringList result = QString::fromUtf8(log_).split(u'\n');
    // Drops the empty piece that follows a trailing newline; an unfinished last line is still
    // returned.
    if (!result.isEmpty() && result.last().isEmpty()) {
        result.removeLast();
    }
    return result;
}

int QuillboxProcess::count(const QString& fragment)
{
    int found = 0;
    for (const QString& line : lines()) {
        if (line.contains(fragment)) {
            ++found;
        }
    }
    return found;
}

bool QuillboxProcess::waitForCount(const QString& fragment, int atLeast, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (count(fragment) < atLeast) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
            // After the deadline, or once the child has ended, one last count catches lines that
            // arrived with the final read.
            return count(fragment) >= atLeast;
        }
        // Blocks at most 20 ms for new output before counting again.
        process_.waitForReadyRead(20);
    }
    return true;
}

bool QuillboxProcess::quitWith(int signal, int timeoutMs)
{
    if (!isRunning()) {
        return false;
    }
    ::kill(pid_t(pid()), signal);
    // Success needs an end in time, a normal exit and code 0; a child killed by the signal itself
    // answers false.
    const bool ended = process_.waitForFinished(timeoutMs);
    // Pulls in the last output so lines() and the destructor show it.
    lines();
    return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

bool QuillboxProcess::waitForExit(int timeoutMs)
{
    // A process that has already ended counts as ended without waiting; the exit code is not
    // checked here.
    const bool ended =
        process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
    lines();
    return ended && process_.exitStatus() == QProcess::NormalExit;
}

void QuillboxProcess::killHard()
{
    ::kill(pid_t(pid()), SIGKILL);
    // Waits up to QProcess's default of 30 seconds.
    process_.waitForFinished();
    lines();
}
