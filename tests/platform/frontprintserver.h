#pragma once
// A print server on 127.0.0.1 with a thread of its own that stands in front
// of a real scheduler, reached on its Unix socket: the client meets a real
// cupsd's answers over TCP, as it meets a print server on the network, while
// the test's rule decides for each request whether the scheduler answers it
// or the test's own bytes do. A connection carries one request: the
// scheduler is told to close after its answer ("Connection: close"), and
// libcups connects again for the next one, so each request is seen, counted
// and ruled on by itself.
//
// With encryption required it is a hardened print server, as cupsd is with
// "Encryption Required" for a client on the network (it never asks that of a
// client on 127.0.0.1, so the test's cupsd alone cannot be one): a plain
// request gets "426 Upgrade Required". Either way, as cupsd, it takes TLS
// when the client asks for it: "OPTIONS *" with "Upgrade: TLS/..." gets "101
// Switching Protocols", the handshake, and then, inside TLS, the OPTIONS'
// own final answer, after which the same connection carries one more
// request; and a connection that opens with a TLS handshake gets TLS at once.
#include "common/waitlimit.h"
#include "platform/loopbackservice.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Norvak::Test {

// A request's head as it came to the front server.
struct PrintRequestHead {
    std::string method;
    std::string path;
    // Among all the heads that came to the server, the first is 0.
    int number = 0;
    // It came inside TLS.
    bool encrypted = false;
    // Each field's name and value, in the order sent.
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of the first field of that name, in any case; empty when
    // there is none.
    std::string field(std::string_view name) const {
        for (const auto& [n, value] : fields)
            if (n.size() == name.size() && ::strncasecmp(n.c_str(), name.data(), name.size()) == 0)
                return value;
        return {};
    }
};

// What the test's rule makes of a request: the scheduler answers it, or the
// bytes given do, sent as they are.
struct FrontAnswer {
    bool forward = true;
    std::string bytes;

    static FrontAnswer fromScheduler() { return {}; }
    static FrontAnswer scripted(std::string bytes) { return {false, std::move(bytes)}; }
};

namespace FrontDetail {

using Clock = std::chrono::steady_clock;
constexpr ssize_t WOULD_BLOCK = -2;
// A head longer than this is no client's request.
constexpr std::size_t LONGEST_HEAD = 64 * 1024;
// How long the rest of a request may take to come after a scripted answer.
constexpr std::chrono::milliseconds DRAIN{1000};

constexpr std::string_view UPGRADE_REQUIRED = "HTTP/1.1 426 Upgrade Required\r\n"
                                              "Connection: Upgrade\r\n"
                                              "Upgrade: TLS/1.2,TLS/1.1,TLS/1.0\r\n"
                                              "Content-Length: 0\r\n\r\n";
constexpr std::string_view SWITCHING = "HTTP/1.1 101 Switching Protocols\r\n"
                                       "Connection: Upgrade\r\n"
                                       "Upgrade: TLS/1.2\r\n\r\n";
// The upgraded OPTIONS' final answer, as cupsd gives it.
constexpr std::string_view OPTIONS_DONE = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

inline bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

inline bool containsText(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           }) != text.end();
}

// The request line and the fields of `head` (up to its empty line).
inline PrintRequestHead parsed(std::string_view head, bool encrypted) {
    PrintRequestHead parsedHead;
    parsedHead.encrypted = encrypted;
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const std::size_t firstSpace = requestLine.find(' ');
    parsedHead.method = std::string(requestLine.substr(0, firstSpace));
    if (firstSpace != std::string_view::npos) {
        const std::string_view rest = requestLine.substr(firstSpace + 1);
        parsedHead.path = std::string(rest.substr(0, rest.find(' ')));
    }
    while (lineEnd != std::string_view::npos && lineEnd + 2 < head.size()) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line = head.substr(start, lineEnd - start);
        const std::size_t colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos)
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        parsedHead.fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return parsedHead;
}

// `head` as the scheduler gets it: told to close after its answer, and
// without a claim to be a local user ("PeerCred"), which cupsd believes
// only of a peer on its own socket, never of a client on the network.
inline std::string forwardedHead(std::string_view head) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t end = head.find("\r\n"); end != std::string_view::npos && end > start;
         start = end + 2, end = head.find("\r\n", start)) {
        const std::string_view line = head.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (start > 0 && colon != std::string_view::npos) {
            const std::string_view name = line.substr(0, colon);
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            if (sameText(name, "Connection") ||
                (sameText(name, "Authorization") && containsText(value.substr(0, 9), "PeerCred ")))
                continue;
        }
        out.append(line).append("\r\n");
    }
    return out + "Connection: close\r\n\r\n";
}

