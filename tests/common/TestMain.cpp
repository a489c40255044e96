#include "tests/common/TestMain.h"

#include <QDir>
#include <QFile>
#include <QThread>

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
    qInstallMessageHandler(testLogger);
    QTest::qCleanup();
    return failures;
}
