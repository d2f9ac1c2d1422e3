// The proxies the upload's client takes as curl takes them: an address
// without a scheme is an HTTP proxy's, SOCKS4, SOCKS4a, SOCKS5 and HTTPS
// proxies carry the post, and a proxy of a kind the client cannot use, or
// an HTTPS proxy whose certificate is refused, stops it before anything is
// sent. The service has a name only the test's name server and the proxies
// know: a post that went past the proxy would ask for it.
#include "common/eventloop.h"
#include "curlposttest.h"
#include "namedservice.h"
#include "sim/webvoproxy.h"
#include "sim/webvoserver.h"
#include "webvocertificates.h"
#include "webvotestutil.h"

#include <QByteArray>
#include <QUrl>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using Norvak::Sim::WebvoProxy;
using Norvak::Test::NamedService;
using Norvak::Test::NoProgress;
using Norvak::Test::ProxyEnvironment;
using Norvak::Test::TestCertificates;
using Norvak::Test::uploadPost;
using Norvak::Training::HttpPostResult;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;
using Fault = HttpPostResult::CertificateFault;
using namespace std::chrono_literals;

namespace {

class CurlProxyKindsTest : public Norvak::Test::QtAppTest {
protected:
    // Posts to the service at `base` with only these proxy variables set.
    HttpPostResult post(const std::string& base,
                        const std::vector<std::pair<const char*, QByteArray>>& variables) {
        const ProxyEnvironment environment{QByteArray()};
        for (const auto& [variable, value] : variables)
            qputenv(variable, value);
        const Norvak::Test::Watchdog watchdog([this] { service->client.abort(); });
        return service->client.post(uploadPost(base, "body", 5s, path("reply.dat")), progress);
    }

    // How many requests reached the service, over either scheme.
    std::size_t reached() const { return service->server.requests().size() + service->tls.requests().size(); }

    void SetUp() override {
        QtAppTest::SetUp();
        service.emplace(dir / "certificates");
    }
    void TearDown() override {
        service.reset();
        QtAppTest::TearDown();
    }

