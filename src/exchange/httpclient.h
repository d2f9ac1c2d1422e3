#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace Norvak::Training {

// What a post reports while it runs, on the thread that called post().
class IHttpPostProgress {
public:
    // The connection is up, and for https its encrypted channel too.
    // Called at most once per post.
    virtual void connected() = 0;
    // So many bytes of the body have been handed to the network in all.
    virtual void bodySent(std::uint64_t bytesSent) = 0;

protected:
    ~IHttpPostProgress() = default;
};

// One POST of bytes in memory, with its reply body written to a file.
struct HttpPost {
    std::string url;
    std::string contentType;
    // Sent as it stands; its size is the Content-Length. The client copies
    // of it only what the network takes.
    std::string body;
    // Receives the reply's body; created or emptied.
    std::string replyFile;
    // The post fails when nothing is sent or heard for this long.
    std::chrono::milliseconds timeout{60000};
    // And when it has not ended within this long, however the bytes trickle.
    // Both count from a millisecond up to the longest span a client's timer
    // takes; a longer one is cut to that.
    std::chrono::milliseconds totalTimeout{std::chrono::minutes(10)};
    // A longer reply body fails the post as soon as so many bytes have come.
    std::uint64_t maxReplyBytes = 1024 * 1024;
};

struct HttpPostResult {
    enum class Outcome {
        // The server answered; the body is in the reply file.
        Answered,
        // No connection to the server could be made: refused, unknown host,
        // a TLS handshake that failed and the like; see networkError.
        NetworkFailed,
        // Ended on our side: see failure.
        Failed,
    };
    enum class Failure {
        None,
        Busy,
        // The client's own part could not be loaded; networkErrorText says why.
        Unavailable,
        // The address is no http or https address the client can use.
        BadAddress,
        // Nothing was sent or heard for the time-out, or the whole post
        // outlasted its limit. silent says who did not answer; proxy names
        // the proxy on the way, if any.
        TimedOut,
        // The server's certificate is not trusted; host names the server and
        // certificateFault says what was found. Nothing was sent.
        UntrustedServer,
        // A proxy on the way asked for a sign-in, which the client does not
        // give. This and the next nine are the proxy's failures
        // (isProxyFailure) and name the proxy in proxy.
        ProxySignIn,
        // A proxy on the way refused the user name and password that its
        // address in the settings gives.
        ProxySignInRefused,
        // The settings name a proxy whose address cannot be read: nothing
        // was sent, to it or past it. proxy holds what of the address could
        // be read, its host and port where they could; proxyAddressFault
        // says why.
        ProxyUnreadable,
        // A proxy on the way could not be reached, or it broke off.
        ProxyFailed,
        // The name of the proxy on the way cannot be found. Nothing was sent.
        ProxyUnknown,
        // A proxy on the way answered that it does not pass the post on: its
        // HTTP status is in httpStatus, or 0 when its answer had none.
        ProxyRefused,
        // The certificate of an HTTPS proxy on the way is not trusted;
        // certificateFault says what was found. Nothing was sent past it.
        ProxyUntrusted,
        // The settings name a proxy of a kind the client cannot use: nothing
        // was sent. proxy holds its scheme, host and port ("ftp://host:21").
        ProxyUnusable,
        // The settings list proxies to try in turn, and none of them took
        // the connection: proxy names those tried, by host and port, parted
        // by ", ". Nothing was sent.
        ProxiesUnreached,
        // As ProxiesUnreached, where the list goes direct as well after
        // them, and the server did not take the connection either.
        WaysUnreached,
        // The reply's head or body is longer than the client takes.
        ReplyTooLarge,
        ReplyUnwritable,
        // The reply states a length that is no number of bytes, or two.
        ReplyMalformed,
        // The connection ended before an HTTP reply had come: nothing came,
        // or only part of a head.
        NoReply,
        // What came is no HTTP reply the client takes: no status line, a
        // status no HTTP server gives, or a head it could not read.
        NotHttp,
        // The connection ended before the whole reply, as its head framed
        // it, had come.
        ReplyCutShort,
        Aborted,
    };

    // What the check of an untrusted server's or proxy's certificate found.
    enum class CertificateFault {
        None,
        Expired,
        NotYetValid,
        SelfSigned,
        // Its issuer, or the CA its chain ends in, is none the client trusts.
        UnknownIssuer,
        // Made out to names other than the one the address gives.
        OtherName,
        // Something else: a bad signature, a revoked certificate and the like.
        Other,
    };

    // What keeps a proxy's address from being read.
    enum class ProxyAddressFault {
        None,
        // A plain "@", "/", "?" or "#" in its user name or password.
        UserOrPassword,
        // A port that is no number a port can be.
        Port,
        // A blank in its host or port.
        Blank,
        // A blank in its user name or password, which is written %20 there.
        BlankInSignIn,
        // Something else: no host, or one that cannot be a host.
        Other,
    };

    // True for a failure on the part of a proxy on the way.
    static constexpr bool isProxyFailure(Failure failure) {
        switch (failure) {
        case Failure::ProxySignIn:
        case Failure::ProxySignInRefused:
        case Failure::ProxyUnreadable:
        case Failure::ProxyFailed:
        case Failure::ProxyUnknown:
        case Failure::ProxyRefused:
        case Failure::ProxyUntrusted:
        case Failure::ProxyUnusable:
        case Failure::ProxiesUnreached:
        case Failure::WaysUnreached:
            return true;
        default:
            return false;
        }
    }

    Outcome outcome = Outcome::Failed;
    Failure failure = Failure::None;
    // The HTTP status of an answer, or of a proxy's refusal.
    int httpStatus = 0;
    // The client's number of a network failure: the connection was refused,
    // the host not found, the server's certificate refused and the like. Always below
    // 100, so that it never reads as an HTTP status; the failures above
    // stand for the others.
    int networkError = 0;
    // The client's description of a network failure or of another end on
    // the network's side, for the error log.
    std::string networkErrorText;
    // The host of the server, where a failure names it.
    std::string host;
    CertificateFault certificateFault = CertificateFault::None;
    ProxyAddressFault proxyAddressFault = ProxyAddressFault::None;
    // The proxy of a failure on its part or of a time-out on the way
    // through it, by its host and port as the system's settings name it
    // (with its scheme for one of a kind the client cannot use); never with
    // a user or password.
    std::string proxy;

    // Who did not answer when a post TimedOut.
    enum class Silent {
        // The web service, or the way to it once the way was known.
        Service,
        // The name server, asked for the address of the proxy that proxy
        // names: nothing was sent.
        ProxyName,
        // The proxy configuration, asked which proxy to take: nothing was
        // sent. proxyConfiguration names its address where a proxy
        // variable gives one.
        ProxyConfiguration,
    };
    Silent silent = Silent::Service;
    // The proxy configuration's address ("http://host:port/proxy.pac"),
    // never with a user or password; empty for the desktop's settings.
    std::string proxyConfiguration;
};

// The blocking HTTP post of the web-service upload. The platform supplies it;
// while a post runs the program's windows keep working.
class IHttpClient {
public:
    virtual ~IHttpClient() = default;

    // Returns when the exchange is over. The request goes out once: however
    // the connection ends, it is never sent again. One post at a time: a
    // post asked for while another runs fails at once as Busy.
    virtual HttpPostResult post(const HttpPost& request, IHttpPostProgress& progress) = 0;
    // True while a post runs.
    virtual bool busy() const = 0;
    // Stops the post under way, which then ends as Aborted. Nothing when idle.
    virtual void abort() = 0;
};

} // namespace Norvak::Training
