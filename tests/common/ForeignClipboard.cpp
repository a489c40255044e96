/*
 * Puts data on the clipboard from processes other than the test. xclip() writes the bytes to a
 * numbered file in a temporary folder and runs xclip on it. offer() writes one file per target,
 * starts the test executable again with "--own-clipboard mime=path ..." and waits for that child
 * to print "ready". In that child, runOwner() loads each file into an OfferedMime, sets it on the
 * clipboard and runs until another application owns the clipboard. read() reads a target back
 * through xclip -o, and endOwners() or the destructor stops the owner children.
 */
#include "tests/common/ForeignClipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>
#include <cstring>

namespace {

// The limit for each xclip run and for each wait for an owner to finish.
constexpr int kTimeoutMs = 5000;
// An owner is a fresh process of the test executable: on a loaded machine its start alone can
// take seconds.
constexpr int kOwnerStartMs = 30000;

// Offers exactly the given formats, in order, as a foreign owner would.
class OfferedMime final : public QMimeData {
public:
    // Offering one MIME type twice lists it twice in formats_, while data_ keeps only the later
    // bytes.
    void offer(const QString& mime, const QByteArray& bytes)
    {
        formats_.append(mime);
        data_.insert(mime, bytes);
    }
    // Formats come back in the order offered: offering text/plain and then text/html lists
    // text/plain first.
    QStringList formats() const override { return formats_; }
    bool hasFormat(const QString& mime) const override { return data_.contains(mime); }

protected:
    QVariant retrieveData(const QString& mime, QMetaType) const override
    {
        return data_.contains(mime) ? QVariant(data_.value(mime)) : QVariant();
    }

private:
    QStringList formats_;
    QHash<QString, QByteArray> data_;
};

} // namespace

ForeignClipboard::ForeignClipboard() = default;

ForeignClipboard::~ForeignClipboard()
{
    for (auto& owner : owners_) {
        // kill rather than terminate: the destructor does not wait for a graceful exit, and
        // waitForFinished then reaps the child.
        owner->kill();
        owner->waitForFinished(kTimeoutMs);
    }
}

QString ForeignClipboard::writeFile(const QByteArray& bytes)
{
    // ++files_ names the files 1, 2, 3 and so on, so no call overwrites a file written by an
    // earlier one.
    const QString path = folder_.filePath(QString::number(++files_));
    QFile file(path);
    // A failed open or a short write gives an empty path, which both callers treat as failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

bool ForeignClipboard::xclip(const QString& mime, const QByteArray& bytes)
{
    const QString path = writeFile(bytes);
    if (path.isEmpty()) {
        return false;
    }
    QProcess process;
    // xclip stays behind as the owner; it must not hold our pipes.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("xclip"),
                  {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                   mime, QStringLiteral("-i"), path});
    // Success needs the started xclip to exit normally, with code 0, within kTimeoutMs.
    return process.waitForFinished(kTimeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool ForeignClipboard::offer(const Targets& targets)
{
    QStringList arguments{QStringLiteral("--own-clipboard")};
    for (const auto& [mime, bytes] : targets) {
        const QString path = writeFile(bytes);
        if (path.isEmpty()) {
            return false;
        }
        arguments.append(mime + u'=' + path);
    }
    auto owner = std::make_unique<QProcess>();
    owner->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner->start(QCoreApplication::applicationFilePath(), arguments);
    QDeadlineTimer deadline(kOwnerStartMs);
    // This polls 50 ms at a time until a whole line is readable, the child has ended, or
    // kOwnerStartMs has passed.
    while (!owner->canReadLine() && owner->state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        owner->waitForReadyRead(50);
    }
    // A child that failed or timed out gives no "ready" line. It is still kept in owners_, so it
    // is stopped later like the rest.
    const bool ready = owner->readLine().trimmed() == "ready";
    owners_.push_back(std::move(owner));
    return ready;
}

void ForeignClipboard::endOwners()
{
    for (auto& owner : owners_) {
        // terminate asks for a graceful exit, unlike the destructor's kill, and clearing owners_
        // leaves the destructor nothing to stop.
        owner->terminate();
        owner->waitForFinished(kTimeoutMs);
    }
    owners_.clear();
}

std::optional<QByteArray> ForeignClipboard::read(const QString& target)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("xclip"),
                  {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                   target, QStringLiteral("-o")});
    if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    // The bytes xclip printed, possibly empty; its error output is discarded.
    return process.readAllStandardOutput();
}

bool ForeignClipboard::isOwnerMode(int argc, char** argv)
{
    return argc >= 2 && std::strcmp(argv[1], "--own-clipboard") == 0;
}

int ForeignClipboard::runOwner(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    auto mime = std::make_unique<OfferedMime>();
    // mid(2) skips the program name and "--own-clipboard", leaving only the mime=path pairs.
    for (const QString& argument : application.arguments().mid(2)) {
        const qsizetype split = argument.indexOf(u'=');
        QFile file(argument.mid(split + 1));
        // An argument without '=' or with an unreadable file ends the owner with 2 before it
        // prints "ready", so offer() returns false.
        if (split < 0 || !file.open(QIODevice::ReadOnly)) {
            return 2;
        }
        mime->offer(argument.left(split), file.readAll());
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    // release hands the OfferedMime to the clipboard, which takes ownership of it.
    clipboard->setMimeData(mime.release(), QClipboard::Clipboard);
    // Like xclip, leave once another application owns the clipboard.
    QObject::connect(clipboard, &QClipboard::changed, &application, [clipboard] {
        if (!clipboard->ownsClipboard()) {
            QCoreApplication::quit();
        }
    });
    // "ready" is printed only after setMimeData. The flush is needed because stdout to a pipe is
    // buffered and offer() waits for this line.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return application.exec();
}