    // Made in the test's folder.
    std::optional<NamedService> service;
    NoProgress progress;
};

// The request line that a proxy is asked for a post to `base`.
QByteArray httpProxyLine(const std::string& base) {
    const QUrl url(QString::fromStdString(base));
    if (url.scheme() == QLatin1String("https"))
        return "CONNECT webvo.test:" + QByteArray::number(url.port()) + " HTTP/1.1";
    return "POST " + QByteArray::fromStdString(base) +
           "/msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1";
}

// An address or a name without "scheme://", in any of the variables that
// name a proxy, in either case, is an HTTP proxy's: the post goes through
// it and never past it (the service's name is not looked up here). A proxy
// named localhost is a proxy like any other. A "://" that does not follow a
// scheme at the start is part of the address, and its user and password go
// to the proxy.
TEST_F(CurlProxyKindsTest, AProxyWithoutASchemeIsAnHttpProxy) {
    ASSERT_TRUE(service->ready());
    WebvoProxy proxy;
    ASSERT_TRUE(proxy.listen());
    service->routeThrough(proxy);
    const QByteArray port = QByteArray::number(QUrl(QString::fromLatin1(proxy.url())).port());
    const struct {
        const char* variable;
        std::vector<std::string> bases;
    } variables[] = {
        // For https too where no other variable names a proxy.
        {"http_proxy", {service->plain(), service->secure()}},
        {"HTTP_PROXY", {service->plain(), service->secure()}},
        {"https_proxy", {service->secure()}},
        {"HTTPS_PROXY", {service->secure()}},
        {"all_proxy", {service->plain(), service->secure()}},
        {"ALL_PROXY", {service->plain(), service->secure()}},
    };
    const struct {
        QByteArray written;
        QByteArray authorization; // what the proxy is told of a user and password
    } forms[] = {
        {"127.0.0.1:" + port, ""},
        {"localhost:" + port, ""},
        {"anna:pa55@127.0.0.1:" + port + "/x://y", "Basic YW5uYTpwYTU1"},
    };
    for (const auto& [written, authorization] : forms) {
        for (const auto& v : variables) {
            for (const std::string& base : v.bases) {
                SCOPED_TRACE(std::string(v.variable) + "=" + written.toStdString() + " for " + base);
                const std::size_t asked = proxy.requests().size();
                const std::size_t before = reached();
                const int questions = service->names.questions();
                const HttpPostResult result = post(base, {{v.variable, written}});
                EXPECT_EQ(result.outcome, Outcome::Answered) << result.networkErrorText;
                EXPECT_EQ(result.httpStatus, 200);
                ASSERT_EQ(proxy.requests().size(), asked + 1);
                EXPECT_EQ(proxy.requests().back().requestLine, httpProxyLine(base));
                EXPECT_EQ(proxy.requests().back().header("Proxy-Authorization"), authorization);
                EXPECT_EQ(reached(), before + 1);
                EXPECT_EQ(service->names.questions(), questions);
            }
        }
    }
}

// SOCKS4, SOCKS4a and SOCKS5 proxies, and an HTTP proxy behind TLS, carry
// the post to the service. A SOCKS4 proxy is told the service's address,
// which is looked up here; SOCKS4a and SOCKS5 proxies look the name up
// themselves, "socks5" and libproxy's "socks" too; an HTTPS proxy is asked
// as an HTTP proxy is, its certificate checked against the same CA.
TEST_F(CurlProxyKindsTest, SocksAndHttpsProxiesCarryThePost) {
    ASSERT_TRUE(service->ready());
    WebvoProxy socks;
    ASSERT_TRUE(socks.listen());
    socks.setAnswer(WebvoProxy::Answer::Socks);
    const TestCertificates::Files certificate =
        service->certificates().issue("proxy", TestCertificates::Issuer::TrustedCa, -1, 30);
    ASSERT_FALSE(certificate.certificate.isEmpty());
    WebvoProxy https(certificate.certificate, certificate.key);
    ASSERT_TRUE(https.listen());
    for (WebvoProxy* proxy : {&socks, &https})
        service->routeThrough(*proxy);
    const QByteArray at = socks.url().mid(7);
    const struct {
        const char* scheme;
        WebvoProxy* proxy;
        const char* told; // how the proxy is asked for the service, by name or address
        bool looksUp;     // the service's name is looked up here
    } cases[] = {
        {"socks5h", &socks, "SOCKS5 CONNECT webvo.test:", false},
        {"socks5", &socks, "SOCKS5 CONNECT webvo.test:", false},
        {"socks", &socks, "SOCKS5 CONNECT webvo.test:", false},
        {"socks4a", &socks, "SOCKS4A CONNECT webvo.test:", false},
        {"socks4", &socks, "SOCKS4 CONNECT 127.0.0.1:", true},
        {"https", &https, nullptr, false},
    };
    for (const auto& c : cases) {
        for (const std::string& base : {service->plain(), service->secure()}) {
            const bool secure = base == service->secure();
            const QByteArray address = c.proxy == &https ? https.url() : c.scheme + ("://" + at);
            SCOPED_TRACE(address.toStdString() + " for " + base);
            const std::size_t asked = c.proxy->requests().size();
            const std::size_t before = reached();
            const int questions = service->names.questions();
            const HttpPostResult result = post(base, {{secure ? "https_proxy" : "http_proxy", address}});
            EXPECT_EQ(result.outcome, Outcome::Answered)
                << static_cast<int>(result.failure) << " " << result.networkErrorText;
            EXPECT_EQ(result.httpStatus, 200);
            ASSERT_EQ(c.proxy->requests().size(), asked + 1);
            const QByteArray port = QByteArray::number(secure ? service->tls.port() : service->server.port());
            EXPECT_EQ(c.proxy->requests().back().requestLine, c.told ? c.told + port : httpProxyLine(base));
            EXPECT_EQ(reached(), before + 1);
            EXPECT_EQ(service->names.questions() > questions, c.looksUp);
        }
    }
}

// A SOCKS4 proxy takes an IPv4 address alone: where the service's name
// stands for ::1 too, the proxy is told its IPv4 address, and where it
// stands for none, the name is told unknown before the proxy is asked.
TEST_F(CurlProxyKindsTest, ASocks4ProxyIsToldAnIpv4Address) {
    service.emplace(dir / "certificates-v6", std::vector<Norvak::Test::KnownName>{
                                                 {"webvo.test", true, true}, {"v6.webvo.test", false, true}});
    ASSERT_TRUE(service->ready());
    WebvoProxy socks;
    ASSERT_TRUE(socks.listen());
    socks.setAnswer(WebvoProxy::Answer::Socks);
    service->routeThrough(socks);
    const QByteArray address = "socks4://" + socks.url().mid(7);
    for (const std::string& base : {service->plain(), service->secure()}) {
        SCOPED_TRACE(base);
        const std::size_t before = reached();
        const HttpPostResult result = post(base, {{"http_proxy", address}, {"https_proxy", address}});
        EXPECT_EQ(result.outcome, Outcome::Answered)
            << static_cast<int>(result.failure) << " " << result.networkErrorText;
        ASSERT_FALSE(socks.requests().empty());
        const quint16 port = base == service->plain() ? service->server.port() : service->tls.port();
        EXPECT_EQ(socks.requests().back().requestLine,
                  "SOCKS4 CONNECT 127.0.0.1:" + QByteArray::number(port));
        EXPECT_EQ(reached(), before + 1);
    }
    const int connections = socks.connections();
    const HttpPostResult result =
        post("http://v6.webvo.test:" + std::to_string(service->server.port()), {{"http_proxy", address}});
    EXPECT_EQ(result.outcome, Outcome::NetworkFailed);
    EXPECT_EQ(result.networkError, CURLE_COULDNT_RESOLVE_HOST) << result.networkErrorText;
    Norvak::Test::processFor(50ms);
    EXPECT_EQ(socks.connections(), connections);
    EXPECT_EQ(reached(), 2u);
}

// An HTTPS proxy whose certificate the client does not trust is told by
// what was found wrong with it, naming the proxy; nothing is asked of it,
// and nothing reaches the service.
TEST_F(CurlProxyKindsTest, AnHttpsProxysRefusedCertificateIsToldByWhatWasFound) {
    ASSERT_TRUE(service->ready());
    using Issuer = TestCertificates::Issuer;
    TestCertificates& made = service->certificates();
    const struct {
        const char* name;
        TestCertificates::Files certificate;
        Fault fault;
    } cases[] = {
        {"self-signed", made.issue("self", Issuer::Self, -1, 30), Fault::SelfSigned},
        {"of another CA", made.issue("other", Issuer::UnknownCa, -1, 30), Fault::UnknownIssuer},
        {"expired", made.issue("expired", Issuer::TrustedCa, -30, -2), Fault::Expired},
        {"not valid yet", made.issue("later", Issuer::TrustedCa, 2, 30), Fault::NotYetValid},
        {"made out to another name", made.issue("named", Issuer::TrustedCa, -1, 30, "DNS:proxy.test"),
         Fault::OtherName},
        // curl tells this one as a failed handshake.
        {"with a signature that does not match", made.issueBadlySigned("forged"), Fault::Other},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.certificate.certificate.isEmpty()) << c.name;
        WebvoProxy proxy(c.certificate.certificate, c.certificate.key);
        ASSERT_TRUE(proxy.listen());
        service->routeThrough(proxy);
        const QByteArray url = proxy.url();
        for (const std::string& base : {service->plain(), service->secure()}) {
            SCOPED_TRACE(std::string(c.name) + " for " + base);
            const std::size_t before = reached();
            const HttpPostResult result = post(base, {{"http_proxy", url}, {"https_proxy", url}});
            EXPECT_EQ(result.outcome, Outcome::Failed);
            EXPECT_EQ(result.failure, Failure::ProxyUntrusted) << result.networkErrorText;
            EXPECT_EQ(result.certificateFault, c.fault) << result.networkErrorText;
            EXPECT_EQ(result.proxy, url.mid(8).toStdString());
            EXPECT_EQ(reached(), before);
        }
        Norvak::Test::processFor(50ms);
        EXPECT_TRUE(proxy.requests().empty());
    }
}

