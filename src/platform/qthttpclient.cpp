#include "platform/qthttpclient.h"

#include "exchange/httpreplyreader.h"
#include "exchange/webvosecret.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Norvak::Platform {

using Training::HttpPost;
using Training::HttpPostResult;
using Training::HttpReplyReader;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;

namespace {

// The body is handed to the socket this much at a time, and the socket takes
// no more of the reply ahead of what has been read: the cap on the reply
// holds while its bytes come.
constexpr qint64 PIECE_BYTES = 64 * 1024;
constexpr qint64 READ_AHEAD_BYTES = 64 * 1024;

HttpPostResult failed(Failure failure) {
    HttpPostResult result;
    result.outcome = Outcome::Failed;
    result.failure = failure;
    return result;
}

HttpPostResult networkFailed(int error, std::string text) {
    HttpPostResult result;
    result.outcome = Outcome::NetworkFailed;
    result.networkError = error;
    result.networkErrorText = std::move(text);
    return result;
}

HttpPostResult answered(int status) {
    HttpPostResult result;
    result.outcome = Outcome::Answered;
    result.httpStatus = status;
    return result;
}

// A timer counts in an int of milliseconds.
int timerInterval(std::chrono::milliseconds span) {
    return static_cast<int>(std::clamp<long long>(span.count(), 1, INT_MAX));
}

// The numbers the upload shows for a failed connection.
int networkErrorOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// "POST /path?query HTTP/1.1" and the headers of the upload.
std::string requestHead(const QUrl& url, const HttpPost& request, std::size_t bodySize) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = "[" + host + "]";
    if (url.port() != -1)
        host += ":" + QByteArray::number(url.port());
    // Asked for as it stands, so the stated length is that of the bytes read.
    return "POST " + target.toStdString() + " HTTP/1.1\r\nHost: " + host.toStdString() +
           "\r\nContent-Type: " + request.contentType + "\r\nContent-Length: " + std::to_string(bodySize) +
           "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
}

// The whole body file into body; false when it cannot be read.
bool readBodyFile(const std::string& path, std::string& body) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    body.resize(static_cast<std::size_t>(file.size()));
    return file.read(body.data(), file.size()) == file.size() && file.error() == QFileDevice::NoError;
}

} // namespace

// One post: the connection, the request going out and the reply coming in,
// in a local event loop until the exchange ends one way or another.
class QtHttpClient::Exchange {
public:
    Exchange(const HttpPost& request, std::string_view body, QFile& replyFile,
             Training::IHttpPostProgress& progress)
        : m_request(request), m_body(body), m_replyFile(replyFile), m_progress(progress),
          m_reader([this](const char* data, std::size_t size) { return takeBody(data, size); }) {}
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    HttpPostResult run();
    void abort() { end(End::Aborted); }

private:
    enum class End {
        None,
        Whole,
        ProxySignIn,
        Malformed,
        TooLarge,
        Unwritable,
        CutShort,
        Aborted,
        TimedOut,
        NetworkFailed,
    };

    bool connectTo(const QUrl& url);
    void onConnected();
    void sendMore();
    void onBytesWritten(qint64 bytes);
    void readReply();
    void onSocketError(QAbstractSocket::SocketError error);
    bool takeBody(const char* data, std::size_t size);
    void end(End how);
    HttpPostResult result() const;

    const HttpPost& m_request;
    std::string_view m_body;
    QFile& m_replyFile;
    Training::IHttpPostProgress& m_progress;
    HttpReplyReader m_reader;
    QEventLoop m_loop;
    QTimer m_silence;
    QTimer m_overall;
    // Declared after the loop, its signals' context, so it goes first.
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_tls = false;
    std::string m_head;
    std::uint64_t m_queued = 0;  // of head and body, handed to the socket
    std::uint64_t m_written = 0; // of those, taken by the network
    std::uint64_t m_bodyShown = 0;
    std::uint64_t m_received = 0;
    bool m_connected = false;
    End m_end = End::None;
    End m_refusedFor = End::None; // why the body sink refused bytes
    int m_networkError = 0;
    std::string m_networkErrorText;
};

