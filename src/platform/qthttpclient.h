#pragma once
#include "exchange/httpclient.h"

namespace Norvak::Platform {

// The upload's HTTP client: one HTTP/1.1 exchange of its own over QTcpSocket,
// or QSslSocket for https, run in a local event loop, so the windows keep
// painting and taking input while it waits. The request goes out once and is
// never sent again, whatever becomes of the connection; a reply counts only
// when all of it has come, as its head frames it. It follows no redirect and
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
    // The post under way, which lives in post()'s frame.
    Exchange* m_exchange = nullptr;
};

} // namespace Norvak::Platform