// What an HTTPS proxy answers past its own handshake is told as the
// proxy's, as an HTTP proxy's answer is: its TLS is not the service's,
// while the service's certificate behind it is the service's.
TEST_F(CurlProxyKindsTest, WhatAnHttpsProxyAnswersIsToldAsTheProxys) {
    ASSERT_TRUE(service->ready());
    const TestCertificates::Files certificate =
        service->certificates().issue("proxy", TestCertificates::Issuer::TrustedCa, -1, 30);
    ASSERT_FALSE(certificate.certificate.isEmpty());
    using Kind = WebvoProxy::Fault;
    const struct {
        const char* name;
        Kind kind;
        QByteArray response;
        Failure failure;
        int status;
    } cases[] = {
        {"a sign-in", Kind::BasicSignIn, {}, Failure::ProxySignIn, 0},
        {"a refusal", Kind::Respond, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
         Failure::ProxyRefused, 403},
        {"an answer that is no HTTP", Kind::Respond, "garbage garbage\r\n\r\n", Failure::ProxyRefused, 0},
        {"a tunnel that closes", Kind::Respond, "HTTP/1.1 200 Connection established\r\n\r\n",
         Failure::ProxyFailed, 0},
        {"a close without a word", Kind::Respond, "", Failure::ProxyFailed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebvoProxy proxy(certificate.certificate, certificate.key);
        ASSERT_TRUE(proxy.listen());
        proxy.failWith(c.kind, c.response);
        const std::size_t before = reached();
        const HttpPostResult result = post(service->secure(), {{"https_proxy", proxy.url()}});
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.failure, c.failure) << result.networkErrorText;
        EXPECT_EQ(result.httpStatus, c.status);
        EXPECT_EQ(result.proxy, proxy.url().mid(8).toStdString());
        EXPECT_EQ(proxy.requests().size(), 1u);
        EXPECT_EQ(reached(), before);
    }

    // Past the proxy's handshake, a service whose certificate is refused is
    // the service's failure.
    const TestCertificates::Files expired = service->certificates().issue(
        "expired", TestCertificates::Issuer::TrustedCa, -30, -2, "DNS:webvo.test");
    ASSERT_FALSE(expired.certificate.isEmpty());
    Norvak::Sim::WebvoServer outOfDate(expired.certificate, expired.key);
    ASSERT_TRUE(outOfDate.listen());
    WebvoProxy proxy(certificate.certificate, certificate.key);
    ASSERT_TRUE(proxy.listen());
    proxy.route("webvo.test:" + QByteArray::number(outOfDate.port()), outOfDate.port());
    const HttpPostResult result =
        post("https://webvo.test:" + std::to_string(outOfDate.port()), {{"https_proxy", proxy.url()}});
    EXPECT_EQ(result.failure, Failure::UntrustedServer) << result.networkErrorText;
    EXPECT_EQ(result.certificateFault, Fault::Expired);
    EXPECT_EQ(result.host, "webvo.test");
    EXPECT_EQ(proxy.requests().size(), 1u);
    EXPECT_TRUE(outOfDate.requests().empty());
}

