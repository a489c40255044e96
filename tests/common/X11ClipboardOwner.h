#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Another application that owns CLIPBOARD through plain xcb, so it can misbehave as real owners
// do: refuse a target, never answer one, answer late, offer thousands of targets, re-take the
// clipboard again and again, or quit (handing its copy to the clipboard manager first).
// It runs as a child process: the test executable started with --x11-owner.
class X11ClipboardOwner {
public:
    enum class Answer { Deliver, Refuse, Never };
    struct Target {
        QString mime;
        QByteArray data;
        Answer answer = Answer::Deliver;
        int delayMs = 0; // before the answer
    };
    struct Behaviour {
        int retakeMs = 0;        // re-take the clipboard this often, each time with new data
        int extraTargets = 0;    // also offer this many small private targets
        bool saveOnQuit = false; // on quit, ask the clipboard manager to save the copy
    };

    X11ClipboardOwner() = default;
    ~X11ClipboardOwner(); // kills the owner if it still runs
    X11ClipboardOwner(const X11ClipboardOwner&) = delete;
    X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

    // Starts the owner; true once it owns the clipboard.
    bool start(const QList<Target>& targets, const Behaviour& behaviour);
    bool start(const QList<Target>& targets) { return start(targets, Behaviour()); }
    // Asks the owner to quit and waits until it did; true when the clipboard manager took the
    // copy (with saveOnQuit).
    bool quit();
    // How often it took the clipboard so far (with retakeMs), as it reported.
    int takes();
    bool retakes() const { return retakes_; }
    // Until it quits: asked to, or on losing the clipboard when it does not re-take it.
    bool running() const;

    static bool isOwnerMode(int argc, char** argv);
    static int run(int argc, char** argv);

private:
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    int takes_ = 0;
    bool retakes_ = false;
};
