#include "platform/http/curlpostexchange.h"

#include "platform/detachedcall.h"
#include "platform/http/hostaddress.h"
#include "platform/http/proxyturn.h"
#include "platform/http/routelookup.h"

#include <curl/curl.h>

#include <QEventLoop>
#include <QFile>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace Norvak::Platform {

using Training::HttpPost;
using Training::HttpPostResult;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;

namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// curl's list of these texts; none where it cannot be made whole, or where
// there are no texts.
HeaderList listOf(const std::vector<std::string>& texts) {
    HeaderList list(nullptr, &curl_slist_free_all);
    for (const std::string& text : texts) {
        curl_slist* longer = curl_slist_append(list.get(), text.c_str());
        if (!longer)
            return HeaderList(nullptr, &curl_slist_free_all);
        static_cast<void>(list.release());
        list.reset(longer);
    }
    return list;
}

// curl copies the body into its upload buffer and the kernel copies it on
// from there: four times curl's default, a large body goes out in a few
// turns of the event loop, while the buffer still stays in the processor's
// cache between the two copies (larger ones measured slower).
constexpr long UPLOAD_BUFFER_BYTES = 256 * 1024;

// A timer counts in an int of milliseconds.
int timerInterval(std::chrono::milliseconds span) {
    return static_cast<int>(std::clamp<long long>(span.count(), 1, INT_MAX));
}

// Whether the address starts with this scheme and its "//", in any case.
bool hasScheme(std::string_view url, std::string_view prefix) {
    return url.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// An http or https address with a host: "http://", "http:///path" and
// "http:/host" are none, though curl would read a host into the last two.
bool usableAddress(const std::string& url) {
    const std::size_t hostAt = hasScheme(url, "http://") ? 7 : hasScheme(url, "https://") ? 8 : 0;
    if (hostAt == 0 || hostAt >= url.size() || url[hostAt] == '/' || url[hostAt] == '?' || url[hostAt] == '#')
        return false;
    return !hostOf(url).name.empty();
}

} // namespace

bool CurlPostExchange::configure(CURL* easy, curl_slist* headers, curl_slist* resolve) {
    const long totalMs = timerInterval(m_request.totalTimeout);
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, m_request.url.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(m_request.body.size())) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
    // A connection of its own, never kept; what the server answers is the answer.
    ok = ok && curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK && m_seen.chain.watch(easy);
    if (!m_options.caBundle.empty())
        ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, m_options.caBundle.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr)) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY, m_proxy.url.c_str()) == CURLE_OK &&
         (m_proxy.kind != ProxyChoice::Kind::Https || configureProxyTls(easy));
    // The addresses curl needs, looked up before: curl waits for a lookup
    // of its own when the transfer ends, however long the name server
    // takes. curl asks the lookup for a first hop given by its address too,
    // so a lookup of its own is refused only where that hop has a name.
    if (resolve)
        ok = ok && curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve) == CURLE_OK;
    const std::string firstHop = m_proxy.url.empty() ? hostOf(m_request.url, true).name : m_proxy.host;
    if (resolve && !isAddress(firstHop))
        ok = ok && curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION,
                                    &CurlPostExchange::onResolverStart) == CURLE_OK;
    // Few sends for a large body, each in a turn of the event loop.
    ok = ok && curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, UPLOAD_BUFFER_BYTES) == CURLE_OK;
    // Credentials in the proxy's address go along as they would with any
    // client: in plain, at once, so the post never waits on a second round.
    if (!m_proxy.user.empty())
        ok = ok && curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, m_proxy.user.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, m_proxy.password.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK;
    // The limits of the timers, kept by curl too in case its clock runs first.
    ok = ok && curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalMs) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(timerInterval(m_request.timeout))) == CURLE_OK;
    return ok && watch(easy);
}

// An HTTPS proxy's certificate and name are checked as the server's are,
// against the same certificates.
bool CurlPostExchange::configureProxyTls(CURL* easy) {
    bool ok = curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (!m_options.caBundle.empty())
        ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, m_options.caBundle.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr)) == CURLE_OK;
    return ok;
}

bool CurlPostExchange::watch(CURL* easy) {
    // The body comes from a read callback and there is no seek callback:
    // curl cannot rewind it, so it can never post it a second time.
    bool ok = curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CurlPostExchange::onRead) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_READDATA, this) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlPostExchange::onHeader) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERDATA, this) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlPostExchange::onWrite) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlPostExchange::onProgress) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlPostExchange::onConnected) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PREREQDATA, this) == CURLE_OK;
    // The trace shows every byte that moves, TLS handshakes too: the
    // silence is broken by them, and a tunnel the server never spoke TLS
    // through is told from a server that refused.
    ok = ok && curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &CurlPostExchange::onTraffic) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_seen.error) == CURLE_OK;
    // The sockets, to tell a first hop that took the connection from one
    // that never did: only the latter gives way to the next.
    ok = ok && curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &CurlPostExchange::onSocket) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlPostExchange::onCloseSocket) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this) == CURLE_OK;
    return ok;
}

