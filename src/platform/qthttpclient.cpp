#include "platform/qthttpclient.h"

#include "exchange/webvosecret.h"

#include <QAuthenticator>
#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace Norvak::Platform {

using Training::HttpPost;
using Training::HttpPostResult;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;

namespace {

// The network thread takes no more of the reply from the socket than this
// ahead of what has been read here, so the cap on the reply holds while its
// bytes come.
constexpr qint64 READ_AHEAD_BYTES = 64 * 1024;

HttpPostResult failed(Failure failure) {
    HttpPostResult result;
    result.outcome = Outcome::Failed;
    result.failure = failure;
    return result;
}

HttpPostResult networkFailed(QNetworkReply::NetworkError error, const QString& text) {
    HttpPostResult result;
    result.outcome = Outcome::NetworkFailed;
    result.networkError = error;
    result.networkErrorText = text.toStdString();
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

// A Content-Length that is no number of bytes (negative, text, two
// different lengths): where the body ends is anybody's guess. An empty or
// over-long one Qt reads up to the close, and that body counts only when
// the service can read it whole.
bool hasImpossibleLength(const QNetworkReply& reply) {
    if (!reply.hasRawHeader("Content-Length"))
        return false;
    const QList<QByteArray> values = reply.rawHeader("Content-Length").split(',');
    QByteArray first;
    for (const QByteArray& raw : values) {
        const QByteArray value = raw.trimmed();
        if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
        if (&raw != &values.front() && value != first)
            return true;
        first = value;
    }
    return false;
}

// Whether the head leaves the end of the body to the close: no length Qt
// can use (none, empty, too long to count) and no chunks, on a status that
// may carry a body.
bool endsWithTheClose(const QNetworkReply& reply, int status) {
    if ((status >= 100 && status <= 199) || status == 204 || status == 304)
        return false;
    if (reply.rawHeader("Transfer-Encoding").toLower().contains("chunked"))
        return false;
    if (!reply.hasRawHeader("Content-Length"))
        return true;
    // Qt takes the first length there is.
    bool counted = false;
    reply.rawHeader("Content-Length").split(',').front().trimmed().toULongLong(&counted);
    return !counted;
}

// The body of the request, handed to Qt as a device that cannot be read a
// second time: where Qt would post the request again (a connection that
// ends before its answer), the reset fails and the post ends with
// ContentReSendError. Only the bytes Qt asks for are copied out of it.
class OnceBody final : public QIODevice {
public:
    explicit OnceBody(std::string_view bytes) : m_bytes(bytes) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override {
        return static_cast<qint64>(m_bytes.size() - m_at) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (maxSize <= 0)
            return 0;
        const std::size_t count = std::min(m_bytes.size() - m_at, static_cast<std::size_t>(maxSize));
        if (count == 0)
            return -1;
        std::memcpy(data, m_bytes.data() + m_at, count);
        m_at += count;
        return static_cast<qint64>(count);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// The whole body file into body; false when it cannot be read.
bool readBodyFile(const std::string& path, std::string& body) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    body.resize(static_cast<std::size_t>(file.size()));
    return file.read(body.data(), file.size()) == file.size() && file.error() == QFileDevice::NoError;
}

} // namespace

// One post: the reply of the network access, the loop that waits for it and
// the limits that end it early.
class QtHttpClient::Exchange {
public:
    Exchange(QNetworkAccessManager& network, const HttpPost& request, std::string_view body, QFile& replyFile,
             Training::IHttpPostProgress& progress)
        : m_network(network), m_request(request), m_body(body), m_replyFile(replyFile), m_progress(progress) {
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    HttpPostResult run();
    void abort() { stop(Stop::Aborted); }

private:
    // Why the post was ended on this side; the first reason stays.
    enum class Stop { None, Aborted, TimedOut, TooLarge, Unwritable, Malformed, NotHttp };

    // Follows the reply's progress, head and body while the loop waits.
    void watchReply();
    void sayConnected();
    void checkHead();
    void readBody();
    void stop(Stop why);
    HttpPostResult result() const;

    QNetworkAccessManager& m_network;
    const HttpPost& m_request;
    OnceBody m_body;
    QFile& m_replyFile;
    Training::IHttpPostProgress& m_progress;
    QEventLoop m_loop;
    QTimer m_silence;
    QTimer m_overall;
    QNetworkReply* m_reply = nullptr;
    bool m_connected = false;
    bool m_viaProxy = false;
    bool m_proxyAsked = false;
    std::uint64_t m_received = 0;
    Stop m_stop = Stop::None;
};

namespace {

// The upload's request: posted once, as it stands, to the address only.
QNetworkRequest uploadRequest(const QUrl& url, const std::string& contentType, qint64 bodySize) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(contentType));
    request.setHeader(QNetworkRequest::ContentLengthHeader, bodySize);
    // The body as it stands, never a copy kept for a second post.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // Any answer is the service's answer, a redirect too.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Each post stands alone: no cookie is kept or sent, no cache asked.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The reply as the service wrote it: its cap counts the bytes that came.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Connection", "close");
    return request;
}

} // namespace

HttpPostResult QtHttpClient::Exchange::run() {
    const QUrl url(QString::fromStdString(m_request.url));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return failed(Failure::BadAddress);

    for (QTimer* timer : {&m_silence, &m_overall}) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &m_loop, [this] { stop(Stop::TimedOut); });
    }
    m_silence.setInterval(timerInterval(m_request.timeout));
    m_overall.setInterval(timerInterval(m_request.totalTimeout));

    // Asked on the network thread's behalf and left unanswered: the post
    // gives no sign-in, and the reply then ends with the proxy's refusal.
    const QMetaObject::Connection proxySignIn = QObject::connect(
        &m_network, &QNetworkAccessManager::proxyAuthenticationRequired, &m_loop,
        [this](const QNetworkProxy& proxy, QAuthenticator*) {
            if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy)
                m_proxyAsked = true;
        });

    // The proxy Qt picks for the address, to tell its failures from the server's.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    m_viaProxy = !proxies.isEmpty() && proxies.front().type() != QNetworkProxy::NoProxy &&
                 proxies.front().type() != QNetworkProxy::DefaultProxy;

    m_reply = m_network.post(uploadRequest(url, m_request.contentType, m_body.bytesAvailable()), &m_body);
    watchReply();
    m_silence.start();
    m_overall.start();
    if (!m_reply->isFinished())
        m_loop.exec();
    // The program quits all its loops when it ends: the post ends with them.
    if (!m_reply->isFinished())
        stop(Stop::Aborted);
    m_silence.stop();
    m_overall.stop();
    readBody();
    QObject::disconnect(proxySignIn);
    QObject::disconnect(m_reply, nullptr, &m_loop, nullptr);
    const HttpPostResult outcome = result();
    delete m_reply;
    m_reply = nullptr;
    return outcome;
}