// Where a request's body ends, found as its bytes come: after the length
// its Content-Length gives, or after the last of its chunks and trailer.
class BodyEnd {
public:
    explicit BodyEnd(const PrintRequestHead& head) {
        m_chunked = containsText(head.field("Transfer-Encoding"), "chunked");
        if (!m_chunked)
            m_left = std::strtoull(head.field("Content-Length").c_str(), nullptr, 10);
        m_done = !m_chunked && m_left == 0;
    }

    // Takes the bytes that came; true once the body is whole.
    bool take(std::string_view bytes) {
        if (!m_chunked) {
            m_left -= std::min<std::size_t>(m_left, bytes.size());
            m_done = m_left == 0;
        }
        for (std::size_t i = 0; m_chunked && !m_done && i < bytes.size(); ++i) {
            if (m_state == State::Data) {
                if (--m_left == 0)
                    m_state = State::Size;
                continue;
            }
            m_line += bytes[i];
            if (m_line.size() > 1024) { // no chunk line of a client is that long
                m_done = true;
            } else if (m_line.ends_with("\r\n")) {
                if (m_state == State::Size) {
                    const std::size_t size = std::strtoull(m_line.c_str(), nullptr, 16);
                    m_state = size == 0 ? State::Trailer : State::Data;
                    m_left = size + 2; // and the line end after the chunk's data
                } else if (m_line == "\r\n") {
                    m_done = true;
                }
                m_line.clear();
            }
        }
        return m_done;
    }

    bool done() const { return m_done; }

private:
    enum class State { Size, Data, Trailer };
    bool m_chunked = false;
    bool m_done = false;
    State m_state = State::Size;
    std::size_t m_left = 0;
    std::string m_line;
};