void CurlPostExchange::startTimers() {
    for (QTimer* timer : {&m_silence, &m_overall}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&m_silence, &QTimer::timeout, &m_loop, [this] { onSilence(); });
    QObject::connect(&m_overall, &QTimer::timeout, &m_loop, [this] { stop(Stop::TimedOut); });
    m_silence.start(timerInterval(m_request.timeout));
    m_overall.start(timerInterval(m_request.totalTimeout));
}

// Runs work on a thread of its own, the lookup thread's set-up first,
// while the loop turns: a lookup cannot be broken off, so a post that ends
// meanwhile leaves it behind. Its result; nothing when the post ended
// first, or could not wait.
template <class Result> std::optional<Result> CurlPostExchange::offThread(std::function<Result()> work) {
    DetachedCall<Result> call(
        [work = std::move(work), setUp = m_options.lookupThreadSetUp](std::stop_token) {
            if (setUp)
                setUp();
            return work();
        },
        [this] { m_loop.quit(); });
    if (!call.started()) {
        stop(Stop::Aborted);
        return std::nullopt;
    }
    if (m_stop == Stop::None)
        m_loop.exec();
    std::optional<Result> result = call.take();
    if (m_stop != Stop::None)
        return std::nullopt;
    // The program quits all its loops when it ends: the post ends with them.
    if (!result)
        stop(Stop::Aborted);
    return result;
}

// The ways the settings give, asked off this thread where the proxy
// configuration is asked; nothing when the post ended meanwhile.
std::optional<std::vector<ProxyChoice>> CurlPostExchange::findWays(const RouteQuery& query) {
    if (!query.asksForProxy())
        return query.ways(nullptr);
    // A time-out tells who was silent.
    m_routeSilent = {RouteProgress::Step::ProxyConfiguration, {}};
    m_configuration = query.configuration();
    // While a lookup left behind by an earlier post holds the turn, the post
    // waits for it without a thread of its own.
    std::shared_ptr<ProxyTurn> turn = ProxyTurn::takeWaiting(m_loop, [this] { return m_stop != Stop::None; });
    // The loop ended otherwise: the post's limits, or the end of the
    // program, with which the post ends.
    if (!turn)
        stop(Stop::Aborted);
    if (m_stop != Stop::None)
        return std::nullopt;
    return offThread<std::vector<ProxyChoice>>([query, turn] { return query.ways(turn.get()); });
}

// The addresses that the way needs, asked off this thread where anybody
// must be asked; false when the post ended meanwhile.
bool CurlPostExchange::findRoute(const RouteQuery& query, const ProxyChoice& way) {
    const auto progress = std::make_shared<RouteProgress>(query.firstStep(way));
    m_routeSilent = progress->now();
    if (!query.asksNameServer(way)) {
        m_route = query.route(way, *progress);
        return true;
    }
    std::optional<Route> route =
        offThread<Route>([query, way, progress] { return query.route(way, *progress); });
    m_routeSilent = progress->now();
    if (!route)
        return false;
    m_route = std::move(*route);
    return true;
}

HttpPostResult CurlPostExchange::run() {
    HttpPostResult outcome = exchange();
    m_silence.stop();
    m_overall.stop();
    // A failure on the proxy's part names the proxy, as the user may have
    // several of them; so does a time-out, as the proxy may be what is
    // silent. One on the way to the proxy has named it already.
    if ((HttpPostResult::isProxyFailure(outcome.failure) || outcome.failure == Failure::TimedOut) &&
        outcome.proxy.empty())
        outcome.proxy = m_proxy.name;
    return outcome;
}

// The post's limits ended it while its way was still being looked up:
// nothing was sent. Where the proxy configuration, or the name server
// asked for the proxy's address, did not answer, that is told instead of
// the service; the service's own name keeps the time-out's text.
HttpPostResult CurlPostExchange::routeTimedOut() const {
    HttpPostResult outcome = failed(Failure::TimedOut);
    switch (m_routeSilent.step) {
    case RouteProgress::Step::ProxyConfiguration:
        outcome.silent = HttpPostResult::Silent::ProxyConfiguration;
        outcome.proxyConfiguration = m_configuration;
        outcome.networkErrorText = "The proxy configuration did not answer";
        break;
    case RouteProgress::Step::ProxyName:
        outcome.silent = HttpPostResult::Silent::ProxyName;
        outcome.proxy = m_routeSilent.proxy;
        outcome.networkErrorText = "The name server did not answer for the proxy";
        break;
    case RouteProgress::Step::ServerName:
        outcome.networkErrorText = "The name server did not answer for the service";
        break;
    }
    return outcome;
}

