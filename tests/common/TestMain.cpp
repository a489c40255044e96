#include "tests/common/TestMain.h"

#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler testLogger = nullptr;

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

int TestMain::exec(QObject* test, int argc, char** argv)
{
    QTest::qInit(test, argc, argv);
    testLogger = qInstallMessageHandler(handle);
    const int failures = QTest::qRun();
    qInstallMessageHandler(testLogger);
    QTest::qCleanup();
    return failures;
}
