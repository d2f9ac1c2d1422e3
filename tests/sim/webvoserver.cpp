/*
 * Two loopback HTTP servers for tests, built in different ways. WebvoServer lives on the Qt event
 * loop: accept() takes queued connections, readFrom() gathers bytes until head and announced body
 * are in and records the request, and answer() then sends what the test scripted.
 * EndlessReplyServer uses plain sockets and a thread that serves a single connection, with an
 * eventfd that ends its waits. In both, listen() has to succeed before baseUrl() names a port that
 * can be reached.
 */
#include "sim/webvoserver.h"

#include "sim/loopbacklisten.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norvak::Sim {

// The parse state of one connection. It lives on the heap behind a unique_ptr because the
// readyRead handler holds its address, which must stay the same when m_open grows or is compacted.
struct WebvoServer::Connection {
    QTcpSocket* socket = nullptr; // owned by the server object
    QByteArray buffer;
    // -1 until the blank line has come, then the offset of the first body byte.
    qsizetype headerEnd = -1;
    // Stays 0 when the head announces no length, so such a request is complete with its head.
    qsizetype contentLength = 0;
    // Set once the request is recorded. Bytes that come later are taken off the socket but not
    // parsed, so a connection yields at most one request.
    bool done = false;
};

QByteArray WebvoServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Splitting at '\n' leaves a '\r' at the end of each line, which trimmed() removes.
WebvoServer::Request WebvoServer::Request::fromHead(const QByteArray& head) {
    Request request;
    const QList<QByteArray> lines = head.split('\n');
    request.requestLine = lines.value(0).trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return request;
}

WebvoServer::WebvoServer() : m_server(std::make_unique<QTcpServer>()) {}

std::unique_ptr<QTcpServer> tlsServer(const QString& certificateFile, const QString& keyFile) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(QSslCertificate::fromPath(certificateFile));
    QFile key(keyFile);
    if (key.open(QIODevice::ReadOnly))
        configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    return server;
}

WebvoServer::WebvoServer(const QString& certificateFile, const QString& keyFile)
    : m_tls(true), m_server(tlsServer(certificateFile, keyFile)) {}

// The sockets are children of the server object and go with m_server. m_open is declared after it,
// so the Connection records are destroyed first.
WebvoServer::~WebvoServer() {
    m_server->close();
}

bool WebvoServer::listen() {
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return false;
    // This signal comes once a connection is in the pending queue, which is what accept() empties;
    // newConnection makes no such promise.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(),
                     [this] { accept(); });
    return true;
}

quint16 WebvoServer::port() const {
    return m_server->serverPort();
}

// The port is 0 until listen() has succeeded.
QString WebvoServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(port());
}

void WebvoServer::setAnswer(Answer answer) {
    m_answer = answer;
}

// Sets only the content. After setRawReplies() has switched to Raw, setAnswer(Answer::Reply) is
// needed before this reply is sent again.
void WebvoServer::setReply(int status, QByteArray body) {
    m_status = status;
    m_body = std::move(body);
}

void WebvoServer::setRawReply(QByteArray response) {
    setRawReplies({std::move(response)});
}

void WebvoServer::setRawReplies(std::vector<QByteArray> responses) {
    m_answer = Answer::Raw;
    m_raw = std::move(responses);
}

void WebvoServer::accept() {
    // Connections that have ended go before new ones come.
    std::erase_if(m_open, [](const std::unique_ptr<Connection>& c) {
        if (c->socket->state() != QAbstractSocket::UnconnectedState)
            return false;
        // Cuts the readyRead handler off before erase_if destroys the record it points to. The
        // socket itself is deleted later by the event loop.
        c->socket->disconnect();
        c->socket->deleteLater();
        return true;
    });
    // Several connections may be queued by the time this runs, so it goes on until the queue gives
    // null.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(m_server.get());
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* c = connection.get();
        m_open.push_back(std::move(connection));
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, c] { readFrom(*c); });
        // Bytes may have arrived before the handler was connected, and no further signal need come
        // for them.
        readFrom(*c);
    }
}

// Runs for each arrival, however the request is cut up: it returns early until enough is in the
// buffer, and the next arrival goes on from the saved state.
void WebvoServer::readFrom(Connection& c) {
    c.buffer += c.socket->readAll();
    if (c.done)
        return;
    if (c.headerEnd < 0) {
        const qsizetype end = c.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Steps over the four bytes of the blank line: "GET / HTTP/1.1\r\n\r\n" has end 14 and
        // headerEnd 18.
        c.headerEnd = end + 4;
        if (c.buffer.startsWith("POST "))
            ++m_posts;
        // Looks at the head alone, so body text that resembles a field cannot set the length. A
        // value that is no number counts as 0.
        const QList<QByteArray> lines = c.buffer.left(end).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
                c.contentLength = line.mid(colon + 1).trimmed().toLongLong();
        }
    }
    if (c.buffer.size() - c.headerEnd < c.contentLength)
        return;
    c.done = true;
    Request request = Request::fromHead(c.buffer.left(c.headerEnd - 4));
    request.body = c.buffer.mid(c.headerEnd, c.contentLength);
    // Recorded before answering, so requests() also shows those that Silent and Close leave
    // without a reply.
    m_requests.push_back(std::move(request));
    c.buffer.clear();
    answer(c);
}

