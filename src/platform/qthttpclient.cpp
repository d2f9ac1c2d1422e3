#include "platform/qthttpclient.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace Norvak::Platform {

using Training::HttpPost;
using Training::HttpPostResult;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;

namespace {

constexpr qint64 READ_AHEAD_BYTES = 64 * 1024;

// A Content-Length that is not one whole number of bytes (negative, two
// lengths, text): where the body ends is anybody's guess.
bool hasBadLength(const QNetworkReply& reply) {
    if (!reply.hasRawHeader("Content-Length"))
        return false;
    const QByteArray value = reply.rawHeader("Content-Length").trimmed();
    return value.isEmpty() ||
           !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

HttpPostResult failed(Failure failure) {
    HttpPostResult result;
    result.outcome = Outcome::Failed;
    result.failure = failure;
    return result;
}

} // namespace

QtHttpClient::QtHttpClient() = default;

QtHttpClient::~QtHttpClient() {
    // A post under way holds this object in its frame; it cannot be destroyed
    // from within, so m_reply is null here.
}

bool QtHttpClient::busy() const {
    return m_reply != nullptr;
}

void QtHttpClient::abort() {
    if (!m_reply)
        return;
    m_aborted = true;
    m_reply->abort();
}

HttpPostResult QtHttpClient::post(const HttpPost& request, Training::IHttpPostProgress& progress) {
    if (m_reply)
        return failed(Failure::Busy);
    // Read once, whole: the network thread then takes the bytes without a
    // round trip to this thread for every piece.
    QByteArray body;
    if (request.bodyFile.empty()) {
        body = QByteArray::fromStdString(request.body);
    } else {
        QFile bodyFile(QString::fromStdString(request.bodyFile));
        if (!bodyFile.open(QIODevice::ReadOnly))
            return failed(Failure::BodyUnreadable);
        body = bodyFile.readAll();
        if (bodyFile.error() != QFileDevice::NoError)
            return failed(Failure::BodyUnreadable);
    }
    QFile replyFile(QString::fromStdString(request.replyFile));
    if (!replyFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(Failure::ReplyUnwritable);

    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest httpRequest(QUrl(QString::fromStdString(request.url)));
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(request.contentType));
    httpRequest.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    httpRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Any answer is the service's answer, a redirect too.
    httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(static_cast<int>(request.timeout.count()));
    QTimer overall;
    overall.setSingleShot(true);
    overall.setInterval(static_cast<int>(request.totalTimeout.count()));
    bool connected = false;
    bool timedOut = false;
    bool tooLarge = false;
    bool unwritable = false;
    bool malformed = false;
    std::uint64_t received = 0;
    m_aborted = false;

    QNetworkReply* reply = m_network->post(httpRequest, body);
    m_reply = reply;
    // The network thread takes no more from the socket than this ahead of
    // what readBody has seen, so the cap holds while the bytes come. The
    // reply starts its request from the event loop and a size set before
    // that never reaches the network thread: the call waits behind the start.
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(READ_AHEAD_BYTES); }, Qt::QueuedConnection);
    const auto sayConnected = [&] {
        if (!connected) {
            connected = true;
            progress.connected();
        }
    };
    // Checked as soon as the head has come, before any of the body is taken.
    const auto checkHead = [&] {
        if (!malformed && hasBadLength(*reply)) {
            malformed = true;
            reply->abort();
        }
    };
    const auto readBody = [&] {
        if (!reply->isOpen())
            return;
        checkHead();
        const QByteArray bytes = reply->readAll();
        if (bytes.isEmpty() || tooLarge || unwritable || malformed)
            return;
        received += static_cast<std::uint64_t>(bytes.size());
        if (received > request.maxReplyBytes) {
            tooLarge = true;
            reply->abort();
        } else if (replyFile.write(bytes) != bytes.size()) {
            unwritable = true;
            reply->abort();
        }
    };
    const auto timeOut = [&] {
        timedOut = true;
        reply->abort();
    };
    QObject::connect(&silence, &QTimer::timeout, reply, timeOut);
    QObject::connect(&overall, &QTimer::timeout, reply, timeOut);
    QObject::connect(reply, &QNetworkReply::encrypted, &loop, [&] {
        silence.start();
        sayConnected();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, [&](qint64 sent, qint64) {
        silence.start();
        if (sent <= 0)
            return;
        sayConnected();
        progress.bodySent(static_cast<std::uint64_t>(sent));
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, checkHead);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        silence.start();
        readBody();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    silence.start();
    overall.start();
    if (!reply->isFinished())
        loop.exec();
    // The program quits all its loops when it ends: the post ends with them.
    if (!reply->isFinished()) {
        m_aborted = true;
        reply->abort();
    }
    silence.stop();
    overall.stop();
    readBody();
    m_reply = nullptr;
    // The service is asked now and then; no connection is kept open between posts.
    m_network->clearConnectionCache();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString errorText = reply->errorString();
    delete reply;
    replyFile.close();

    if (tooLarge)
        return failed(Failure::ReplyTooLarge);
    if (malformed)
        return failed(Failure::ReplyMalformed);
    if (unwritable || replyFile.error() != QFileDevice::NoError)
        return failed(Failure::ReplyUnwritable);
    if (m_aborted)
        return failed(Failure::Aborted);
    HttpPostResult result;
    if (timedOut) {
        result.outcome = Outcome::NetworkFailed;
        result.networkError = QNetworkReply::TimeoutError;
        result.networkErrorText = "no answer within the time-out";
        return result;
    }
    // Errors of 200 and above are HTTP statuses the server answered with.
    if (status.isValid() &&
        (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied)) {
        result.outcome = Outcome::Answered;
        result.httpStatus = status.toInt();
        return result;
    }
    result.outcome = Outcome::NetworkFailed;
    result.networkError = error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : error;
    result.networkErrorText = errorText.toStdString();
    return result;
}

} // namespace Norvak::Platform
