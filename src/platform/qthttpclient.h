#pragma once
#include "exchange/httpclient.h"

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace Norvak::Platform {

// The upload's HTTP client over QNetworkAccessManager. A post runs in a local
// event loop, so the windows keep painting and taking input while it waits.
// It speaks HTTP/1.1, follows no redirect and never ignores a TLS error: the
// certificates trusted are those of the default TLS configuration.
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
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply* m_reply = nullptr;
    bool m_aborted = false;
};

} // namespace Norvak::Platform
