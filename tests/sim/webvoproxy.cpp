/*
 * Event-driven proxy for one process: each accepted socket gets a Link, and its readyRead signal
 * leads to readFrom(), which gathers bytes until an HTTP head or a SOCKS request is whole. The
 * request is recorded, then either answered on the spot or handed to openUpstream(), after which
 * the Link is a pipe between two sockets. m_answer is looked at anew whenever bytes arrive, so it
 * also steers connections already open. listen() has to succeed before url() names a usable port,
 * and nothing moves unless the event loop runs.
 */
#include "sim/webvoproxy.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

namespace Norvak::Sim {

// One connection of a client, and the connection to the server it was
// passed on to, if any.
struct WebvoProxy::Link {
    QTcpSocket* client = nullptr;   // owned by the server object
    QTcpSocket* upstream = nullptr; // owned by the server object
    QByteArray head;                // what came before the head was whole
    bool decided = false;           // the head was read; bytes now pass or are dropped
    qsizetype bodyLeft = 0;         // of a request answered here, the body still to come
    bool greeted = false;           // SOCKS5: the greeting was answered
    QByteArray waiting;             // for the server, until it is reached
};

WebvoProxy::WebvoProxy() : m_server(std::make_unique<QTcpServer>()) {}

// m_tls only chooses the scheme url() gives. Encryption is left to the server object; the handlers
// below read and write the same way in both cases.
WebvoProxy::WebvoProxy(const QString& certificateFile, const QString& keyFile)
    : m_tls(true), m_server(tlsServer(certificateFile, keyFile)) {}

QByteArray WebvoProxy::failWith(Fault fault, const QByteArray& response, bool holdOpen) {
    switch (fault) {
    case Fault::Socks:
        setAnswer(Answer::Socks5Refuse);
        return url().replace("http://", "socks5://");
    case Fault::BasicSignIn:
        setAnswer(Answer::SignIn);
        return url();
    case Fault::Respond:
        setResponse(response, holdOpen);
        return url();
    case Fault::Absent:
        break;
    }
    // A port that was free a moment ago and is closed again.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return {};
    // The number is read while probe still listens; its destructor closes the port on return. The
    // proxy's own server and m_answer are left as they were.
    return "http://127.0.0.1:" + QByteArray::number(probe.serverPort());
}

// The sockets are children of m_server, which is destroyed after m_links, so they outlive the
// Links their handlers point to.
WebvoProxy::~WebvoProxy() {
    for (const std::unique_ptr<Link>& link : m_links) {
        for (QTcpSocket* socket : {link->client, link->upstream}) {
            if (socket) {
                // QObject::disconnect, which removes the signal handlers and does not close the
                // socket. It has to come before abort(), which can emit disconnected and would run
                // a handler that reaches for the other socket.
                socket->disconnect();
                socket->abort();
            }
        }
    }
    m_server->close();
}

bool WebvoProxy::listen() {
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return false;
    // This signal comes once a connection is in the queue that nextPendingConnection() reads from,
    // whereas newConnection may come before that.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(),
                     [this] { accept(); });
    return true;
}

// Before listen() has succeeded the port reads as 0.
QByteArray WebvoProxy::url() const {
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + QByteArray::number(m_server->serverPort());
}

int WebvoProxy::posts() const {
    return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(), [](const Request& r) {
        return r.requestLine.startsWith("POST ");
    }));
}

void WebvoProxy::accept() {
    // Takes all that is queued, since several connections may be waiting by the time the handler
    // runs.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(m_server.get());
        auto link = std::make_unique<Link>();
        link->client = socket;
        // The handlers keep this raw pointer. It stays good when m_links grows, because the vector
        // moves the unique_ptr and not the Link, and Links are kept until the proxy is destroyed.
        Link* l = link.get();
        m_links.push_back(std::move(link));
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, l] { readFrom(*l); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [l] {
            if (l->upstream)
                l->upstream->disconnectFromHost();
        });
        // Bytes that came before readyRead was connected would not be signalled again, so they are
        // fetched now. With nothing there yet, readFrom() leaves the link as it is.
        readFrom(*l);
    }
}

