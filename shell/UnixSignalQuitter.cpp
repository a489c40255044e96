/*
 * Turns SIGTERM and SIGINT into a quit of the event loop through a socket pair. The signal handler
 * writes one byte to one end, a notifier on the other end wakes the event loop, and onSignal()
 * drains the bytes and quits. The destructor puts back the default handlers before closing the
 * sockets.
 */
#include "shell/UnixSignalQuitter.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};

extern "C" void handleQuitSignal(int)
{
    // Saved and restored because write() may change errno under whatever code the signal
    // interrupted.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

UnixSignalQuitter::UnixSignalQuitter(QObject* parent) : QObject(parent) {}

UnixSignalQuitter::~UnixSignalQuitter()
{
    if (notifier_) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        notifier_.reset();
        ::close(signalSockets[0]);
        ::close(signalSockets[1]);
        signalSockets[0] = signalSockets[1] = -1;
    }
}

bool UnixSignalQuitter::install()
{
    if (notifier_) {
        return true;
    }
    // Non-blocking: a write on a full socket fails instead of stalling the handler, and the read
    // loop ends once nothing is left.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &UnixSignalQuitter::onSignal);

    struct sigaction action = {};
    action.sa_handler = handleQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    const bool term = ::sigaction(SIGTERM, &action, nullptr) == 0;
    const bool interrupt = ::sigaction(SIGINT, &action, nullptr) == 0;
    return term && interrupt;
}

void UnixSignalQuitter::onSignal()
{
    char buffer[16];
    // Draining everything means several signals arriving together cause one quit.
    while (::read(signalSockets[1], buffer, sizeof buffer) > 0) {
    }
    QCoreApplication::quit();
}
