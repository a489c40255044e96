#pragma once

#include <optional>

class QString;

// The options every program of ours answers before it starts anything: --help and --version
// print and end the process, as desktop programs do. Anything else on the command line is
// left to Qt's own options and otherwise ignored.
namespace CommandLine {

// The exit code when the command line asked only for a text, which has then been printed;
// none when the program is to start.
std::optional<int> answerWithoutStarting(int argc, char* argv[], const QString& description);

} // namespace CommandLine
