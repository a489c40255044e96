#pragma once

#include "tests/common/TestMain.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

// Copies made by "other applications" on the test's X display: xclip for one target, or the
// test executable itself started in owner mode for several targets at once.
class ForeignClipboard {
public:
    using Targets = QList<QPair<QString, QByteArray>>; // MIME type, bytes; in offer order

    ForeignClipboard();
    ~ForeignClipboard(); // ends the owner processes it started
    ForeignClipboard(const ForeignClipboard&) = delete;
    ForeignClipboard& operator=(const ForeignClipboard&) = delete;

    // xclip takes the clipboard with the one target.
    bool xclip(const QString& mime, const QByteArray& bytes);
    // An owner process offers every target; answers once it owns the clipboard.
    bool offer(const Targets& targets);
    // Ends every owner process started by offer(), as an application that quits.
    void endOwners();
    // The clipboard's bytes for `target`, read with xclip; none when it cannot be read.
    static std::optional<QByteArray> read(const QString& target);

    // Owner mode, for the test's main: `<test> --own-clipboard <mime>=<file>...`.
    static bool isOwnerMode(int argc, char** argv);
    static int runOwner(int argc, char** argv);

private:
    QString writeFile(const QByteArray& bytes);

    QTemporaryDir folder_;
    int files_ = 0;
    std::vector<std::unique_ptr<QProcess>> owners_;
};

// main() of an end-to-end test whose copies may need the owner mode.
#define QUILLBOX_E2E_MAIN(TestObject)                                                              \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        if (ForeignClipboard::isOwnerMode(argc, argv)) {                                           \
            return ForeignClipboard::runOwner(argc, argv);                                         \
        }                                                                                          \
        TestMain::SealedHome sealedHome;                                                           \
        QCoreApplication application(argc, argv);                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return TestMain::run<TestObject>(argc, argv);                                              \
    }