void WebvoProxy::readFrom(Link& link) {
    if (m_answer == Answer::Socks5Refuse) {
        link.head += link.client->readAll();
        refuseSocks(link);
        return;
    }
    // Once the SOCKS handshake is decided, this test fails and the bytes take the same pipe below
    // as HTTP ones.
    if (m_answer == Answer::Socks && !link.decided) {
        link.head += link.client->readAll();
        readSocks(link);
        return;
    }
    QByteArray bytes = link.client->readAll();
    // With a server behind it the link passes bytes on unread; without one they were taken by
    // readAll() above and are dropped here. Only a link answered by Respond goes on to the body
    // count below.
    if (link.decided && (link.upstream || m_answer != Answer::Respond)) {
        // Until the server is reached, what comes waits behind the head.
        if (link.upstream && link.upstream->state() == QAbstractSocket::ConnectedState)
            link.upstream->write(bytes);
        else if (link.upstream)
            link.waiting += bytes;
        return;
    }
    if (link.decided) {
        // Answered here on a connection held open: the request's body goes,
        // and what follows it is the next request.
        const qsizetype skipped = std::min(link.bodyLeft, bytes.size());
        link.bodyLeft -= skipped;
        bytes.remove(0, skipped);
        if (link.bodyLeft > 0 || bytes.isEmpty())
            return;
        link.decided = false;
    }
    link.head += bytes;
    const qsizetype end = link.head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    link.decided = true;
    const qsizetype lineEnd = link.head.indexOf("\r\n");
    const Request request = Request::fromHead(link.head.left(end));
    m_requests.push_back(request);
    const QByteArray rest = link.head.mid(end + 4);
    // Starts at the line break that ends the request line and runs through the blank line, so a
    // new request line can be put straight in front of it. Without any headers it is just the two
    // line breaks.
    const QByteArray headers = link.head.mid(lineEnd, end + 4 - lineEnd);
    link.head.clear();

    if (m_answer == Answer::SignIn) {
        answerAndClose(link, "HTTP/1.1 407 Proxy Authentication Required\r\n"
                             "Proxy-Authenticate: Basic realm=\"company proxy\"\r\n"
                             "Content-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    if (m_answer == Answer::Respond) {
        // Only the part of the body that did not come with the head is still to be skipped: length
        // 100 with 30 bytes in rest leaves 70. The lower bound of 0 covers a rest longer than the
        // stated length.
        link.bodyLeft = std::max<qsizetype>(0, request.header("Content-Length").toLongLong() - rest.size());
        if (m_holdOpen)
            link.client->write(m_response);
        else
            answerAndClose(link, m_response);
        return;
    }
    const QList<QByteArray> parts = request.requestLine.split(' ');
    if (parts.size() != 3) {
        answerAndClose(link, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    QByteArray authority;
    QByteArray firstBytes;
    if (parts[0] == "CONNECT") {
        // Lower case because route() stores its keys that way and the lookup is exact.
        authority = parts[1].toLower();
        firstBytes = rest;
    } else {
        // Absolute form: the server is asked in origin form.
        const QUrl target = QUrl::fromEncoded(parts[1]);
        if (target.scheme() != QLatin1String("http")) {
            answerAndClose(link,
                           "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        authority = target.host().toLatin1().toLower() + ":" + QByteArray::number(target.port(80));
        QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
        if (target.hasQuery())
            path += "?" + target.query(QUrl::FullyEncoded).toLatin1();
        firstBytes =
            parts[0] + " " + (path.isEmpty() ? QByteArray("/") : path) + " " + parts[2] + headers + rest;
    }
    const auto route = m_routes.constFind(authority);
    if (route == m_routes.constEnd()) {
        answerAndClose(link, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const bool tunnel = parts[0] == "CONNECT";
    // A tunnel's client must hear the 200 before it starts speaking; for a plain request the
    // server's own response is the only answer, so nothing is granted.
    openUpstream(link, *route, tunnel ? "HTTP/1.1 200 Connection established\r\n\r\n" : "", firstBytes);
}

// granted: what the client is told once the server is reached, before
// anything of the server's.
void WebvoProxy::openUpstream(Link& link, quint16 port, QByteArray granted, QByteArray firstBytes) {
    auto* upstream = new QTcpSocket(m_server.get());
    link.upstream = upstream;
    Link* l = &link;
    // Set before connecting, so that what readFrom() appends in the meantime follows these first
    // bytes in order.
    link.waiting = std::move(firstBytes);
    // The grant is written before the server can be read from, so it is the first thing the client
    // gets. From here on readFrom() writes directly and waiting stays empty.
    QObject::connect(upstream, &QTcpSocket::connected, upstream, [l, granted] {
        if (!granted.isEmpty())
            l->client->write(granted);
        l->upstream->write(l->waiting);
        l->waiting.clear();
    });
    QObject::connect(upstream, &QTcpSocket::readyRead, upstream,
                     [l] { l->client->write(l->upstream->readAll()); });
    QObject::connect(upstream, &QTcpSocket::disconnected, upstream, [l] { l->client->disconnectFromHost(); });
    // A refused connection was never established, so disconnected does not follow and the client
    // has to be closed here. It is closed without having been sent the grant.
    QObject::connect(upstream, &QTcpSocket::errorOccurred, upstream, [l](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::ConnectionRefusedError)
            l->client->disconnectFromHost();
    });
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

// disconnectFromHost() lets the written bytes go out before closing, where abort() would discard
// them. An empty answer simply closes.
void WebvoProxy::answerAndClose(Link& link, const QByteArray& answer) {
    link.client->write(answer);
    link.client->disconnectFromHost();
}

void WebvoProxy::refuseSocks(Link& link) {
    // The greeting: version 5, the number of sign-in methods, the methods.
    const QByteArray& in = link.head;
    // The greeting stays in head and is parsed again on each arrival, which is why greeted guards
    // the reply. The cast keeps a count above 127 from turning negative.
    if (link.decided || in.size() < 2 || in.size() < 2 + static_cast<unsigned char>(in[1]))
        return;
    const qsizetype greeting = 2 + static_cast<unsigned char>(in[1]);
    if (!link.greeted) {
        link.greeted = true;
        link.client->write(QByteArray("\x05\x00", 2));
    }
    // The request for a host by name: 5, CONNECT, 0, 3, the name's length,
    // the name, the port.
    const QByteArray request = in.mid(greeting);
    // Five bytes before the name and two after it: "webvo.test" has 10 letters, so 17 bytes are
    // needed and the port is in bytes 15 and 16.
    if (request.size() < 5 || request.size() < 7 + static_cast<unsigned char>(request[4]))
        return;
    const qsizetype nameLength = static_cast<unsigned char>(request[4]);
    const int port = (static_cast<unsigned char>(request[5 + nameLength]) << 8) |
                     static_cast<unsigned char>(request[6 + nameLength]);
    link.decided = true;
    Request recorded;
    recorded.requestLine = "SOCKS5 CONNECT " + request.mid(5, nameLength) + ":" + QByteArray::number(port);
    m_requests.push_back(recorded);
    // Refused: "connection refused", and an empty bound address.
    answerAndClose(link, QByteArray("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
}

namespace {

// Goes through unsigned char so that bytes from 0x80 up do not become negative when shifted or
// compared. The caller has checked that the index is in range.
unsigned byteAt(const QByteArray& bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes[at]);
}

// High byte first: 0x01 0xBB gives 256 + 187, "443".
QByteArray portOf(const QByteArray& bytes, qsizetype at) {
    return QByteArray::number((byteAt(bytes, at) << 8) | byteAt(bytes, at + 1));
}

} // namespace

void WebvoProxy::readSocks(Link& link) {
    if (link.head.isEmpty())
        return;
    // Also holds for the second SOCKS5 message: readSocks5() removes the greeting from head, and
    // the request that follows begins with 5 again.
    if (link.head[0] == 4)
        readSocks4(link);
    else if (link.head[0] == 5)
        readSocks5(link);
    else
        answerAndClose(link, {});
}

// Version 4, the command, the port, the IPv4 address, the user and a NUL;
// an address 0.0.0.x (x not 0) is followed by the name and a NUL (SOCKS4a).
void WebvoProxy::readSocks4(Link& link) {
    const QByteArray& in = link.head;
    // The user starts at byte 8, after the fixed part. Until its NUL is there nothing is consumed,
    // and the next arrival parses the head from the start.
    const qsizetype userEnd = in.size() > 8 ? in.indexOf('\0', 8) : -1;
    if (userEnd < 0)
        return;
    const bool named = byteAt(in, 4) == 0 && byteAt(in, 5) == 0 && byteAt(in, 6) == 0 && byteAt(in, 7) != 0;
    QByteArray host;
    qsizetype end = userEnd + 1;
    if (named) {
        // With user "me" the NUL is at byte 10 and the name starts at 11; "webvo.test" then has
        // its NUL at 21, and from 22 on the bytes belong to the server.
        const qsizetype nameEnd = in.indexOf('\0', end);
        if (nameEnd < 0)
            return;
        host = in.mid(end, nameEnd - end);
        end = nameEnd + 1;
    } else {
        host = QByteArray::number(byteAt(in, 4)) + "." + QByteArray::number(byteAt(in, 5)) + "." +
               QByteArray::number(byteAt(in, 6)) + "." + QByteArray::number(byteAt(in, 7));
    }
    const QByteArray authority = host + ":" + portOf(in, 2);
    Request request;
    request.requestLine = (named ? "SOCKS4A CONNECT " : "SOCKS4 CONNECT ") + authority;
    request.headers.append({"User", in.mid(8, userEnd - 8)});
    // The length is given because the reply holds NULs, at the first of which a plain string would
    // end.
    const QByteArray refused("\x00\x5b\x00\x00\x00\x00\x00\x00", 8);
    tunnelSocks(link, request, byteAt(in, 1) == 1, authority,
                QByteArray("\x00\x5a\x00\x00\x00\x00\x00\x00", 8), refused, in.mid(end));
}

// The greeting (version 5, the number of sign-in methods, the methods),
// answered with "no sign-in"; then the request: 5, the command, 0, the kind
// of address (1 IPv4, 3 a name after its length, 4 IPv6), it, the port.
void WebvoProxy::readSocks5(Link& link) {
    QByteArray& in = link.head;
    if (!link.greeted) {
        if (in.size() < 2 || in.size() < 2 + static_cast<qsizetype>(byteAt(in, 1)))
            return;
        const QByteArray methods = in.mid(2, byteAt(in, 1));
        // Unlike the SOCKS4 path, this consumes the greeting, so the offsets below count from the
        // start of the request.
        in.remove(0, 2 + methods.size());
        link.greeted = true;
        if (!methods.contains('\0')) {
            answerAndClose(link, QByteArray("\x05\xff", 2));
            return;
        }
        link.client->write(QByteArray("\x05\x00", 2));
    }
    // Byte 4 is needed to size a name, so no kind is judged before it is there.
    if (in.size() < 5)
        return;
    const unsigned kind = byteAt(in, 3);
    // For a name the length byte is counted in: "webvo.test" gives 11, a request of 4 + 11 + 2 =
    // 17 bytes and the port at byte 15. An IPv4 request has 10 bytes, an IPv6 one 22. For another
    // kind the request's end cannot be told, so it is refused unrecorded.
    const qsizetype length = kind == 1 ? 4 : kind == 3 ? 1 + byteAt(in, 4) : kind == 4 ? 16 : 0;
    const QByteArray refused("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    if (length == 0) {
        answerAndClose(link, refused);
        return;
    }
    if (in.size() < 4 + length + 2)
        return;
    QByteArray host;
    if (kind == 3) {
        host = in.mid(5, length - 1);
    } else {
        const QByteArray raw = in.mid(4, length);
        if (kind == 1) {
            const quint32 v4 =
                (byteAt(raw, 0) << 24) | (byteAt(raw, 1) << 16) | (byteAt(raw, 2) << 8) | byteAt(raw, 3);
            host = QHostAddress(v4).toString().toLatin1();
        } else {
            host = "[" +
                   QHostAddress(reinterpret_cast<const quint8*>(raw.constData())).toString().toLatin1() + "]";
        }
    }
    const QByteArray authority = host + ":" + portOf(in, 4 + length);
    Request request;
    request.requestLine = "SOCKS5 CONNECT " + authority;
    tunnelSocks(link, request, byteAt(in, 1) == 1, authority,
                QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10), refused, in.mid(4 + length + 2));
}

void WebvoProxy::tunnelSocks(Link& link, Request request, bool connect, const QByteArray& authority,
                             const QByteArray& granted, const QByteArray& refused, const QByteArray& rest) {
    // Both SOCKS versions end here. The arguments cut from head are copies, so clearing it does
    // not harm them.
    link.decided = true;
    link.head.clear();
    // Recorded ahead of the route check, so refused requests show up in requests() too, with the
    // name in the case the client sent.
    m_requests.push_back(std::move(request));
    const auto route = m_routes.constFind(authority.toLower());
    // Only CONNECT is taken, to a place it was given a route for.
    if (!connect || route == m_routes.constEnd()) {
        answerAndClose(link, refused);
        return;
    }
    openUpstream(link, *route, granted, rest);
}

} // namespace Norvak::Sim