HttpPostResult CurlPostExchange::exchange() {
    if (!usableAddress(m_request.url))
        return failed(Failure::BadAddress);
    m_secure = hasScheme(m_request.url, "https://");
    // Looking the way up counts against the limits of the post.
    startTimers();
    const RouteQuery query(m_request.url);
    const std::optional<std::vector<ProxyChoice>> ways = findWays(query);
    if (!ways)
        return m_stop == Stop::TimedOut ? routeTimedOut() : result(CURLE_OK, 0);
    // The ways taken in turn that did not take the connection, and why.
    std::vector<std::string> unreachedProxies;
    bool unreachedDirect = false;
    std::string causes;
    for (std::size_t i = 0; i < ways->size(); ++i) {
        if (!findRoute(query, (*ways)[i]))
            return m_stop == Stop::TimedOut ? routeTimedOut() : result(CURLE_OK, 0);
        const bool routed = m_route.failure == Route::Failure::None;
        HttpPostResult outcome = routed ? transfer() : routeFailure();
        // Nothing went out on a way that was not reached: the next may take
        // the post. Once a way took the connection, its end is the post's.
        const bool gaveWay = routed ? m_seen.unreached : m_route.failure == Route::Failure::ProxyUnknown;
        const bool last = i + 1 == ways->size();
        if (!gaveWay || (last && unreachedProxies.empty()))
            return outcome;
        const std::string way = m_proxy.url.empty() ? std::string("direct") : m_proxy.name;
        causes += (causes.empty() ? "" : "; ") + way + ": " + outcome.networkErrorText;
        if (m_proxy.url.empty())
            unreachedDirect = true;
        else
            unreachedProxies.push_back(m_proxy.name);
        if (last)
            return noWayReached(unreachedProxies, unreachedDirect, causes);
        // The next way has the whole silence to take the connection.
        m_silence.start();
    }
    // There is always a way, one that is refused at the least.
    return result(CURLE_OK, 0);
}

// The post over the way m_route gives; m_seen.unreached tells whether the
// way took no connection, and nothing went out.
HttpPostResult CurlPostExchange::transfer() {
    m_seen = Transfer{};
    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    // No "Expect: 100-continue" wait before the body goes out; the reply as
    // the service wrote it, so its cap counts the bytes that came.
    const HeaderList headers = listOf({"Content-Type: " + m_request.contentType, std::string("Expect:"),
                                       std::string("Accept-Encoding: identity")});
    const HeaderList resolve = listOf(m_route.resolve);
    if (!easy || !headers || (!m_route.resolve.empty() && !resolve) ||
        !configure(easy.get(), headers.get(), resolve.get()))
        return networkFailed(CURLE_FAILED_INIT);

    CurlMultiDriver driver([this] { afterStep(); });
    m_driver = &driver;
    if (!driver.start(easy.get()))
        stop(Stop::Aborted);
    if (m_stop == Stop::None && !driver.done())
        m_loop.exec();
    // The program quits all its loops when it ends: the post ends with them.
    if (m_stop == Stop::None && !driver.done() && !m_seen.unanswered)
        stop(Stop::Aborted);
    m_silence.stop();
    noteConnections();
    // The connection closes here, whatever state it was in.
    driver.finish();
    m_driver = nullptr;
    long connectCode = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
    curl_easy_getinfo(easy.get(), CURLINFO_SSL_VERIFYRESULT, &m_seen.verifyResult);
    curl_easy_getinfo(easy.get(), CURLINFO_PROXY_SSL_VERIFYRESULT, &m_seen.proxyVerifyResult);
    m_seen.unreached = unreached(driver.result());
    return result(driver.result(), connectCode);
}

// The silence of the post's time-out ends it; where the first hop has not
// even taken the connection, it ends the way alone, which the next may
// follow.
void CurlPostExchange::onSilence() {
    if (m_driver && !m_driver->done()) {
        noteConnections();
        if (!m_seen.taken && !m_seen.traffic) {
            m_seen.unanswered = true;
            m_loop.quit();
            return;
        }
    }
    stop(Stop::TimedOut);
}

// Whether a socket of the transfer has its connection made: its peer is known.
void CurlPostExchange::noteConnections() {
    for (const curl_socket_t socket : m_seen.sockets) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == 0)
            m_seen.taken = true;
    }
}

