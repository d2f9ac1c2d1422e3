#pragma once
// A stand-in for the maker's web service on 127.0.0.1: it records each
// request it gets (request line, headers, body) and answers with a scripted
// reply, over plain TCP or TLS with a fixture certificate.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace Norvak::Sim {

class WebvoServer {
public:
    struct Request {
        QByteArray requestLine; // without the line end
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The value of the first header of that name (case ignored); empty when missing.
        QByteArray header(const QByteArray& name) const;
    };

    enum class Answer {
        // The scripted status and body, then the connection closes.
        Reply,
        // Reads everything and never answers.
        Silent,
        // Closes the connection as soon as the request has come.
        Close,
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

    // Requests that have come in full, oldest first.
    const std::vector<Request>& requests() const { return m_requests; }
    // Connections accepted (also those that never sent a whole request).
    int connections() const { return m_connections; }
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
    int m_connections = 0;
};

} // namespace Norvak::Sim
