#pragma once
// The web service of the proxy tests under a name that only the test's name
// server and the proxies the test routes know, so that a post that went
// direct would be seen asking for it.
#include "curllookupstandins.h"
#include "platform/curlhttpclient.h"
#include "sim/webvoproxy.h"
#include "sim/webvoserver.h"
#include "webvocertificates.h"

#include <QByteArray>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Test {

// The service under a name that the test's name server and the proxies
// the test routes know alone ("webvo.test"), over plain HTTP and over TLS
// with a certificate for that name from a CA the client trusts; and the
// client that posts to it, whose name lookups ask the test's name server,
// where the name stands for 127.0.0.1, or the names `known` gives.
class NamedService {
public:
    explicit NamedService(const std::filesystem::path& certificates,
                          std::vector<KnownName> known = {{"webvo.test"}})
        : m_made(certificates), m_certificate(m_made.issue("service", TestCertificates::Issuer::TrustedCa, -1,
                                                           30, "DNS:webvo.test")),
          tls(m_certificate.certificate, m_certificate.key),
          names(std::chrono::milliseconds(0), std::move(known)),
          client({m_made.caBundle(), names.resolverSetUp()},
                 Platform::CurlHttpClient::modulePlacesOfProgram()) {
        m_ready = m_made.made() && !m_certificate.certificate.isEmpty() && server.listen() && tls.listen() &&
                  names.listening();
        server.setReply(200, "reply");
        tls.setReply(200, "reply");
    }

    bool ready() const { return m_ready; }
    // The certificates of the CA the client trusts, and of others.
    TestCertificates& certificates() { return m_made; }
    // Lets `proxy` reach the service by its name, and by its address as a
    // SOCKS4 proxy is told it.
    void routeThrough(Sim::WebvoProxy& proxy) {
        for (const quint16 port : {server.port(), tls.port()}) {
            proxy.route("webvo.test:" + QByteArray::number(port), port);
            proxy.route("127.0.0.1:" + QByteArray::number(port), port);
        }
    }
    std::string plain() const { return "http://webvo.test:" + std::to_string(server.port()); }
    std::string secure() const { return "https://webvo.test:" + std::to_string(tls.port()); }

private:
    // First: the servers and the client are made with them.
    TestCertificates m_made;
    TestCertificates::Files m_certificate;
    bool m_ready = false;

public:
    Sim::WebvoServer server;
    Sim::WebvoServer tls;
    SlowNameServer names;
    Platform::CurlHttpClient client;
};

} // namespace Norvak::Test