HttpPostResult QtHttpClient::Exchange::run() {
    for (QTimer* timer : {&m_silence, &m_overall}) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &m_loop, [this] { end(End::TimedOut); });
    }
    m_silence.setInterval(timerInterval(m_request.timeout));
    m_overall.setInterval(timerInterval(m_request.totalTimeout));
    m_silence.start();
    m_overall.start();
    if (connectTo(QUrl(QString::fromStdString(m_request.url))) && m_end == End::None)
        m_loop.exec();
    // The program quits all its loops when it ends: the post ends with them.
    end(End::Aborted);
    if (m_socket)
        QObject::disconnect(m_socket.get(), nullptr, &m_loop, nullptr);
    return result();
}

bool QtHttpClient::Exchange::connectTo(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    m_tls = scheme == QLatin1String("https");
    if (!url.isValid() || (!m_tls && scheme != QLatin1String("http")) || url.host().isEmpty()) {
        m_networkError = QNetworkReply::ProtocolUnknownError;
        m_networkErrorText = "not an http or https address";
        end(End::NetworkFailed);
        return false;
    }
    m_head = requestHead(url, m_request, m_body.size());
    QSslSocket* tls = nullptr;
    if (m_tls) {
        auto socket = std::make_unique<QSslSocket>();
        tls = socket.get();
        tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
        QObject::connect(tls, &QSslSocket::encrypted, &m_loop, [this] { onConnected(); });
        m_socket = std::move(socket);
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        QObject::connect(m_socket.get(), &QTcpSocket::connected, &m_loop, [this] { onConnected(); });
    }
    m_socket->setReadBufferSize(READ_AHEAD_BYTES);
    QObject::connect(m_socket.get(), &QTcpSocket::bytesWritten, &m_loop,
                     [this](qint64 bytes) { onBytesWritten(bytes); });
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, &m_loop, [this] {
        m_silence.start();
        readReply();
    });
    QObject::connect(m_socket.get(), &QTcpSocket::errorOccurred, &m_loop,
                     [this](QAbstractSocket::SocketError error) { onSocketError(error); });
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, &m_loop,
                     [this] { onSocketError(QAbstractSocket::RemoteHostClosedError); });
    const auto port = static_cast<quint16>(url.port(m_tls ? 443 : 80));
    if (tls)
        tls->connectToHostEncrypted(url.host(), port);
    else
        m_socket->connectToHost(url.host(), port);
    return true;
}

void QtHttpClient::Exchange::onConnected() {
    if (m_connected || m_end != End::None)
        return;
    m_connected = true;
    m_silence.start();
    m_progress.connected();
    sendMore();
}

void QtHttpClient::Exchange::sendMore() {
    const std::uint64_t total = m_head.size() + m_body.size();
    const auto pending = [this] {
        const qint64 encrypted = m_tls ? static_cast<QSslSocket&>(*m_socket).encryptedBytesToWrite() : 0;
        return m_socket->bytesToWrite() + encrypted;
    };
    while (m_end == End::None && m_queued < total && pending() < PIECE_BYTES) {
        const std::string_view next = m_queued < m_head.size()
                                          ? std::string_view(m_head).substr(m_queued)
                                          : m_body.substr(m_queued - m_head.size(), PIECE_BYTES);
        const qint64 taken = m_socket->write(next.data(), static_cast<qint64>(next.size()));
        if (taken <= 0) {
            m_networkError = networkErrorOf(m_socket->error());
            m_networkErrorText = m_socket->errorString().toStdString();
            end(End::NetworkFailed);
            return;
        }
        m_queued += static_cast<std::uint64_t>(taken);
    }
}

void QtHttpClient::Exchange::onBytesWritten(qint64 bytes) {
    if (m_end != End::None)
        return;
    m_silence.start();
    m_written += static_cast<std::uint64_t>(bytes);
    const std::uint64_t body =
        std::min<std::uint64_t>(m_written > m_head.size() ? m_written - m_head.size() : 0, m_body.size());
    if (body > m_bodyShown) {
        m_bodyShown = body;
        m_progress.bodySent(body);
    }
    sendMore();
}

