#pragma once
#include "exchange/httpclient.h"

#include <string>

namespace Norvak::Platform {

// The upload's HTTP client over libcurl, run on the calling thread's event
// loop, so the windows keep painting and taking input while it waits; when
// post() returns nothing of the exchange is left running. The request goes
// out once over a connection of its own, as HTTP/1.1: curl cannot rewind its
// body, so it never posts it a second time. It follows no redirect, keeps no
// cookie, and never lets a TLS check go: the peer's certificate and its
// host name are checked against the system's certificates, or against the
// given bundle only. The proxy is the one the system names for the address
// (http_proxy, https_proxy and no_proxy among others; never one for the
// loopback), and a failure on its part is told as the proxy's.
class CurlHttpClient final : public Training::IHttpClient {
public:
    // caBundle: a file of the CA certificates to trust instead of the
    // system's; empty for the system's.
    explicit CurlHttpClient(std::string caBundle = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    Training::HttpPostResult post(const Training::HttpPost& request,
                                  Training::IHttpPostProgress& progress) override;
    bool busy() const override;
    void abort() override;

private:
    class Exchange;
    std::string m_caBundle;
    // The post under way, which lives in post()'s frame.
    Exchange* m_exchange = nullptr;
};

} // namespace Norvak::Platform
