#include "platform/http/curlpostexchange.h"

#include <cstring>
#include <string>
#include <vector>

namespace Norvak::Platform {

using Training::HttpPostResult;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;

HttpPostResult CurlPostExchange::failed(Failure failure, int httpStatus) {
    HttpPostResult result;
    result.outcome = Outcome::Failed;
    result.failure = failure;
    result.httpStatus = httpStatus;
    return result;
}

HttpPostResult CurlPostExchange::answered(int status) {
    HttpPostResult result;
    result.outcome = Outcome::Answered;
    result.httpStatus = status;
    return result;
}

HttpPostResult CurlPostExchange::routeFailure() const {
    // What the setting holds stays out of the error log: it may hold a password.
    if (m_route.failure == Route::Failure::ProxyUnreadable) {
        HttpPostResult result = failed(Failure::ProxyUnreadable);
        result.proxyAddressFault = m_proxy.why;
        result.networkErrorText = "The proxy's address cannot be read";
        return result;
    }
    if (m_route.failure == Route::Failure::ProxyUnusable) {
        HttpPostResult result = failed(Failure::ProxyUnusable);
        result.networkErrorText = "The proxy is of a kind the client cannot use";
        return result;
    }
    if (m_route.failure == Route::Failure::ProxyUnknown) {
        HttpPostResult result = failed(Failure::ProxyUnknown);
        result.networkErrorText = "The name of the proxy " + m_proxy.name + " cannot be found";
        return result;
    }
    HttpPostResult result = networkFailed(CURLE_COULDNT_RESOLVE_HOST);
    result.networkErrorText = "Could not resolve " + m_route.unknownHost;
    return result;
}

// Whether the way's first hop took no connection: refused, not reached, or
// silent on the connection itself; and nothing of the exchange went out.
bool CurlPostExchange::unreached(CURLcode code) const {
    if (m_stop != Stop::None || m_seen.taken || m_seen.traffic || m_seen.bodyAt > 0)
        return false;
    return m_seen.unanswered || code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT;
}

// Every way of the settings' list was taken in turn, and none took the
// connection: the proxies tried, and whether direct was too.
HttpPostResult CurlPostExchange::noWayReached(const std::vector<std::string>& proxies, bool direct,
                                              const std::string& causes) {
    HttpPostResult result = failed(direct ? Failure::WaysUnreached : Failure::ProxiesUnreached);
    for (const std::string& proxy : proxies)
        result.proxy += (result.proxy.empty() ? "" : ", ") + proxy;
    result.networkErrorText = "No way of the proxy settings took the connection: " + causes;
    return result;
}

// The silence or the limit of the post ended it: who was silent, for the
// error log.
HttpPostResult CurlPostExchange::timedOut() const {
    HttpPostResult result = failed(Failure::TimedOut);
    const std::string proxy = "The proxy " + m_proxy.name;
    if (!m_seen.taken && !m_seen.traffic)
        result.networkErrorText =
            (m_proxy.url.empty() ? std::string("The web service") : proxy) + " did not take the connection";
    else if (!m_proxy.url.empty() && !m_seen.connected)
        result.networkErrorText = proxy + " took the connection and did not answer";
    else if (!m_proxy.url.empty())
        result.networkErrorText = "No answer came through the proxy " + m_proxy.name;
    else
        result.networkErrorText = "The web service did not answer";
    result.networkErrorText += " within the time allowed";
    return result;
}

HttpPostResult CurlPostExchange::networkFailed(CURLcode code) const {
    HttpPostResult result;
    // curl's numbers of a connection that could not be made are all below
    // 100; a later one would read as an HTTP status, and is told otherwise.
    if (code >= 100)
        return failed(Failure::NoReply);
    // The server is not the one asked for, or not as it should be,
    // whatever the network did. curl tells some refusals of the chain as a
    // failed handshake: OpenSSL's verdict tells them apart.
    const bool chainRefused = code == CURLE_SSL_CONNECT_ERROR && m_seen.chain.fault() != 0;
    if (code == CURLE_PEER_FAILED_VERIFICATION || chainRefused) {
        result = failed(Failure::UntrustedServer);
        result.host = hostOf(m_request.url).name;
        result.certificateFault =
            certificateFault(chainRefused ? m_seen.chain.fault() : m_seen.verifyResult, m_seen.error);
        code = CURLE_PEER_FAILED_VERIFICATION;
    } else {
        result.outcome = Outcome::NetworkFailed;
    }
    result.networkError = code;
    result.networkErrorText = m_seen.error[0] ? m_seen.error : curl_easy_strerror(code);
    return result;
}

HttpPostResult CurlPostExchange::result(CURLcode code, long connectCode) const {
    HttpPostResult outcome;
    switch (m_stop) {
    case Stop::Aborted:
        return failed(Failure::Aborted);
    case Stop::TimedOut:
        return timedOut();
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
    if (code == CURLE_OPERATION_TIMEDOUT || m_seen.unanswered)
        return timedOut();
    if (!m_seen.connected && !m_proxy.url.empty())
        outcome = proxyFailure(code, connectCode);
    else if (!m_seen.connected)
        outcome = code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT
                      ? failed(Failure::BadAddress)
                      : networkFailed(code);
    else if (!m_seen.head.ended())
        outcome = headFailure(code);
    else if (code != CURLE_OK)
        // The head framed a body that did not come whole.
        outcome = failed(Failure::ReplyCutShort);
    else if (m_seen.head.status() == 407 && m_proxy.http() && !m_secure)
        // A plain post goes to the proxy itself: its 407 is its own.
        outcome = signInFailure();
    else
        return answered(m_seen.head.status());
    if (outcome.networkErrorText.empty())
        outcome.networkErrorText = m_seen.error[0] ? m_seen.error : curl_easy_strerror(code);
    return outcome;
}

// The connection failed before the request could go out, with a proxy on the way.
HttpPostResult CurlPostExchange::proxyFailure(CURLcode code, long connectCode) const {
    if (connectCode == 407)
        return signInFailure();
    if (proxyCertificateRefused(code)) {
        HttpPostResult result = failed(Failure::ProxyUntrusted);
        result.certificateFault = certificateFault(m_seen.proxyVerifyResult, m_seen.error);
        return result;
    }
    // Once the server has spoken TLS through the proxy, what failed is the
    // server's; and a name that is unknown was the server's.
    if (serverSpokeTls() || code == CURLE_COULDNT_RESOLVE_HOST)
        return networkFailed(code);
    if (connectCode != 0 && connectCode / 100 != 2)
        return failed(Failure::ProxyRefused, static_cast<int>(connectCode));
    // A socks proxy's refusal, or an answer to the tunnel that is no HTTP.
    if (code == CURLE_PROXY || (connectCode == 0 && m_seen.proxyAnswered))
        return failed(Failure::ProxyRefused);
    // Not reached, closed without a word, or a tunnel that closed before
    // the server said anything through it.
    return failed(Failure::ProxyFailed);
}

// An HTTPS proxy's certificate was refused: the handshake with the proxy
// failed before it answered anything. curl tells some refusals as a failed
// handshake, as it does the server's: OpenSSL's verdict tells them apart.
bool CurlPostExchange::proxyCertificateRefused(CURLcode code) const {
    if (m_proxy.kind != ProxyChoice::Kind::Https || m_seen.proxyAnswered)
        return false;
    return code == CURLE_PEER_FAILED_VERIFICATION ||
           (code == CURLE_SSL_CONNECT_ERROR && m_seen.chain.fault() != 0);
}

// Whether the server spoke TLS through the proxy. An HTTPS proxy speaks TLS
// itself, before and around the tunnel: there it is the server's chain
// that tells.
bool CurlPostExchange::serverSpokeTls() const {
    if (m_proxy.kind == ProxyChoice::Kind::Https)
        return m_seen.chain.chains() > 1;
    return m_seen.tlsCameIn;
}

// The proxy asked for a sign-in: it refused the user and password of its
// address, or asked for one where the address gives none.
HttpPostResult CurlPostExchange::signInFailure() const {
    if (m_proxy.user.empty()) {
        HttpPostResult result = failed(Failure::ProxySignIn);
        result.networkErrorText = "The proxy " + m_proxy.name + " asks for a sign-in";
        return result;
    }
    HttpPostResult result = failed(Failure::ProxySignInRefused);
    result.networkErrorText =
        "The proxy " + m_proxy.name + " refused the user name and password of its address";
    return result;
}

// The connection was up, but the reply's head never came whole.
HttpPostResult CurlPostExchange::headFailure(CURLcode code) const {
    switch (code) {
    case CURLE_OUT_OF_MEMORY:
        // curl takes a line of a head up to a bound of its own.
        return failed(Failure::ReplyTooLarge);
    case CURLE_WEIRD_SERVER_REPLY:
        // curl refuses a length that is no number before it hands the line on.
        if (std::strstr(m_seen.error, "Content-Length"))
            return failed(Failure::ReplyMalformed);
        return failed(Failure::NotHttp);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
        // No status line, one curl cannot read, or a field it cannot.
        return failed(Failure::NotHttp);
    default:
        break;
    }
    // A plain post goes to an HTTP proxy: a close without a word is the proxy's.
    if (m_proxy.http() && !m_seen.head.statusSeen() && !m_secure)
        return failed(Failure::ProxyFailed);
    return failed(Failure::NoReply);
}

} // namespace Norvak::Platform