// One end of a connection, a non-blocking socket, and TLS over it once the
// client has asked for it; every wait ends when the server stops or after
// `WAIT_LIMIT`. TLS runs over memory buffers, so that bytes already read
// before the handshake are not lost and a client gone away is an error of
// the send, not a SIGPIPE of the process.
class Link {
public:
    Link(int fd, int stopFd) : m_fd(fd), m_stopFd(stopFd) {}
    // Says the end of what it sends, drops what came unread (a close with
    // bytes unread sends a reset, which may cost the client the answer it
    // has not read yet), and closes.
    ~Link() {
        if (m_fd < 0)
            return;
        if (m_ssl) {
            ERR_clear_error();
            SSL_shutdown(m_ssl);
            flushTls();
        }
        ::shutdown(m_fd, SHUT_WR);
        char dropped[4096];
        for (int i = 0; i < 64 && ::recv(m_fd, dropped, sizeof dropped, 0) > 0; ++i) {
        }
        if (m_ssl)
            SSL_free(m_ssl);
        ::close(m_fd);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    int fd() const { return m_fd; }
    bool encrypted() const { return m_ssl != nullptr; }

    // Until the socket is ready for `events` (or its peer has gone); false
    // when the server stops or `limit` passes first.
    bool wait(short events, std::chrono::milliseconds limit = WAIT_LIMIT) const {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            pollfd fds[] = {{m_fd, events, 0}, {m_stopFd, POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            const int ready = ::poll(fds, 2, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (ready < 0 && errno == EINTR)
                continue;
            return ready > 0 && !(fds[1].revents & POLLIN);
        }
    }

    // What has come, without waiting, into `into`: the count of bytes, 0 at
    // the end of the stream, -1 on a failure, or WOULD_BLOCK.
    ssize_t receive(char* into, std::size_t size) {
        if (!m_ssl)
            return receivePlain(into, size);
        for (;;) {
            ERR_clear_error();
            std::size_t got = 0;
            const int ok = SSL_read_ex(m_ssl, into, size, &got);
            const int error = ok ? SSL_ERROR_NONE : SSL_get_error(m_ssl, ok);
            if (!flushTls())
                return -1;
            if (ok)
                return static_cast<ssize_t>(got);
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (error != SSL_ERROR_WANT_READ)
                return -1;
            const ssize_t pulled = pull();
            if (pulled <= 0) // the peer left without its close_notify counts as an end too
                return pulled;
        }
    }

    // Bytes into `into` as receive() gives them, waiting for them first.
    ssize_t receiveWaiting(char* into, std::size_t size, std::chrono::milliseconds limit = WAIT_LIMIT) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const ssize_t got = receive(into, size);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (got != WOULD_BLOCK)
                return got;
            if (left.count() <= 0 || !wait(POLLIN, left))
                return -1;
        }
    }

    // All of `bytes`, waiting while the peer does not take them.
    bool send(std::string_view bytes) {
        if (!m_ssl)
            return sendPlain(bytes);
        while (!bytes.empty()) {
            ERR_clear_error();
            std::size_t put = 0;
            const int ok = SSL_write_ex(m_ssl, bytes.data(), bytes.size(), &put);
            if (!flushTls() || !ok)
                return false;
            bytes.remove_prefix(put);
        }
        return true;
    }

    // TLS as the server, beginning with `early`, bytes that have already
    // come on the socket; false when the handshake fails.
    bool startTls(SSL_CTX* context, std::string_view early) {
        BIO* in = BIO_new(BIO_s_mem());
        BIO* out = BIO_new(BIO_s_mem());
        m_ssl = in && out ? SSL_new(context) : nullptr;
        if (!m_ssl) {
            BIO_free(in);
            BIO_free(out);
            return false;
        }
        SSL_set_bio(m_ssl, in, out);
        m_in = in;
        m_out = out;
        SSL_set_accept_state(m_ssl);
        if (!early.empty() && BIO_write(m_in, early.data(), static_cast<int>(early.size())) <= 0)
            return false;
        for (;;) {
            ERR_clear_error();
            const int done = SSL_do_handshake(m_ssl);
            const int error = done == 1 ? SSL_ERROR_NONE : SSL_get_error(m_ssl, done);
            if (!flushTls())
                return false;
            if (done == 1)
                return true;
            if (error != SSL_ERROR_WANT_READ)
                return false;
            ssize_t pulled = pull();
            while (pulled == WOULD_BLOCK && wait(POLLIN))
                pulled = pull();
            if (pulled <= 0)
                return false;
        }
    }

private:
    ssize_t receivePlain(char* into, std::size_t size) {
        for (;;) {
            const ssize_t got = ::recv(m_fd, into, size, 0);
            if (got >= 0)
                return got;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return WOULD_BLOCK;
            if (errno != EINTR)
                return -1;
        }
    }

    bool sendPlain(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t put = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (put > 0)
                bytes.remove_prefix(static_cast<std::size_t>(put));
            else if (put < 0 && errno == EINTR)
                continue;
            else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait(POLLOUT))
                    return false;
            } else
                return false;
        }
        return true;
    }

    // Moves what came on the socket into TLS's input.
    ssize_t pull() {
        char buffer[16384];
        const ssize_t got = receivePlain(buffer, sizeof buffer);
        if (got > 0 && BIO_write(m_in, buffer, static_cast<int>(got)) != got)
            return -1;
        return got;
    }

    // Sends what TLS has written.
    bool flushTls() {
        char buffer[16384];
        while (BIO_ctrl_pending(m_out) > 0) {
            const int got = BIO_read(m_out, buffer, sizeof buffer);
            if (got <= 0 || !sendPlain(std::string_view(buffer, static_cast<std::size_t>(got))))
                return false;
        }
        return true;
    }

    int m_fd;
    int m_stopFd;
    SSL* m_ssl = nullptr;
    BIO* m_in = nullptr; // owned by m_ssl
    BIO* m_out = nullptr;
};

using TlsContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// A server context with a self-signed certificate for 127.0.0.1, made in
// memory: libcups' client takes any certificate from a print server, as on
// its first contact with a printer. Null when OpenSSL could not make it.
inline TlsContext serverContext() {
    TlsContext context(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
    X509* c = certificate.get();
    X509_NAME* name = c ? X509_get_subject_name(c) : nullptr;
    constexpr long DAY = 24 * 60 * 60;
    const bool made =
        context && key && name && X509_set_version(c, 2) && ASN1_INTEGER_set(X509_get_serialNumber(c), 1) &&
        X509_gmtime_adj(X509_getm_notBefore(c), -DAY) && X509_gmtime_adj(X509_getm_notAfter(c), DAY) &&
        X509_set_pubkey(c, key.get()) &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0) &&
        X509_set_issuer_name(c, name) && X509_sign(c, key.get(), EVP_sha256()) > 0 &&
        SSL_CTX_use_certificate(context.get(), c) == 1 &&
        SSL_CTX_use_PrivateKey(context.get(), key.get()) == 1;
    if (!made)
        context.reset();
    return context;
}

