#pragma once
// A web server on 127.0.0.1 with a thread of its own, standing where the
// print server should be: it reads every request (its head, and the body its
// Content-Length announces) and gives each the same bytes as its answer,
// then waits for the next request on the same connection, as a web server
// keeps it, or closes the connection. It answers while the test's thread
// waits, and counts the requests whose head has come: a client that sends a
// request again is seen doing so. With no answer and the connection kept
// open it stands for a server that takes a connection and never says a word
// (a TLS handshake it never answers): the count of connections still open
// shows whether the client let its connection go.
#include "platform/loopbackservice.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Norvak::Test {

class ScriptedPrintServer {
public:
    // After its answer: keep the connection for the next request, close it,
    // or reset it (a close that drops what the peer has not read yet and
    // tells it so, as a server that crashes or a firewall that steps in).
    enum class After { KeepOpen, Close, Reset };

    ScriptedPrintServer(std::string answer, After after) : m_answer(std::move(answer)), m_after(after) {}
    ~ScriptedPrintServer() { m_service.stop(); }
    ScriptedPrintServer(const ScriptedPrintServer&) = delete;
    ScriptedPrintServer& operator=(const ScriptedPrintServer&) = delete;

    // Listens at a free port and starts answering; false when it cannot.
    bool listen() {
        return m_service.start([this] { serve(); });
    }

    // "127.0.0.1:port", as CUPS_SERVER names a print server.
    std::string address() const { return m_service.address(); }
    int requests() const { return m_requests.load(); }
    // The connections taken that neither side has closed yet.
    int openConnections() const { return m_open.load(); }

private:
    struct Client {
        int fd = -1;
        std::string in;
        std::string out;
        bool counted = false;
        bool closing = false;
    };

    // The client went: nothing more is sent to it.
    static void drop(Client& client) {
        client.closing = true;
        client.out.clear();
    }

    // Takes the whole requests that have come, and queues their answers.
    void take(Client& client) {
        for (;;) {
            const std::size_t headEnd = client.in.find("\r\n\r\n");
            if (headEnd == std::string::npos || client.closing)
                return;
            if (!client.counted) {
                client.counted = true;
                ++m_requests;
            }
            std::size_t length = 0;
            for (std::size_t at = client.in.find("\r\n"); at < headEnd; at = client.in.find("\r\n", at + 2))
                if (::strncasecmp(client.in.c_str() + at + 2, "content-length:", 15) == 0)
                    length = std::strtoull(client.in.c_str() + at + 17, nullptr, 10);
            if (client.in.size() < headEnd + 4 + length)
                return;
            client.in.erase(0, headEnd + 4 + length);
            client.counted = false;
            client.out += m_answer;
            client.closing = m_after != After::KeepOpen;
        }
    }

    void serve() {
        std::vector<Client> clients;
        for (;;) {
            std::vector<pollfd> fds = {{m_service.stopFd(), POLLIN, 0}, {m_service.listenFd(), POLLIN, 0}};
            for (const Client& client : clients)
                fds.push_back(
                    {client.fd, static_cast<short>(client.out.empty() ? POLLIN : POLLIN | POLLOUT), 0});
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN)
                break;
            if (fds[1].revents & POLLIN) {
                const int fd =
                    ::accept4(m_service.listenFd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    clients.emplace_back();
                    clients.back().fd = fd;
                }
            }
            for (std::size_t i = 0; i + 2 < fds.size(); ++i) {
                Client& client = clients[i];
                if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) {
                    char buffer[4096];
                    const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
                    if (n > 0)
                        client.in.append(buffer, static_cast<std::size_t>(n));
                    else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                        drop(client);
                    take(client);
                }
                if (!client.out.empty() && (fds[i + 2].revents & POLLOUT)) {
                    const ssize_t n = ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
                    if (n > 0)
                        client.out.erase(0, static_cast<std::size_t>(n));
                    else if (errno != EAGAIN && errno != EINTR)
                        drop(client);
                }
            }
            // A client whose answer has gone, and who gets no other, is let go.
            std::erase_if(clients, [this](const Client& client) {
                if (!client.closing || !client.out.empty())
                    return false;
                if (m_after == After::Reset) {
                    const linger now{1, 0};
                    ::setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
                }
                ::close(client.fd);
                return true;
            });
            m_open = static_cast<int>(clients.size());
        }
        for (const Client& client : clients)
            ::close(client.fd);
        m_open = 0;
    }

    std::string m_answer;
    After m_after;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_open{0};
    // Last: gone, and its thread joined, before what the thread uses.
    LoopbackService m_service;
};

} // namespace Norvak::Test