void QtHttpClient::Exchange::watchReply() {
    // The reply starts its request from the event loop, and a size set
    // before that never reaches the network thread: this waits behind the start.
    QMetaObject::invokeMethod(
        m_reply, [reply = m_reply] { reply->setReadBufferSize(READ_AHEAD_BYTES); }, Qt::QueuedConnection);
    QObject::connect(m_reply, &QNetworkReply::encrypted, &m_loop, [this] {
        m_silence.start();
        sayConnected();
    });
    QObject::connect(m_reply, &QNetworkReply::uploadProgress, &m_loop, [this](qint64 sent, qint64) {
        m_silence.start();
        if (sent <= 0 || m_stop != Stop::None)
            return;
        sayConnected();
        m_progress.bodySent(static_cast<std::uint64_t>(sent));
    });
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, &m_loop, [this] {
        m_silence.start();
        checkHead();
    });
    QObject::connect(m_reply, &QNetworkReply::readyRead, &m_loop, [this] {
        m_silence.start();
        readBody();
    });
    QObject::connect(m_reply, &QNetworkReply::finished, &m_loop, &QEventLoop::quit);
}

void QtHttpClient::Exchange::sayConnected() {
    if (m_connected)
        return;
    m_connected = true;
    m_progress.connected();
}

void QtHttpClient::Exchange::checkHead() {
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    const int code = status.toInt();
    // Qt takes any number for a status; one that is no three digits is no
    // HTTP reply, nor is the body that follows it.
    if (code < 100 || code > 999)
        stop(Stop::NotHttp);
    // Qt drops every field of a head it cannot read (a bare CR or another
    // byte no field name holds, more fields than it takes) and then reads
    // the body up to the close. A reply that may carry a body and has not a
    // single field is such a head: its framing is lost, so it is not taken.
    else if (m_reply->rawHeaderList().isEmpty() && code >= 200 && code != 204 && code != 304)
        stop(Stop::NotHttp);
    else if (hasImpossibleLength(*m_reply))
        stop(Stop::Malformed);
}