// A proxy of a kind the client cannot use, as the variables or libproxy's
// answer give it, is told by that kind, with its host and port and never
// its user or password; nothing is sent, to the proxy or past it, and no
// name is looked up.
TEST_F(CurlProxyKindsTest, AProxyOfAKindTheClientCannotUseStopsThePost) {
    ASSERT_TRUE(service->ready());
    WebvoProxy proxy;
    ASSERT_TRUE(proxy.listen());
    service->routeThrough(proxy);
    const QByteArray at = proxy.url().mid(7);
    const std::string plain = service->plain();
    const std::string secure = service->secure();
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> variables;
        std::string base;
        QByteArray named;
    } cases[] = {
        {"ftp in http_proxy", {{"http_proxy", "ftp://" + at}}, plain, "ftp://" + at},
        {"ftp in HTTPS_PROXY", {{"HTTPS_PROXY", "ftp://" + at}}, secure, "ftp://" + at},
        {"ftp in ALL_PROXY", {{"ALL_PROXY", "ftp://" + at}}, plain, "ftp://" + at},
        {"ftp with a user and password",
         {{"all_proxy", "FTP://anna:pa55@" + at + "/"}},
         secure,
         "ftp://" + at},
        {"an unknown scheme", {{"https_proxy", "gopher://" + at}}, secure, "gopher://" + at},
        {"a configuration where curl takes none",
         {{"ALL_PROXY", "pac+http://" + at + "/proxy.pac"}},
         plain,
         "pac+http://" + at},
        // No other variable names a proxy for https: http_proxy does.
        {"ftp in http_proxy for https", {{"http_proxy", "ftp://" + at}}, secure, "ftp://" + at},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " for " + c.base);
        const HttpPostResult result = post(c.base, c.variables);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.failure, Failure::ProxyUnusable) << result.networkErrorText;
        EXPECT_EQ(result.proxy, c.named.toStdString());
        for (const char* secret : {"anna", "pa55"})
            EXPECT_EQ(result.proxy.find(secret), std::string::npos) << secret;
    }
    Norvak::Test::processFor(100ms);
    EXPECT_EQ(proxy.connections(), 0);
    EXPECT_EQ(reached(), 0u);
    EXPECT_EQ(service->names.questions(), 0);
}

} // namespace