// A connection to the scheduler's socket, -1 when none is taken within the
// wait, or when the server stops first.
inline int connectTo(const std::filesystem::path& socketPath, int stopFd) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const auto deadline = Clock::now() + WAIT_LIMIT;
    while (fd >= 0) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return fd;
        // A full backlog (a scheduler that does not take its connections) is waited out.
        pollfd stop{stopFd, POLLIN, 0};
        if ((errno != EAGAIN && errno != EINTR) || Clock::now() > deadline || ::poll(&stop, 1, 10) != 0)
            break;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace FrontDetail

class FrontPrintServer {
public:
    // Whether a plain request is served (TLS when the client asks for it),
    // or answered "426 Upgrade Required".
    enum class Encryption { IfRequested, Required };
    // Decides for each request head; called on the server's threads, one
    // head at a time. No rule sends every request to the scheduler.
    using Rule = std::function<FrontAnswer(const PrintRequestHead&)>;

    // In front of the scheduler listening on `scheduler` (a Unix socket).
    explicit FrontPrintServer(std::filesystem::path scheduler, Rule rule = {},
                              Encryption encryption = Encryption::IfRequested)
        : m_scheduler(std::move(scheduler)), m_rule(std::move(rule)), m_encryption(encryption) {}
    ~FrontPrintServer() { m_service.stop(); }
    FrontPrintServer(const FrontPrintServer&) = delete;
    FrontPrintServer& operator=(const FrontPrintServer&) = delete;

    // Listens at a free port and starts serving; false when it cannot.
    bool listen() {
        m_tls = FrontDetail::serverContext();
        return m_tls && m_service.start([this] { serve(); });
    }

    // "127.0.0.1:port", as CUPS_SERVER names a print server.
    std::string address() const { return m_service.address(); }

