#include "sim/webvoserver.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace Norvak::Sim {

struct WebvoServer::Connection {
    QTcpSocket* socket = nullptr; // owned by the server object
    QByteArray buffer;
    qsizetype headerEnd = -1;
    qsizetype contentLength = 0;
    bool done = false;
};

QByteArray WebvoServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

WebvoServer::WebvoServer() : m_server(std::make_unique<QTcpServer>()) {}

WebvoServer::WebvoServer(const QString& certificateFile, const QString& keyFile) : m_tls(true) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(QSslCertificate::fromPath(certificateFile));
    QFile key(keyFile);
    if (key.open(QIODevice::ReadOnly))
        configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    m_server = std::move(server);
}

WebvoServer::~WebvoServer() {
    m_server->close();
}

bool WebvoServer::listen() {
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        return false;
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(),
                     [this] { accept(); });
    return true;
}

quint16 WebvoServer::port() const {
    return m_server->serverPort();
}

QString WebvoServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(port());
}

void WebvoServer::setAnswer(Answer answer) {
    m_answer = answer;
}

void WebvoServer::setReply(int status, QByteArray body) {
    m_status = status;
    m_body = std::move(body);
}

void WebvoServer::accept() {
    // Connections that have ended go before new ones come.
    std::erase_if(m_open, [](const std::unique_ptr<Connection>& c) {
        if (c->socket->state() != QAbstractSocket::UnconnectedState)
            return false;
        c->socket->disconnect();
        c->socket->deleteLater();
        return true;
    });
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(m_server.get());
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* c = connection.get();
        m_open.push_back(std::move(connection));
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, c] { readFrom(*c); });
        readFrom(*c);
    }
}

void WebvoServer::readFrom(Connection& c) {
    c.buffer += c.socket->readAll();
    if (c.done)
        return;
    if (c.headerEnd < 0) {
        const qsizetype end = c.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        c.headerEnd = end + 4;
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
    Request request;
    const QList<QByteArray> lines = c.buffer.left(c.headerEnd - 4).split('\n');
    request.requestLine = lines.value(0).trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    request.body = c.buffer.mid(c.headerEnd, c.contentLength);
    m_requests.push_back(std::move(request));
    c.buffer.clear();
    answer(c);
}

void WebvoServer::answer(Connection& c) {
    switch (m_answer) {
    case Answer::Silent:
        return;
    case Answer::Close:
        c.socket->abort();
        return;
    case Answer::Reply:
        break;
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(m_status) + (m_status == 200 ? " OK" : " Error") +
        "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(m_body.size()) +
        "\r\nConnection: close\r\n\r\n";
    c.socket->write(head);
    c.socket->write(m_body);
    c.socket->disconnectFromHost();
}

} // namespace Norvak::Sim