void QtHttpClient::Exchange::readBody() {
    if (m_stop != Stop::None || !m_reply->isOpen())
        return;
    checkHead();
    char bytes[16 * 1024];
    while (m_stop == Stop::None && m_reply->bytesAvailable() > 0) {
        const qint64 count = m_reply->read(bytes, sizeof bytes);
        if (count <= 0)
            return;
        m_received += static_cast<std::uint64_t>(count);
        if (m_received > m_request.maxReplyBytes)
            stop(Stop::TooLarge);
        else if (m_replyFile.write(bytes, count) != count)
            stop(Stop::Unwritable);
    }
}

void QtHttpClient::Exchange::stop(Stop why) {
    if (m_stop != Stop::None)
        return;
    m_stop = why;
    m_silence.stop();
    m_overall.stop();
    // A reply that already failed is ending on its own; an abort on top
    // would only be a second error.
    if (m_reply && !m_reply->isFinished() && m_reply->error() == QNetworkReply::NoError)
        m_reply->abort();
    m_loop.quit();
}

HttpPostResult QtHttpClient::Exchange::result() const {
    switch (m_stop) {
    case Stop::Aborted:
        return failed(Failure::Aborted);
    case Stop::TimedOut:
        return failed(Failure::TimedOut);
    case Stop::TooLarge:
        return failed(Failure::ReplyTooLarge);
    case Stop::Unwritable:
        return failed(Failure::ReplyUnwritable);
    case Stop::Malformed:
        return failed(Failure::ReplyMalformed);
    case Stop::NotHttp:
        return failed(Failure::NotHttp);
    case Stop::None:
        break;
    }
    const QNetworkReply::NetworkError error = m_reply->error();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_proxyAsked)
        return failed(Failure::ProxySignIn);
    switch (error) {
    case QNetworkReply::NoError:
        return status.isValid() ? answered(status.toInt()) : failed(Failure::NotHttp);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:
        // Before a head has come, Qt drops what came (no status line, or one
        // it cannot read) and would post the request again, which the body
        // refuses. After it, a close cuts the reply short, unless the head
        // leaves the end to the close: Qt now and then reports such a close
        // as an error when it comes quickly; the body that came is the
        // reply, and counts only when the service can read it whole.
        if (!status.isValid())
            return failed(Failure::NoReply);
        // On a 307 or 308 Qt asks for the body again even when it follows
        // no redirect: the redirect was the answer.
        if (error == QNetworkReply::ContentReSendError && status.toInt() >= 300 && status.toInt() <= 399)
            return answered(status.toInt());
        return endsWithTheClose(*m_reply, status.toInt()) ? answered(status.toInt())
                                                          : failed(Failure::ReplyCutShort);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return failed(Failure::TimedOut);
    case QNetworkReply::OperationCanceledError:
        return failed(Failure::Aborted);
    case QNetworkReply::ProxyAuthenticationRequiredError:
        // No proxy in use: the server itself asked as a proxy asks.
        return status.isValid() ? answered(status.toInt()) : failed(Failure::ProxySignIn);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
        return failed(Failure::ProxyFailed);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
        // Qt tells a proxy that cannot be reached as it tells a server.
        if (m_viaProxy)
            return failed(Failure::ProxyFailed);
        break;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return failed(Failure::BadAddress);
    case QNetworkReply::ProtocolFailure:
        return failed(status.isValid() ? Failure::ReplyCutShort : Failure::NotHttp);
    default:
        break;
    }
    // The errors Qt gives for HTTP statuses: the server answered.
    if (status.isValid() && error >= QNetworkReply::ContentAccessDenied)
        return answered(status.toInt());
    if (error < 100)
        return networkFailed(error, m_reply->errorString());
    return networkFailed(QNetworkReply::UnknownNetworkError, m_reply->errorString());
}

QtHttpClient::QtHttpClient() {
    // The proxies of the system for each address: the desktop's settings,
    // or http_proxy, https_proxy and no_proxy. Qt asks no proxy for loopback.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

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
        if (!m_network)
            m_network = std::make_unique<QNetworkAccessManager>();
        Exchange exchange(*m_network, request,
                          request.bodyFile.empty() ? std::string_view(request.body) : fileBody, replyFile,
                          progress);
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
