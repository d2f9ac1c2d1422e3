#pragma once
#include "exchange/httpclient.h"
#include "platform/http/httpmodule.h"

namespace Norvak::Platform {

class CurlPostExchange;

// The upload's HTTP client over libcurl, run on the calling thread's event
// loop, so the windows keep painting and taking input while it waits; when
// post() returns nothing of the exchange is left waiting for: a proxy
// configuration or a name lookup that has not answered within the post's
// limits is left behind on a thread of its own, and while a proxy
// configuration is left behind no other is asked (ProxyTurn). The request
// goes out once over a connection of its own, as HTTP/1.1: curl cannot
// rewind its body, so it never posts it a second time. It follows no
// redirect, keeps no cookie, and never lets a TLS check go: the peer's
// certificate and its host name are checked against the system's
// certificates, or against the given bundle only, an HTTPS proxy's too. The
// proxy is the one the proxy variables name for the address, else those
// the desktop's settings name (configuredProxiesFor; never one for the
// loopback), taken in their order: one that takes no connection gives way
// to the next, and the first that takes it carries the post, whatever it
// answers. A failure on the proxy's part, or a time-out on the way through
// it, is told naming it; a proxy whose address cannot be read, or of a kind
// the client cannot use, stops the post before anything is sent. A
// certificate that is refused is told with what was found wrong with it.
class CurlPostClient final : public Training::IHttpClient {
public:
    explicit CurlPostClient(HttpModuleOptions options);
    ~CurlPostClient() override;
    CurlPostClient(const CurlPostClient&) = delete;
    CurlPostClient& operator=(const CurlPostClient&) = delete;

    Training::HttpPostResult post(const Training::HttpPost& request,
                                  Training::IHttpPostProgress& progress) override;
    bool busy() const override;
    void abort() override;

private:
    HttpModuleOptions m_options;
    // The post under way, which lives in post()'s frame.
    CurlPostExchange* m_exchange = nullptr;
};

} // namespace Norvak::Platform
