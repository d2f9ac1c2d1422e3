#pragma once
// One post of the upload's client (curlpostclient.h), private to its module:
// the exchange runs in curlpostexchange.cpp, and what its end is told as is
// judged in curlpostoutcome.cpp.
#include "exchange/httpclient.h"
#include "platform/http/certificatefault.h"
#include "platform/http/curlmultidriver.h"
#include "platform/http/httpmodule.h"
#include "platform/http/proxyaddress.h"
#include "platform/http/replyheadreader.h"
#include "platform/http/routelookup.h"

#include <curl/curl.h>

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Norvak::Platform {

// One post: its easy handle, the loop that waits while curl works, the limits
// that end it early and what curl's callbacks saw of the exchange. The
// callbacks only take note; what the listeners are told, and whether the
// loop ends, is decided after each step, outside curl.
class CurlPostExchange {
public:
    using HttpPost = Training::HttpPost;
    using HttpPostResult = Training::HttpPostResult;
    using Outcome = HttpPostResult::Outcome;
    using Failure = HttpPostResult::Failure;

    CurlPostExchange(const HttpPost& request, QFile& replyFile, Training::IHttpPostProgress& progress,
                     const HttpModuleOptions& options)
        : m_request(request), m_replyFile(replyFile), m_progress(progress), m_options(options) {}
    CurlPostExchange(const CurlPostExchange&) = delete;
    CurlPostExchange& operator=(const CurlPostExchange&) = delete;

    HttpPostResult run();
    void abort() { stop(Stop::Aborted); }

    // A post that failed so, with the HTTP status given; one that was answered.
    static HttpPostResult failed(Failure failure, int httpStatus = 0);
    static HttpPostResult answered(int status);

private:
    // Why the post was ended on this side; the first reason stays.
    enum class Stop { None, Aborted, TimedOut, TooLarge, Unwritable, Malformed, NotHttp };

    // What curl's callbacks saw of one way's transfer, and its end.
    struct Transfer {
        ReplyHeadReader head;
        ChainVerdict chain;
        char error[CURL_ERROR_SIZE] = {};
        long verifyResult = 0;
        long proxyVerifyResult = 0;
        std::size_t bodyAt = 0;
        std::uint64_t uploaded = 0;
        std::uint64_t received = 0;
        bool moved = false;
        bool connected = false;
        bool proxyAnswered = false;
        // TLS bytes came from the peer: the server's, or an HTTPS proxy's own.
        bool tlsCameIn = false;
        // Bytes of the exchange went out, or came in.
        bool traffic = false;
        // The sockets curl opened that are still open, and whether one of
        // them had its connection made: the first hop took it.
        std::vector<curl_socket_t> sockets;
        bool taken = false;
        // The silence ended it before the first hop took the connection.
        bool unanswered = false;
        // The first hop took no connection, and nothing went out.
        bool unreached = false;
    };

    // The exchange itself (curlpostexchange.cpp).
    HttpPostResult exchange();
    template <class Result> std::optional<Result> offThread(std::function<Result()> work);
    std::optional<std::vector<ProxyChoice>> findWays(const RouteQuery& query);
    bool findRoute(const RouteQuery& query, const ProxyChoice& way);
    HttpPostResult routeTimedOut() const;
    HttpPostResult transfer();
    bool configure(CURL* easy, curl_slist* headers, curl_slist* resolve);
    bool configureProxyTls(CURL* easy);
    bool watch(CURL* easy);
    void startTimers();
    void onSilence();
    void noteConnections();
    void afterStep();
    void stop(Stop why);

    // What its end is told as (curlpostoutcome.cpp).
    bool unreached(CURLcode code) const;
    static HttpPostResult noWayReached(const std::vector<std::string>& proxies, bool direct,
                                       const std::string& causes);
    HttpPostResult result(CURLcode code, long connectCode) const;
    HttpPostResult routeFailure() const;
    HttpPostResult signInFailure() const;
    HttpPostResult timedOut() const;
    HttpPostResult proxyFailure(CURLcode code, long connectCode) const;
    bool proxyCertificateRefused(CURLcode code) const;
    bool serverSpokeTls() const;
    HttpPostResult headFailure(CURLcode code) const;
    HttpPostResult networkFailed(CURLcode code) const;

    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    static int onConnected(void* self, char*, char*, int, int);
    static int onTraffic(CURL*, curl_infotype type, char*, std::size_t, void* self);
    static int onResolverStart(void*, void*, void* self);
    static int onSocket(void* self, curl_socket_t socket, curlsocktype purpose);
    static int onCloseSocket(void* self, curl_socket_t socket);

    const HttpPost& m_request;
    QFile& m_replyFile;
    Training::IHttpPostProgress& m_progress;
    const HttpModuleOptions& m_options;
    // The way being taken.
    Route m_route;
    // Whom the route's lookup asked when it was last looked at, and the
    // proxy configuration's address that a variable names.
    RouteProgress::Now m_routeSilent;
    std::string m_configuration;
    const ProxyChoice& m_proxy = m_route.proxy;
    bool m_secure = false;
    QEventLoop m_loop;
    QTimer m_silence;
    QTimer m_overall;
    CurlMultiDriver* m_driver = nullptr;
    Transfer m_seen;
    // What the listeners were told.
    bool m_saidConnected = false;
    std::uint64_t m_saidSent = 0;
    Stop m_stop = Stop::None;
};

} // namespace Norvak::Platform
