#include "platform/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace CommandLine {

std::optional<int> answerWithoutStarting(int argc, char* argv[], const QString& description)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Unknown options are Qt's own (-platform, -display, ...), which the application takes.
    (void)parser.parse(arguments);
    if (!parser.isSet(help) && !parser.isSet(version)) {
        return std::nullopt;
    }
    // The texts name the program as it was called; no window, bus or file is touched.
    const QCoreApplication application(argc, argv);
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
    } else {
        std::printf("%s %s\n", qPrintable(QFileInfo(arguments.value(0)).fileName()),
                    QUILLBOX_VERSION);
    }
    return 0;
}

} // namespace CommandLine