void WebvoServer::answer(Connection& c) {
    switch (m_answer) {
    case Answer::Silent:
        return;
    case Answer::Close:
        // abort() drops the connection at once, while disconnectFromHost() below first lets
        // written bytes go out.
        c.socket->abort();
        return;
    case Answer::Raw:
        c.socket->write(m_raw.empty() ? QByteArray() : m_raw.front());
        // The last reply is never removed: with A and B, the first request gets A and all later
        // ones B.
        if (m_raw.size() > 1)
            m_raw.erase(m_raw.begin());
        if (!m_holdOpen)
            c.socket->disconnectFromHost();
        return;
    case Answer::Reply:
        break;
    }
    // The reason phrase is "OK" for 200 and "Error" for any other status, as in "HTTP/1.1 404
    // Error".
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(m_status) + (m_status == 200 ? " OK" : " Error") +
        "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(m_body.size()) +
        "\r\nConnection: close\r\n\r\n";
    // One write, so the reply does not wait on the acknowledgement of its head.
    c.socket->write(head + m_body);
    c.socket->disconnectFromHost();
}

EndlessReplyServer::EndlessReplyServer(Pace pace, std::uint64_t limit, std::chrono::milliseconds trickleGap)
    : m_pace(pace), m_limit(limit), m_gap(trickleGap) {}

// The order matters: wake the thread, join it, then close the descriptors it polls. Nobody reads
// the eventfd, so it stays readable and later waits end at once too.
EndlessReplyServer::~EndlessReplyServer() {
    if (m_stopFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

bool EndlessReplyServer::listen() {
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    m_listenFd = listenOnLoopback(1, m_port);
    // A descriptor that did open is left to the destructor. The thread starts only when both are
    // there.
    if (m_stopFd < 0 || m_listenFd < 0)
        return false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

QString EndlessReplyServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

namespace {

// Waits until fd is ready for `events`; false when the server stops first.
bool waitFor(int fd, short events, int stopFd) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // A stop wins when both are ready. An error or hang-up on fd counts as ready, and the recv
        // or send that follows reports it.
        return n > 0 && !(fds[1].revents & POLLIN);
    }
}

// Lets the time pass; false when the server stops meanwhile.
bool pause(std::chrono::milliseconds span, int stopFd) {
    pollfd fd{stopFd, POLLIN, 0};
    return ::poll(&fd, 1, static_cast<int>(span.count())) == 0;
}

} // namespace

bool EndlessReplyServer::sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        if (!waitFor(fd, POLLOUT, m_stopFd))
            return false;
        // MSG_DONTWAIT leaves all waiting to waitFor(), where a stop is noticed. MSG_NOSIGNAL
        // turns a vanished peer into an error instead of a SIGPIPE.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// When the wait or the accept fails, fd stays negative and the steps below fall through to
// m_finished.
void EndlessReplyServer::serve() {
    int fd = -1;
    if (waitFor(m_listenFd, POLLIN, m_stopFd))
        fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    // The request: its head, then as many body bytes as it announces.
    std::string request;
    std::size_t headEnd = std::string::npos;
    std::size_t contentLength = 0;
    while (fd >= 0 && (headEnd == std::string::npos || request.size() < headEnd + contentLength)) {
        char buffer[4096];
        if (!waitFor(fd, POLLIN, m_stopFd))
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
            headEnd += 4;
            // 15 is the length of "Content-Length:". strtoull skips the blank and stops at the
            // line end. A match beyond headEnd lies in the body and is ignored.
            const std::size_t at = request.find("Content-Length:");
            if (at != std::string::npos && at < headEnd)
                contentLength = std::strtoull(request.c_str() + at + 15, nullptr, 10);
        }
    }
    bool ok = fd >= 0 && headEnd != std::string::npos;
    if (m_pace == Pace::EndlessHead || m_pace == Pace::EndlessStatusLine) {
        const bool lines = m_pace == Pace::EndlessHead;
        // 17 bytes are the whole status line; 15 leave out its "\r\n", so the padding goes on
        // within that line.
        ok = ok && sendAll(fd, "HTTP/1.1 200 OK\r\n", lines ? 17 : 15);
        const std::string line =
            lines ? "X-Padding: " + std::string(1000, 'h') + "\r\n" : std::string(1000, 'h');
        // The limit is tested between whole lines, so the total can pass it: at 1013 bytes a
        // header line, a limit of 2000 sends 2026.
        while (ok && m_sent.load() < m_limit) {
            ok = sendAll(fd, line.data(), line.size());
            if (ok)
                m_sent += line.size();
        }
        if (fd >= 0)
            ::close(fd);
        m_finished = true;
        return;
    }
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n";
    ok = ok && sendAll(fd, head.data(), head.size());
    const std::string piece = m_pace == Pace::Flood ? std::string(64 * 1024, 'r') : std::string("r");
    char size[32];
    while (ok && m_sent.load() < m_limit) {
        // Trims the last chunk so that m_sent ends on the limit: 100000 bytes go as 65536 and
        // 34464.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), m_limit - m_sent));
        // A chunk starts with its size in hexadecimal, so 65536 bytes are announced as "10000".
        // This framing is not counted in m_sent.
        const int length = std::snprintf(size, sizeof size, "%zx\r\n", n);
        ok = sendAll(fd, size, static_cast<std::size_t>(length)) && sendAll(fd, piece.data(), n) &&
             sendAll(fd, "\r\n", 2);
        if (ok)
            m_sent += n;
        // The pace of a slow server; a stop ends the wait at once.
        if (ok && m_pace == Pace::Trickle)
            ok = pause(m_gap, m_stopFd);
    }
    // The empty chunk marks a proper end. After a failed send or a stop the body is left cut off.
    if (ok)
        sendAll(fd, "0\r\n\r\n", 5);
    if (fd >= 0)
        ::close(fd);
    m_finished = true;
}

} // namespace Norvak::Sim
