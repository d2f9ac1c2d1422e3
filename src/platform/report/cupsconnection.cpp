#include "platform/report/cupsconnection.h"

#include "platform/report/printingnotes.h"
#include "toolkit/debugtrace.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <resolv.h>
#include <stop_token>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace Norvak::Platform {

// libcups reads a head line after line, and a body or a TLS handshake in
// pieces, for as long as bytes come, and asks the deadline only when a wait
// runs out: a server that sends without end would hold a connection for
// ever. This cuts the connection's socket at the deadline or at the stop,
// which ends every read of it. It holds a socket of its own for the same
// connection: libcups may close its own (a failed handshake does), and the
// number may then stand for another socket of the program.
class ConnectionCutter {
public:
    ConnectionCutter(int fd, const CupsDeadline& deadline) : m_fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {
        if (m_fd < 0) {
            DebugTrace() << "Print: the connection cannot be watched: " << std::strerror(errno) << "\n";
            return;
        }
        try {
            m_watch = std::jthread(watch, m_fd, deadline.end, deadline.stop);
        } catch (const std::system_error&) {
            // Without it the exchange still ends at the deadline, unless the
            // server sends without end.
            DebugTrace() << "Print: no thread could be started to end the exchange at its deadline\n";
        }
    }
    ~ConnectionCutter() {
        if (m_watch.joinable()) {
            m_watch.request_stop();
            m_watch.join();
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ConnectionCutter(const ConnectionCutter&) = delete;
    ConnectionCutter& operator=(const ConnectionCutter&) = delete;

private:
    static void watch(std::stop_token done, int fd, std::chrono::steady_clock::time_point end,
                      std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        // The caller's stop wakes the wait as the end of the exchange does.
        const std::stop_callback onStop(stop, [&] {
            const std::lock_guard lock(mutex);
            woken.notify_all();
        });
        std::unique_lock lock(mutex);
        woken.wait_until(lock, done, end, [&stop] { return stop.stop_requested(); });
        if (!done.stop_requested())
            ::shutdown(fd, SHUT_RDWR);
    }

    int m_fd;
    std::jthread m_watch;
};

namespace {

// A wait for the server looks up this often whether it was asked to stop.
constexpr double WAIT_SLICE_SECONDS = 0.1;

// libcups asks this after each slice of a wait: go on waiting (1) or give up.
// Giving up, it leaves an error that TLS takes for the end of the
// connection: with the "try again" that errno may hold from an earlier read,
// a handshake would try again at once, for as long as the server is silent.
int keepWaiting(http_t*, void* data) {
    if (!static_cast<const CupsDeadline*>(data)->over())
        return 1;
    errno = ETIMEDOUT;
    return 0;
}

// No password is ever asked: the program has no one to ask it from on the
// threads that talk to the print server (libcups' own way reads it from a
// terminal), and a print server that wants one cannot be used.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

std::mutex& setUpMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& resolverSetUp() {
    static std::function<void()> setUp;
    return setUp;
}

// Names that libcups finds without asking a name server: a socket's path,
// "localhost", and addresses.
bool foundWithoutLookup(const std::string& host) {
    if (host.empty() || host.front() == '/' || equalsIgnoringCase(host.c_str(), "localhost"))
        return true;
    std::string bare = host;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    in6_addr address{};
    return ::inet_pton(AF_INET, bare.c_str(), &address) == 1 ||
           ::inet_pton(AF_INET6, bare.c_str(), &address) == 1;
}

// A lookup of a print server's name on a thread of its own, whose resolver
// waits no longer than the deadline allows: the caller goes at the deadline
// or at the stop, and the lookup ends by the deadline on its own, freeing
// what it found.
struct Lookup {
    std::mutex mutex;
    std::condition_variable_any ended;
    bool done = false;
    bool abandoned = false;
    http_addrlist_t* addresses = nullptr;
    std::string failure;
};

void lookUp(const Cups& c, const std::shared_ptr<Lookup>& lookup, const std::string& host,
            const std::string& port, int seconds, const std::function<void()>& setUp) {
    if (setUp)
        setUp();
    if (!(_res.options & RES_INIT))
        ::res_init();
    // Each name server is asked once, for as long as is left.
    _res.retrans = seconds;
    _res.retry = 1;
    http_addrlist_t* found = c.httpAddrGetList(host.c_str(), AF_UNSPEC, port.c_str());
    const char* why = found ? nullptr : c.cupsLastErrorString();
    const std::lock_guard lock(lookup->mutex);
    if (lookup->abandoned) {
        c.httpAddrFreeList(found);
        return;
    }
    lookup->addresses = found;
    lookup->failure = why ? why : "";
    lookup->done = true;
    lookup->ended.notify_all();
}

} // namespace

void setCupsResolverSetUp(std::function<void()> setUp) {
    const std::lock_guard lock(setUpMutex());
    resolverSetUp() = std::move(setUp);
}

CupsConnection::CupsConnection(const Cups& c, const CupsDeadline& deadline, CupsPlace place)
    : c(c), m_deadline(deadline), m_place(std::move(place)) {
    c.cupsSetPasswordCB2(noPassword, nullptr);
    m_onStop = std::make_unique<std::stop_callback<std::function<void()>>>(
        deadline.stop, std::function<void()>([this] { std::atomic_ref<int>(m_cancel).store(1); }));
    const std::string port = std::to_string(m_place.port);
    if (foundWithoutLookup(m_place.host)) {
        m_addresses = c.httpAddrGetList(m_place.host.c_str(), AF_UNSPEC, port.c_str());
        if (!m_addresses) {
            const char* why = c.cupsLastErrorString();
            m_lookupFailure = why ? why : "";
        }
        return;
    }
    auto lookup = std::make_shared<Lookup>();
    std::function<void()> setUp;
    {
        const std::lock_guard lock(setUpMutex());
        setUp = resolverSetUp();
    }
    // Whole seconds, the most the resolver takes: the lookup ends within a
    // second of the deadline, when the call has given up on it already.
    const int seconds = std::max(1, (m_deadline.remainingMs() + 999) / 1000);
    notePrintingWaiting("the lookup of the print server's name " + m_place.host);
    try {
        std::thread([&c, lookup, host = m_place.host, port, seconds, setUp = std::move(setUp)] {
            lookUp(c, lookup, host, port, seconds, setUp);
        }).detach();
    } catch (const std::system_error&) {
        m_lookupFailure = "no thread could be started to look its name up";
        return;
    }
    std::unique_lock lock(lookup->mutex);
    lookup->ended.wait_until(lock, m_deadline.stop, m_deadline.end, [&lookup] { return lookup->done; });
    if (!lookup->done) {
        lookup->abandoned = true;
        m_lookupLate = true;
        return;
    }
    m_addresses = lookup->addresses;
    m_lookupFailure = lookup->failure;
}

CupsConnection::~CupsConnection() {
    close();
    if (m_http)
        c.httpClose(m_http);
    c.httpAddrFreeList(m_addresses);
}

void CupsConnection::close() {
    m_cutter.reset();
    // Nothing more is read or sent on it: a TLS connection is not asked to
    // end politely, which waits for a server that may never answer.
    if (m_http && c.httpGetFd(m_http) >= 0)
        ::shutdown(c.httpGetFd(m_http), SHUT_RDWR);
}

CupsConnection::Opened CupsConnection::open() {
    close();
    Opened opened;
    if (!m_addresses) {
        opened.late = m_lookupLate || m_deadline.over();
        opened.why =
            m_lookupFailure.empty() ? std::string("its name could not be looked up") : m_lookupFailure;
        return opened;
    }
    if (m_deadline.over()) {
        opened.late = true;
        return opened;
    }
    // TLS from the start, or an upgrade to it, begins on the connection the
    // watch already cuts: libcups waits for each read of a handshake 10
    // seconds, whatever wait it was given. Where it has no call for that, TLS
    // from the start is set up by libcups in the connect.
    const bool always = c.cupsEncryption() == HTTP_ENCRYPTION_ALWAYS || m_place.port == 443;
    const bool fromTheStart = always && !c.startTls;
    if (!m_http) {
        m_http = c.httpConnect2(m_place.host.c_str(), m_place.port, m_addresses, AF_UNSPEC,
                                fromTheStart ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1, 0,
                                nullptr);
        if (!m_http) {
            opened.why = "no connection could be set up";
            return opened;
        }
        c.httpSetTimeout(m_http, WAIT_SLICE_SECONDS, keepWaiting, const_cast<CupsDeadline*>(&m_deadline));
    }
    // Only sets it (libcups takes port 443 for TLS from the start, and an
    // upgrade stays with the connection): the connection is made anew below,
    // and encrypted after.
    if (!fromTheStart)
        c.httpEncryption(m_http, HTTP_ENCRYPTION_IF_REQUESTED);
    notePrintingWaiting("the connection to the print server " + placeName());
    if (c.httpReconnect2(m_http, m_deadline.remainingMs(), &m_cancel) != 0) {
        opened.late = m_deadline.over();
        const int error = c.httpError(m_http);
        opened.why = error ? std::strerror(error) : "the connection could not be made";
        return opened;
    }
    m_cutter = std::make_unique<ConnectionCutter>(c.httpGetFd(m_http), m_deadline);
    const bool start = always && c.startTls;
    const bool upgrade = !always && (m_upgrade || c.cupsEncryption() == HTTP_ENCRYPTION_REQUIRED);
    if (start || upgrade)
        notePrintingWaiting("the encryption of the connection to the print server " + placeName());
    if ((start && c.startTls(m_http) != 0) ||
        (upgrade && c.httpEncryption(m_http, HTTP_ENCRYPTION_REQUIRED) != 0)) {
        opened.late = m_deadline.over();
        opened.encryption = true;
        const char* error = c.cupsLastErrorString();
        opened.why = std::string("the encryption it asks for could not be set up") +
                     (error && *error ? std::string(": ") + error : std::string());
        return opened;
    }
    opened.http = m_http;
    return opened;
}

std::string CupsConnection::placeName() const {
    if (!m_place.host.empty() && m_place.host.front() == '/')
        return m_place.host;
    return m_place.host + ":" + std::to_string(m_place.port);
}

bool CupsConnection::local() const {
    if (!m_addresses)
        return true;
    for (const http_addrlist_t* at = m_addresses; at; at = at->next)
        if (!c.httpAddrLocalhost(&at->addr))
            return false;
    return true;
}

bool CupsConnection::signIn(const char* method, const char* resource) {
    return m_http && c.cupsDoAuthentication(m_http, method, resource) == 0;
}

} // namespace Norvak::Platform