void CurlPostExchange::afterStep() {
    noteConnections();
    if (m_seen.moved && m_stop == Stop::None)
        m_silence.start();
    m_seen.moved = false;
    if (m_stop == Stop::None && m_seen.connected && !m_saidConnected) {
        m_saidConnected = true;
        m_progress.connected();
    }
    if (m_stop == Stop::None && m_seen.uploaded > m_saidSent) {
        m_saidSent = m_seen.uploaded;
        m_progress.bodySent(m_seen.uploaded);
    }
    if (m_stop != Stop::None || (m_driver && m_driver->done()))
        m_loop.quit();
}

void CurlPostExchange::stop(Stop why) {
    if (m_stop != Stop::None)
        return;
    m_stop = why;
    m_silence.stop();
    m_overall.stop();
    m_loop.quit();
}

std::size_t CurlPostExchange::onRead(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto& x = *static_cast<CurlPostExchange*>(self);
    if (x.m_stop != Stop::None)
        return CURL_READFUNC_ABORT;
    const std::size_t n = std::min(size * count, x.m_request.body.size() - x.m_seen.bodyAt);
    std::memcpy(buffer, x.m_request.body.data() + x.m_seen.bodyAt, n);
    x.m_seen.bodyAt += n;
    return n;
}

std::size_t CurlPostExchange::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& x = *static_cast<CurlPostExchange*>(self);
    const std::size_t bytes = size * count;
    x.m_seen.moved = true;
    // Before the connection is up, what answers is a proxy asked for a tunnel.
    if (!x.m_seen.connected) {
        x.m_seen.proxyAnswered = true;
        return bytes;
    }
    switch (x.m_seen.head.line(std::string_view(data, bytes))) {
    case ReplyHeadReader::Verdict::Fine:
        return bytes;
    case ReplyHeadReader::Verdict::NotHttp:
        x.stop(Stop::NotHttp);
        break;
    case ReplyHeadReader::Verdict::Malformed:
        x.stop(Stop::Malformed);
        break;
    case ReplyHeadReader::Verdict::TooLarge:
        x.stop(Stop::TooLarge);
        break;
    }
    return 0;
}

std::size_t CurlPostExchange::onWrite(char* data, std::size_t size, std::size_t count, void* self) {
    auto& x = *static_cast<CurlPostExchange*>(self);
    const std::size_t bytes = size * count;
    x.m_seen.moved = true;
    if (x.m_stop != Stop::None)
        return 0;
    x.m_seen.received += bytes;
    if (x.m_seen.received > x.m_request.maxReplyBytes) {
        x.stop(Stop::TooLarge);
        return 0;
    }
    if (x.m_replyFile.write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
        x.stop(Stop::Unwritable);
        return 0;
    }
    return bytes;
}

int CurlPostExchange::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto& x = *static_cast<CurlPostExchange*>(self);
    if (uploaded > 0 && static_cast<std::uint64_t>(uploaded) > x.m_seen.uploaded) {
        x.m_seen.uploaded = static_cast<std::uint64_t>(uploaded);
        x.m_seen.moved = true;
    }
    return x.m_stop == Stop::None ? 0 : 1;
}

int CurlPostExchange::onConnected(void* self, char*, char*, int, int) {
    auto& x = *static_cast<CurlPostExchange*>(self);
    x.m_seen.connected = true;
    x.m_seen.moved = true;
    return CURL_PREREQFUNC_OK;
}

// Every name curl needs was looked up before it started.
int CurlPostExchange::onResolverStart(void*, void*, void*) {
    return 1;
}

int CurlPostExchange::onTraffic(CURL*, curl_infotype type, char*, std::size_t, void* self) {
    auto& x = *static_cast<CurlPostExchange*>(self);
    // Whose TLS it was is judged by serverSpokeTls().
    if (type == CURLINFO_SSL_DATA_IN)
        x.m_seen.tlsCameIn = true;
    if (type != CURLINFO_TEXT) {
        x.m_seen.moved = true;
        x.m_seen.traffic = true;
    }
    return 0;
}

int CurlPostExchange::onSocket(void* self, curl_socket_t socket, curlsocktype) {
    static_cast<CurlPostExchange*>(self)->m_seen.sockets.push_back(socket);
    return CURL_SOCKOPT_OK;
}

// A socket that had its connection made is noted before it goes: its
// number may be another's by the next look.
int CurlPostExchange::onCloseSocket(void* self, curl_socket_t socket) {
    auto& x = *static_cast<CurlPostExchange*>(self);
    x.noteConnections();
    std::erase(x.m_seen.sockets, socket);
    return ::close(socket);
}

} // namespace Norvak::Platform
