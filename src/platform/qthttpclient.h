#pragma once
#include "exchange/httpclient.h"

#include <memory>

class QNetworkAccessManager;

namespace Norvak::Platform {

// The upload's HTTP client over QNetworkAccessManager, run in a local event
// loop, so the windows keep painting and taking input while it waits. Qt
// frames the reply, speaks TLS and picks the proxy for each address as the
// system names it (http_proxy, https_proxy and no_proxy among others). The
// request goes out once: its body cannot be read a second time, so where Qt
// would post it again the post fails instead. It follows no redirect and
// never ignores a TLS error: the certificates trusted are those of the
// default TLS configuration, and the server must hold the host's name.
class QtHttpClient final : public Training::IHttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;
    QtHttpClient(const QtHttpClient&) = delete;
    QtHttpClient& operator=(const QtHttpClient&) = delete;

    Training::HttpPostResult post(const Training::HttpPost& request,
                                  Training::IHttpPostProgress& progress) override;
    bool busy() const override;
    void abort() override;

private:
    class Exchange;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // The post under way, which lives in post()'s frame.
    Exchange* m_exchange = nullptr;
};

} // namespace Norvak::Platform