void QtHttpClient::Exchange::readReply() {
    char bytes[16 * 1024];
    while (m_end == End::None && m_socket->bytesAvailable() > 0) {
        const qint64 count = m_socket->read(bytes, sizeof bytes);
        if (count <= 0)
            return;
        switch (m_reader.take(bytes, static_cast<std::size_t>(count))) {
        case HttpReplyReader::Verdict::More:
            break;
        case HttpReplyReader::Verdict::Whole:
            end(End::Whole);
            break;
        case HttpReplyReader::Verdict::Malformed:
            end(End::Malformed);
            break;
        case HttpReplyReader::Verdict::TooLarge:
            end(End::TooLarge);
            break;
        case HttpReplyReader::Verdict::Refused:
            end(m_refusedFor);
            break;
        }
    }
}

void QtHttpClient::Exchange::onSocketError(QAbstractSocket::SocketError error) {
    if (m_end != End::None)
        return;
    // What came before the end is read first: a reply may end with its connection.
    readReply();
    if (m_end != End::None)
        return;
    if (m_reader.started()) {
        end(error == QAbstractSocket::RemoteHostClosedError && m_reader.wholeAtClose() ? End::Whole
                                                                                       : End::CutShort);
    } else if (error == QAbstractSocket::ProxyAuthenticationRequiredError) {
        end(End::ProxySignIn);
    } else {
        m_networkError = networkErrorOf(error);
        m_networkErrorText = m_socket->errorString().toStdString();
        end(End::NetworkFailed);
    }
}

bool QtHttpClient::Exchange::takeBody(const char* data, std::size_t size) {
    m_received += size;
    if (m_received > m_request.maxReplyBytes) {
        m_refusedFor = End::TooLarge;
        return false;
    }
    if (m_replyFile.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        m_refusedFor = End::Unwritable;
        return false;
    }
    return true;
}

void QtHttpClient::Exchange::end(End how) {
    if (m_end != End::None)
        return;
    m_end = how;
    m_silence.stop();
    m_overall.stop();
    // Nothing more goes out or is taken in; the connection is not kept.
    if (m_socket)
        m_socket->abort();
    m_loop.quit();
}

HttpPostResult QtHttpClient::Exchange::result() const {
    switch (m_end) {
    case End::Whole:
        return answered(m_reader.status());
    case End::ProxySignIn:
        // A sign-in asked for on the way, as a server asks with 407.
        return answered(407);
    case End::Malformed:
        return failed(Failure::ReplyMalformed);
    case End::TooLarge:
        return failed(Failure::ReplyTooLarge);
    case End::Unwritable:
        return failed(Failure::ReplyUnwritable);
    case End::CutShort:
        return failed(Failure::ReplyCutShort);
    case End::TimedOut:
        return networkFailed(QNetworkReply::TimeoutError, "no answer within the time-out");
    case End::NetworkFailed:
        return networkFailed(m_networkError, m_networkErrorText);
    case End::Aborted:
    case End::None:
        break;
    }
    return failed(Failure::Aborted);
}

QtHttpClient::QtHttpClient() = default;

QtHttpClient::~QtHttpClient() = default;

bool QtHttpClient::busy() const {
    return m_exchange != nullptr;
}

void QtHttpClient::abort() {
    if (m_exchange)
        m_exchange->abort();
}

HttpPostResult QtHttpClient::post(const HttpPost& request, Training::IHttpPostProgress& progress) {
    if (m_exchange)
        return failed(Failure::Busy);
    // The container holds the credentials, if under the shared password: what
    // is read of it here is wiped afterwards.
    std::string fileBody;
    if (!request.bodyFile.empty() && !readBodyFile(request.bodyFile, fileBody)) {
        Training::wipeString(fileBody);
        return failed(Failure::BodyUnreadable);
    }
    QFile replyFile(QString::fromStdString(request.replyFile));
    HttpPostResult result = failed(Failure::ReplyUnwritable);
    if (replyFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Exchange exchange(request, request.bodyFile.empty() ? std::string_view(request.body) : fileBody,
                          replyFile, progress);
        m_exchange = &exchange;
        result = exchange.run();
        m_exchange = nullptr;
        replyFile.close();
        if (result.outcome == Outcome::Answered && replyFile.error() != QFileDevice::NoError)
            result = failed(Failure::ReplyUnwritable);
    }
    Training::wipeString(fileBody);
    return result;
}

} // namespace Norvak::Platform