    // The request heads that came, in order, also those the server answered
    // itself (426, and the upgrading OPTIONS).
    std::vector<PrintRequestHead> heads() const {
        const std::lock_guard lock(m_mutex);
        return m_heads;
    }
    int requests() const {
        const std::lock_guard lock(m_mutex);
        return static_cast<int>(m_heads.size());
    }
    int requests(std::string_view path) const {
        const std::lock_guard lock(m_mutex);
        return static_cast<int>(
            std::count_if(m_heads.begin(), m_heads.end(), [path](const auto& h) { return h.path == path; }));
    }
    // The TLS sessions that began: after an upgrade, or straight away.
    int tlsSessions() const { return m_tlsSessions.load(); }
    // The connections taken that the server has not closed yet.
    int openConnections() const { return m_open.load(); }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void serve() {
        std::list<Worker> workers;
        for (;;) {
            pollfd fds[] = {{m_service.stopFd(), POLLIN, 0}, {m_service.listenFd(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN)
                break;
            // The connections that ended are let go as new ones come.
            std::erase_if(workers, [](Worker& w) {
                if (!w.done)
                    return false;
                w.thread.join();
                return true;
            });
            if (!(fds[1].revents & POLLIN))
                continue;
            const int fd = ::accept4(m_service.listenFd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                continue;
            ++m_open;
            Worker& worker = workers.emplace_back();
            worker.thread = std::thread([this, fd, &worker] {
                serveConnection(fd);
                --m_open;
                worker.done = true;
            });
        }
        for (Worker& w : workers)
            w.thread.join();
    }

    // One request, after an upgrade to TLS when the client asks for one.
    void serveConnection(int fd) {
        FrontDetail::Link client(fd, m_service.stopFd());
        std::string in;
        // cupsd takes a TLS handshake on its port as it takes HTTP; an HTTP
        // request begins with a method's capital.
        if (!receiveMore(client, in))
            return;
        if (std::strchr("DGHOPT", in.front()) == nullptr || in.front() == '\0') {
            if (!client.startTls(m_tls.get(), in))
                return;
            in.clear();
            ++m_tlsSessions;
        }
        for (;;) {
            const std::size_t headEnd = headEndIn(client, in);
            if (headEnd == std::string::npos)
                return;
            const std::string headText = in.substr(0, headEnd);
            in.erase(0, headEnd);
            const PrintRequestHead head = recorded(FrontDetail::parsed(headText, client.encrypted()));
            if (!client.encrypted() && head.method == "OPTIONS" &&
                FrontDetail::containsText(head.field("Connection"), "upgrade") &&
                FrontDetail::containsText(head.field("Upgrade"), "TLS/")) {
                if (!client.send(FrontDetail::SWITCHING) || !client.startTls(m_tls.get(), in))
                    return;
                in.clear();
                ++m_tlsSessions;
                if (!client.send(FrontDetail::OPTIONS_DONE))
                    return;
                continue;
            }
            if (!client.encrypted() && m_encryption == Encryption::Required) {
                answer(client, head, in, FrontDetail::UPGRADE_REQUIRED);
                return;
            }
            const FrontAnswer decided = decide(head);
            if (decided.forward)
                forward(client, FrontDetail::forwardedHead(headText), in);
            else
                answer(client, head, in, decided.bytes);
            return;
        }
    }

    // Reads on until `in` holds a whole head: the length of the head with
    // its empty line, npos when none comes.
    std::size_t headEndIn(FrontDetail::Link& client, std::string& in) const {
        for (;;) {
            const std::size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos)
                return end + 4;
            if (in.size() > FrontDetail::LONGEST_HEAD || !receiveMore(client, in))
                return std::string::npos;
        }
    }

    static bool receiveMore(FrontDetail::Link& link, std::string& in) {
        char buffer[16384];
        const ssize_t got = link.receiveWaiting(buffer, sizeof buffer);
        if (got > 0)
            in.append(buffer, static_cast<std::size_t>(got));
        return got > 0;
    }

    PrintRequestHead recorded(PrintRequestHead head) {
        const std::lock_guard lock(m_mutex);
        head.number = static_cast<int>(m_heads.size());
        m_heads.push_back(head);
        return head;
    }

    FrontAnswer decide(const PrintRequestHead& head) {
        const std::lock_guard lock(m_ruleMutex);
        return m_rule ? m_rule(head) : FrontAnswer::fromScheduler();
    }

    // Sends `bytes`, then takes the rest of the request (its body, as far as
    // it comes within a short wait), so that closing loses the client none
    // of the answer.
    static void answer(FrontDetail::Link& client, const PrintRequestHead& head, const std::string& in,
                       std::string_view bytes) {
        if (!client.send(bytes))
            return;
        FrontDetail::BodyEnd body(head);
        body.take(in);
        const auto deadline = FrontDetail::Clock::now() + FrontDetail::DRAIN;
        char buffer[16384];
        while (!body.done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - FrontDetail::Clock::now());
            const ssize_t got = left.count() > 0 ? client.receiveWaiting(buffer, sizeof buffer, left) : -1;
            if (got <= 0)
                return;
            body.take(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
    }

    // Sends the head and what followed it to the scheduler, then passes the
    // bytes both ways as they come until the scheduler closes after its
    // answer. With no scheduler there the client's connection is closed
    // unanswered, as when the print server itself has gone.
    void forward(FrontDetail::Link& client, const std::string& head, const std::string& in) const {
        const int fd = FrontDetail::connectTo(m_scheduler, m_service.stopFd());
        if (fd < 0)
            return;
        FrontDetail::Link scheduler(fd, m_service.stopFd());
        if (!scheduler.send(head) || !scheduler.send(in))
            return;
        bool clientSends = true;
        char buffer[16384];
        for (;;) {
            // Everything that has come is passed on before the wait, for
            // TLS may hold decrypted bytes that no poll sees.
            while (clientSends) {
                const ssize_t got = client.receive(buffer, sizeof buffer);
                if (got == FrontDetail::WOULD_BLOCK)
                    break;
                if (got <= 0) {
                    clientSends = false;
                    ::shutdown(scheduler.fd(), SHUT_WR);
                } else if (!scheduler.send(std::string_view(buffer, static_cast<std::size_t>(got)))) {
                    return;
                }
            }
            for (;;) {
                const ssize_t got = scheduler.receive(buffer, sizeof buffer);
                if (got == FrontDetail::WOULD_BLOCK)
                    break;
                if (got <= 0 || !client.send(std::string_view(buffer, static_cast<std::size_t>(got))))
                    return;
            }
            pollfd fds[] = {{scheduler.fd(), POLLIN, 0},
                            {clientSends ? client.fd() : -1, POLLIN, 0},
                            {m_service.stopFd(), POLLIN, 0}};
            const int ready = ::poll(fds, 3, static_cast<int>(WAIT_LIMIT.count()));
            if ((ready < 0 && errno != EINTR) || ready == 0 || (fds[2].revents & POLLIN))
                return;
        }
    }

    std::filesystem::path m_scheduler;
    Rule m_rule;
    Encryption m_encryption;
    FrontDetail::TlsContext m_tls{nullptr, &SSL_CTX_free};
    mutable std::mutex m_mutex;
    std::vector<PrintRequestHead> m_heads;
    std::mutex m_ruleMutex;
    std::atomic<int> m_tlsSessions{0};
    std::atomic<int> m_open{0};
    // Last: gone, and its thread joined, before what the thread uses.
    LoopbackService m_service;
};

} // namespace Norvak::Test
