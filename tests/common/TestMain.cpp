#include "tests/common/TestMain.h"

#include "store/DBManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler testLogger = nullptr;

// The sealed folder; written once, before any thread of the test starts.
QString& sealedPath()
{
    static QString path;
    return path;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool mainThread = QCoreApplication::instance() != nullptr &&
                            QThread::currentThread() == QCoreApplication::instance()->thread();
    if (mainThread || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        testLogger(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace

TestMain::SealedHome::SealedHome()
    : dir_(QDir::tempPath() + QStringLiteral("/quillbox-test-XXXXXX"))
{
    if (!dir_.isValid()) {
        std::fprintf(stderr, "no temporary folder for HOME: %s\n", qPrintable(dir_.errorString()));
        std::abort();
    }
    const QString home = dir_.path();
    const std::pair<const char*, const char*> variables[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_STATE_HOME", "/.local/state"},
    };
    for (const auto& [variable, folder] : variables) {
        const QString path = home + QLatin1String(folder);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
    sealedPath() = home;
}

// The folder goes; the variables stay where they point, so a late write fails instead of
// landing elsewhere.
TestMain::SealedHome::~SealedHome() = default;

QString TestMain::SealedHome::path()
{
    return sealedPath();
}

int TestMain::exec(QObject* test, int argc, char** argv)
{
    QTest::qInit(test, argc, argv);
    testLogger = qInstallMessageHandler(handle);
    const int failures = QTest::qRun();
    // The statements, file removals and messages still queued run now, into the test's home.
    DBManager::closeSharedManager();
    qInstallMessageHandler(testLogger);
    QTest::qCleanup();
    return failures;
}

namespace {

// How long a thread that was joined may still be listed by the system (it is reaped a moment
// after its join returns): long past that, one still listed is running.
constexpr int kReapedWithinMs = 5000;

// The threads of ours (every name starts so) that the system lists.
QStringList threadsOfOurs()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        if (name.startsWith(QLatin1String("qb-"))) {
            names.append(name);
        }
    }
    return names;
}

} // namespace

int TestMain::withNothingLeft(int failures)
{
    QStringList left;
    QDeadlineTimer reaped(kReapedWithinMs);
    QStringList threads = threadsOfOurs();
    while (!threads.isEmpty() && !reaped.hasExpired()) {
        QThread::msleep(5);
        threads = threadsOfOurs();
    }
    for (const QString& name : std::as_const(threads)) {
        left.append(QStringLiteral("the thread %1").arg(name));
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            left.append(QStringLiteral("a window (%1 \"%2\")")
                            .arg(QString::fromLatin1(window->metaObject()->className()),
                                 window->objectName()));
        }
    }
    for (const QString& what : std::as_const(left)) {
        std::fprintf(stderr, "FAIL: %s outlived the end of the process-wide objects\n",
                     qPrintable(what));
    }
    return failures + (left.isEmpty() ? 0 : 1);
}
