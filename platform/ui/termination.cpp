/*
 * Turns termination signals into an ordinary call on the window thread. The signal handler writes
 * one byte to a socket pair, and a notifier in the event loop reads it and runs the stored
 * function.
 */
#include "platform/ui/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace ui {

namespace {

// The signal handler may only write to a descriptor; the event loop reads the other end.
int signalSockets[2] = {-1, -1};

std::function<void()>& Handler()
{
    static std::function<void()> handler;
    return handler;
}

void OnSignal(int)
{
    // The write may change errno under the code that the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = saved;
}

} // namespace

void OnTerminationSignal(std::function<void()> handler)
{
    Handler() = std::move(handler);
    // Sockets, notifier and signal actions are set up once; later calls only swap the function.
    if (signalSockets[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        // Signals that arrive before the loop wakes are drained together and give one call. The
        // non-blocking socket ends this read when empty.
        while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
        }
        if (Handler())
            Handler()();
    });
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

} // namespace ui
