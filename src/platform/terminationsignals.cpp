/*
 * Carries a signal out of the handler, where hardly anything may be called, into the event loop
 * through a non-blocking socket pair. The handler sends the signal number as one byte, the
 * notifier wakes on it, and readSignals passes each number to the callback. The handler can reach
 * only globals, so the descriptors live there, and g_writeFd at -1 marks the slot as free.
 */
#include "platform/terminationsignals.h"

#include "toolkit/verify.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace Norvak::Platform {
namespace {

constexpr std::array<int, 3> SIGNALS = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the GUI thread; -1 while nobody listens.
volatile std::sig_atomic_t g_writeFd = -1;
int g_readFd = -1;
struct sigaction g_previous[SIGNALS.size()];

extern "C" void onTerminationSignal(int signal) {
    // send may change errno, and the interrupted code may be about to read its own.
    const int saved = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a wake-up; losing this byte loses nothing.
        [[maybe_unused]] const ssize_t n = ::send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    if (!VERIFY(g_writeFd < 0))
        return;
    int fds[2];
    // Non-blocking lets the read loop end once the pair is empty; close-on-exec keeps it out of
    // programs started from here.
    if (!VERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0))
        return;
    g_readFd = fds[0];
    g_writeFd = fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(g_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readSignals(); });

    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    // VERIFY stands before m_installed so that a failure does not skip the remaining signals.
    for (std::size_t i = 0; i < SIGNALS.size(); ++i)
        m_installed = VERIFY(::sigaction(SIGNALS[i], &action, &g_previous[i]) == 0) && m_installed;
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier)
        return;
    // Handlers go back first, so no new signal is sent towards a descriptor about to be closed.
    for (std::size_t i = 0; i < SIGNALS.size(); ++i)
        ::sigaction(SIGNALS[i], &g_previous[i], nullptr);
    m_notifier.reset();
    const int writeFd = g_writeFd;
    g_writeFd = -1;
    ::close(writeFd);
    ::close(g_readFd);
    g_readFd = -1;
}

void TerminationSignals::readSignals() {
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(g_readFd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            if (m_onSignal)
                m_onSignal(bytes[i]);
    }
}

} // namespace Norvak::Platform
