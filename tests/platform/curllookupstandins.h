#pragma once
// Stand-ins for what an upload asks before it connects, on 127.0.0.1 and
// each with a thread of its own, as servers far away are: a name server and
// a proxy auto-configuration server that answer late or never. And a meter
// of the longest time the calling thread's event loop stood still, and
// counts of what a lookup left behind holds: threads and connections.
#include "common/testresolver.h"
#include "sim/loopbacklisten.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <strings.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norvak::Test {

// How long a stand-in waits before it answers; never when empty.
using Delay = std::optional<std::chrono::milliseconds>;

// A server socket on 127.0.0.1 served by a thread of its own until the
// object goes; serve() gets each turn: the socket was readable, or a wait
// it asked for by its return value (milliseconds, -1 for none) has passed.
class LoopbackServer {
public:
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool listening() const { return m_port != 0; }
    std::uint16_t port() const { return m_port; }

protected:
    explicit LoopbackServer(int type) : m_fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd < 0 || m_stop < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            (type == SOCK_STREAM && ::listen(m_fd, 16) != 0) ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    // Stops the thread; a derived class calls it first in its destructor.
    void stop() {
        if (m_thread.joinable()) {
            ::eventfd_write(m_stop, 1);
            m_thread.join();
        }
    }
    ~LoopbackServer() {
        stop();
        for (const int fd : {m_fd, m_stop})
            if (fd >= 0)
                ::close(fd);
    }
    void start(std::function<int(bool readable)> serve) {
        if (!listening())
            return;
        m_thread = std::thread([this, serve = std::move(serve)] {
            int wait = -1;
            for (;;) {
                pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
                if (::poll(fds, 2, wait) < 0)
                    return;
                if (fds[1].revents)
                    return;
                wait = serve(fds[0].revents != 0);
            }
        });
    }
    int fd() const { return m_fd; }

private:
    const int m_fd;
    const int m_stop = ::eventfd(0, EFD_CLOEXEC);
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

// A name the test's name server knows, and what it stands for.
struct KnownName {
    std::string name;
    bool v4 = true;  // stands for 127.0.0.1
    bool v6 = false; // stands for ::1
};

// A name server that knows a few names, each of which stands for
// 127.0.0.1, for ::1 or for both, and answers late or never; asked for an
// address of a kind a name does not have it has none, and any other name
// it tells to be none.
class SlowNameServer : public LoopbackServer {
public:
    explicit SlowNameServer(Delay delay, std::vector<KnownName> known = {{"webvo.test"}})
        : LoopbackServer(SOCK_DGRAM), m_delay(delay), m_known(std::move(known)) {
        start([this](bool readable) { return serve(readable); });
    }
    ~SlowNameServer() { stop(); }

    // Questions that have come, answered or not.
    int questions() const { return m_questions.load(); }

    // Points the resolver of the calling thread at this server, as the tests'
    // set-up of a lookup thread (askNameServerAt).
    std::function<void()> resolverSetUp() const {
        return [port = port()] { askNameServerAt(port); };
    }

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::vector<unsigned char> answer;
        sockaddr_in to;
    };

    int serve(bool readable) {
        if (readable)
            take();
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->due <= now) {
                ::sendto(fd(), it->answer.data(), it->answer.size(), 0, reinterpret_cast<sockaddr*>(&it->to),
                         sizeof it->to);
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
        if (m_pending.empty())
            return -1;
        const auto next = std::min_element(m_pending.begin(), m_pending.end(),
                                           [](const Pending& a, const Pending& b) { return a.due < b.due; });
        return static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(next->due - std::chrono::steady_clock::now())
                .count());
    }

    void take() {
        unsigned char query[512];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = ::recvfrom(fd(), query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 12)
            return;
        // The question: its name's labels, then its type and class.
        std::size_t end = 12;
        std::string name;
        while (end < static_cast<std::size_t>(n) && query[end] != 0) {
            const std::size_t length = query[end];
            if (end + 1 + length > static_cast<std::size_t>(n))
                return;
            name += (name.empty() ? "" : ".") + std::string(query + end + 1, query + end + 1 + length);
            end += length + 1;
        }
        end += 5;
        if (end > static_cast<std::size_t>(n))
            return;
        ++m_questions;
        if (!m_delay)
            return;
        const auto known = std::find_if(m_known.begin(), m_known.end(), [&name](const KnownName& k) {
            return ::strcasecmp(name.c_str(), k.name.c_str()) == 0;
        });
        const bool knows = known != m_known.end();
        const bool wantsV4 = knows && known->v4 && query[end - 4] == 0 && query[end - 3] == 1;
        const bool wantsV6 = knows && known->v6 && query[end - 4] == 0 && query[end - 3] == 28;
        std::vector<unsigned char> answer(query, query + end);
        answer[2] = 0x81;                // a reply, recursion desired
        answer[3] = knows ? 0x80 : 0x83; // recursion available; no error, or no such name
        answer[4] = 0;
        answer[5] = 1;
        answer[6] = 0;
        answer[7] = wantsV4 || wantsV6 ? 1 : 0;
        std::fill(answer.begin() + 8, answer.begin() + 12, 0);
        if (wantsV4) {
            // The name by a pointer to the question's, type A, class IN,
            // 60 s to keep, four bytes: 127.0.0.1.
            const unsigned char record[] = {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
            answer.insert(answer.end(), std::begin(record), std::end(record));
        }
        if (wantsV6) {
            // Type AAAA, sixteen bytes: ::1.
            unsigned char record[12 + 16] = {0xc0, 0x0c, 0, 28, 0, 1, 0, 0, 0, 60, 0, 16};
            record[sizeof record - 1] = 1;
            answer.insert(answer.end(), std::begin(record), std::end(record));
        }
        m_pending.push_back({std::chrono::steady_clock::now() + *m_delay, std::move(answer), from});
    }

    const Delay m_delay;
    const std::vector<KnownName> m_known;
    std::atomic<int> m_questions{0};
    std::vector<Pending> m_pending;
};

