#pragma once
// A stand-in for the maker's web service on 127.0.0.1: it records each
// request it gets (request line, headers, body) and answers with a scripted
// reply, over plain TCP or TLS with a fixture certificate.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace Norvak::Sim {

// A server that speaks TLS with this certificate and key (an EC key in PEM)
// to every client it takes, asking none for a certificate.
std::unique_ptr<QTcpServer> tlsServer(const QString& certificateFile, const QString& keyFile);

class WebvoServer {
public:
    struct Request {
        QByteArray requestLine; // without the line end
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The value of the first header of that name (case ignored); empty when missing.
        QByteArray header(const QByteArray& name) const;
        // The request line and the fields of a head, without its blank line;
        // no body.
        static Request fromHead(const QByteArray& head);
    };

    enum class Answer {
        // The scripted status and body, then the connection closes.
        Reply,
        // Reads everything and never answers.
        Silent,
        // Closes the connection as soon as the request has come.
        Close,
        // The raw bytes of setRawReply, head and body as they stand, then
        // the connection closes: for answers no honest server gives.
        Raw,
    };

    // Plain HTTP.
    WebvoServer();
    // HTTPS with this certificate chain and key (PEM files).
    WebvoServer(const QString& certificateFile, const QString& keyFile);
    ~WebvoServer();
    WebvoServer(const WebvoServer&) = delete;
    WebvoServer& operator=(const WebvoServer&) = delete;

    // Listens on 127.0.0.1 at a free port; false when it cannot.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://...".
    QString baseUrl() const;

    void setAnswer(Answer answer);
    void setReply(int status, QByteArray body);
    // Answers with these bytes from now on.
    void setRawReply(QByteArray response);
    // Answers each request with the next of these, the last one over and over.
    void setRawReplies(std::vector<QByteArray> responses);
    // Keeps the connection open after a raw reply instead of closing it.
    void setHoldOpen(bool hold) { m_holdOpen = hold; }

    // Requests that have come in full, oldest first.
    const std::vector<Request>& requests() const { return m_requests; }
    // Connections accepted (also those that never sent a whole request).
    int connections() const { return m_connections; }
    // POST requests whose head has come, whole or not: a request sent again
    // counts each time.
    int posts() const { return m_posts; }
    // Lets go of the requests recorded so far.
    void clearRequests() { m_requests.clear(); }

private:
    struct Connection;
    void accept();
    void readFrom(Connection& connection);
    void answer(Connection& connection);

    bool m_tls = false;
    std::unique_ptr<QTcpServer> m_server;
    std::vector<std::unique_ptr<Connection>> m_open;
    std::vector<Request> m_requests;
    Answer m_answer = Answer::Reply;
    int m_status = 200;
    QByteArray m_body;
    std::vector<QByteArray> m_raw;
    bool m_holdOpen = false;
    int m_connections = 0;
    int m_posts = 0;
};

// A web server on 127.0.0.1 with a thread of its own, as a server far away
// is: it reads one request and answers it with a chunked body that goes on
// and on, as fast as the peer takes it (Flood) or one byte at a time
// (Trickle), or with a head whose header lines never end (EndlessHead) or
// whose status line never does (EndlessStatusLine). The body ends properly
// after `limit` bytes; an endless head stops after `limit` bytes and the
// connection closes. Sending stops early when the peer goes.
class EndlessReplyServer {
public:
    enum class Pace { Flood, Trickle, EndlessHead, EndlessStatusLine };

    EndlessReplyServer(Pace pace, std::uint64_t limit, std::chrono::milliseconds trickleGap);
    // Stops sending and waits for the thread.
    ~EndlessReplyServer();
    EndlessReplyServer(const EndlessReplyServer&) = delete;
    EndlessReplyServer& operator=(const EndlessReplyServer&) = delete;

    // Listens on a free port and starts the thread; false when it cannot.
    bool listen();
    QString baseUrl() const;

    // Body bytes (or header-line bytes of an endless head) handed to the
    // connection so far.
    std::uint64_t bodyBytesSent() const { return m_sent.load(); }
    // True once the body has ended or the peer has gone (the connection is
    // then closed on this side too).
    bool finished() const { return m_finished.load(); }

private:
    void serve();
    bool sendAll(int fd, const char* data, std::size_t size);

    Pace m_pace;
    std::uint64_t m_limit;
    std::chrono::milliseconds m_gap;
    int m_listenFd = -1;
    int m_stopFd = -1; // an eventfd that wakes every wait of the thread
    quint16 m_port = 0;
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

} // namespace Norvak::Sim
