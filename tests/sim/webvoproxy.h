#pragma once
// An HTTP proxy on 127.0.0.1 for the upload's tests, over plain TCP or
// behind TLS: it records every request it is asked (request line and
// headers), passes absolute-form requests on to a local server and tunnels
// CONNECT to one, for the names it was given and no others: nothing ever
// leaves the loopback. Or it asks for a sign-in, as a company's proxy does,
// answers with scripted bytes, stands for a SOCKS5 proxy that refuses every
// connection, or is a SOCKS4, SOCKS4a and SOCKS5 proxy that tunnels to the
// names and addresses it was given (RFC 1928, and SOCKS4 as its authors
// describe it).
#include "sim/webvoserver.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace Norvak::Sim {

class WebvoProxy {
public:
    // The request line and headers it was asked, as the server records
    // them; the body is not kept.
    using Request = WebvoServer::Request;

    enum class Answer {
        // Passes each request on to the server routed for its host and port,
        // and answers 502 for any other.
        Forward,
        // Answers every request with 407 and a Proxy-Authenticate challenge.
        SignIn,
        // Answers every request with the bytes of setResponse, then closes
        // the connection or holds it open.
        Respond,
        // Speaks SOCKS5 instead of HTTP: takes a client without a sign-in,
        // records its request as "SOCKS5 CONNECT host:port" and refuses it.
        Socks5Refuse,
        // Speaks SOCKS instead of HTTP: records each request as "SOCKS4
        // CONNECT address:port", "SOCKS4A CONNECT name:port" or "SOCKS5
        // CONNECT host:port", with the user of a SOCKS4 request in the
        // header "User", and tunnels it where it is routed; refuses any other.
        Socks,
    };

    // Plain TCP.
    WebvoProxy();
    // Behind TLS with this certificate chain and key (PEM files): an HTTPS proxy.
    WebvoProxy(const QString& certificateFile, const QString& keyFile);
    ~WebvoProxy();
    WebvoProxy(const WebvoProxy&) = delete;
    WebvoProxy& operator=(const WebvoProxy&) = delete;

    // Listens on 127.0.0.1 at a free port; false when it cannot.
    bool listen();
    // "http://127.0.0.1:<port>" (https for one behind TLS), as the proxy
    // variables name a proxy.
    QByteArray url() const;

    void setAnswer(Answer answer) { m_answer = answer; }
    // Answers every request with these bytes from now on; an NTLM or
    // Negotiate proxy holds the connection open for the next round.
    void setResponse(QByteArray response, bool holdOpen) {
        m_answer = Answer::Respond;
        m_response = std::move(response);
        m_holdOpen = holdOpen;
    }
    // Requests for this host and port ("webvo.test:443", "127.0.0.1:8080")
    // go to 127.0.0.1 at localPort.
    void route(const QByteArray& authority, quint16 localPort) { m_routes[authority.toLower()] = localPort; }

    // The ways an upload's tests let a proxy fail it.
    enum class Fault {
        Respond,     // with the given bytes, then closing or holding open
        BasicSignIn, // asking for a Basic sign-in
        Socks,       // as a SOCKS5 proxy that refuses
        Absent,      // nobody listens where the proxy is named
    };
    // A 407 that asks for a sign-in by these Proxy-Authenticate lines.
    static QByteArray signInAnswer(const char* authenticateLines) {
        return QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\n") + authenticateLines +
               "Content-Length: 0\r\n\r\n";
    }
    // Sets the proxy up to fail that way and returns the address the proxy
    // variables are to name.
    QByteArray failWith(Fault fault, const QByteArray& response = {}, bool holdOpen = false);

    // Request heads that have come, oldest first: a CONNECT and what is
    // tunnelled through it count once, as the CONNECT.
    const std::vector<Request>& requests() const { return m_requests; }
    int connections() const { return m_connections; }
    // Requests whose method is POST, of those above.
    int posts() const;

private:
    struct Link;
    void accept();
    void readFrom(Link& link);
    void openUpstream(Link& link, quint16 port, QByteArray granted, QByteArray firstBytes);
    void answerAndClose(Link& link, const QByteArray& answer);
    void refuseSocks(Link& link);
    void readSocks(Link& link);
    void readSocks4(Link& link);
    void readSocks5(Link& link);
    // Records a SOCKS request and tunnels it (connect: it asks for CONNECT)
    // to the server routed for `authority`, answering granted; or refuses it.
    void tunnelSocks(Link& link, Request request, bool connect, const QByteArray& authority,
                     const QByteArray& granted, const QByteArray& refused, const QByteArray& rest);

    bool m_tls = false;
    std::unique_ptr<QTcpServer> m_server;
    std::vector<std::unique_ptr<Link>> m_links;
    std::vector<Request> m_requests;
    QMap<QByteArray, quint16> m_routes;
    Answer m_answer = Answer::Forward;
    QByteArray m_response;
    bool m_holdOpen = false;
    int m_connections = 0;
};

} // namespace Norvak::Sim