// A proxy auto-configuration's script that answers every address alike
// ("PROXY 127.0.0.1:3128; DIRECT").
inline std::string pacAnswering(const std::string& answer) {
    return "function FindProxyForURL(url, host) { return '" + answer + "'; }";
}

// A web server that hands out a proxy auto-configuration file, late or
// never: it holds each connection open until then, or until it goes.
class SlowPacServer : public LoopbackServer {
public:
    SlowPacServer(Delay delay, std::string script)
        : LoopbackServer(SOCK_STREAM), m_delay(delay), m_script(std::move(script)) {
        start([this](bool readable) { return serve(readable); });
    }
    ~SlowPacServer() {
        stop();
        for (const Client& client : m_clients)
            ::close(client.fd);
    }

    // What http_proxy names for a proxy auto-configuration at this server.
    std::string proxyVariable() const {
        return "pac+http://127.0.0.1:" + std::to_string(port()) + "/proxy.pac";
    }
    // Connections that have come, answered or not.
    int requests() const { return m_requests.load(); }

private:
    struct Client {
        int fd;
        std::chrono::steady_clock::time_point due;
    };

    int serve(bool readable) {
        if (readable) {
            const int client = ::accept4(fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++m_requests;
                m_clients.push_back(
                    {client, std::chrono::steady_clock::now() + m_delay.value_or(std::chrono::hours(1))});
            }
        }
        if (!m_delay)
            return -1;
        const auto now = std::chrono::steady_clock::now();
        int wait = -1;
        for (auto it = m_clients.begin(); it != m_clients.end();) {
            if (it->due <= now) {
                const std::string reply =
                    "HTTP/1.0 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                    "Content-Length: " +
                    std::to_string(m_script.size()) + "\r\n\r\n" + m_script;
                ::send(it->fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                ::close(it->fd);
                it = m_clients.erase(it);
                continue;
            }
            const int left =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(it->due - now).count());
            wait = wait < 0 ? left : std::min(wait, left);
            ++it;
        }
        return wait;
    }

    const Delay m_delay;
    const std::string m_script;
    std::atomic<int> m_requests{0};
    std::vector<Client> m_clients;
};

// A TCP port on 127.0.0.1 that takes no connection, as a proxy behind a
// firewall that drops what comes: its one place for a connection not yet
// accepted is filled, and the system leaves every further request to
// connect unanswered.
class UnansweredPort {
public:
    UnansweredPort()
        : m_listener(Sim::listenOnLoopback(0, m_port)),
          m_filler(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        m_ready = m_listener >= 0 && m_filler >= 0 &&
                  ::connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~UnansweredPort() {
        for (const int fd : {m_filler, m_listener})
            if (fd >= 0)
                ::close(fd);
    }
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    bool ready() const { return m_ready; }
    std::uint16_t port() const { return m_port; }

private:
    std::uint16_t m_port = 0;
    const int m_listener;
    const int m_filler;
    bool m_ready = false;
};

// The threads of this process; 0 when /proc cannot tell.
inline int threadCount() {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

// The connections this process holds open to a TCP port on 127.0.0.1, in
// whatever state: each socket of its own whose peer has that port; -1 when
// /proc cannot tell.
inline int connectionsTo(std::uint16_t port) {
    std::set<std::string> sockets;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(it->path(), unreadable).string();
        if (!unreadable && target.starts_with("socket:[") && target.ends_with("]"))
            sockets.insert(target.substr(8, target.size() - 9));
    }
    // sl, local address, remote address, state, queues, timer, retransmits,
    // uid, time-out, inode.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    if (error || !std::getline(table, line))
        return -1;
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string skip, remote, inode;
        fields >> skip >> skip >> remote >> skip >> skip >> skip >> skip >> skip >> skip >> inode;
        // The address as the kernel holds it, in hexadecimal, then the port.
        const std::size_t colon = remote.find(':');
        if (colon != std::string::npos &&
            std::strtoul(remote.c_str(), nullptr, 16) == htonl(INADDR_LOOPBACK) &&
            std::strtoul(remote.c_str() + colon + 1, nullptr, 16) == port && sockets.count(inode))
            ++count;
    }
    return count;
}

// The longest time the calling thread's event loop stood still while the
// meter lived: a timer asks to run every few milliseconds and the gaps
// between its runs are measured.
class LoopStallMeter {
public:
    LoopStallMeter() {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(5);
    }
    std::chrono::milliseconds longest() {
        tick();
        return std::chrono::milliseconds(m_longest);
    }

private:
    void tick() {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace Norvak::Test
