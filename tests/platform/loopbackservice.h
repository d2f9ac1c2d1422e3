#pragma once
// What a stand-in server on 127.0.0.1 runs on: a listening socket at a port
// the system picks, a thread of its own, and an eventfd that ends every wait
// of the server's threads when the server goes.
#include "sim/loopbacklisten.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace Norvak::Test {

class LoopbackService {
public:
    LoopbackService() = default;
    ~LoopbackService() { stop(); }
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    // Listens and runs `serve` on the thread; false when it cannot.
    bool start(std::function<void()> serve) {
        m_stopFd = ::eventfd(0, EFD_CLOEXEC);
        m_listenFd = Sim::listenOnLoopback(16, m_port);
        if (m_stopFd < 0 || m_listenFd < 0)
            return false;
        m_thread = std::thread(std::move(serve));
        return true;
    }

    // Ends every wait, and the thread with them. The server calls it first
    // as it goes, before what its thread uses is gone.
    void stop() {
        if (m_stopFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
        }
        if (m_thread.joinable())
            m_thread.join();
        for (int* fd : {&m_listenFd, &m_stopFd})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    int listenFd() const { return m_listenFd; }
    // Readable once the server goes.
    int stopFd() const { return m_stopFd; }
    // "127.0.0.1:port", as CUPS_SERVER names a print server.
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listenFd = -1;
    int m_stopFd = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

} // namespace Norvak::Test
