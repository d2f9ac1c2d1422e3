// The upload's client behind the proxy that the proxy variables name. The
// service has a name only the proxy knows, as no proxy is asked for the
// loopback.
#include "platform/curlhttpclient.h"

#include "common/eventloop.h"
#include "curlposttest.h"
#include "namedservice.h"
#include "sim/webvoproxy.h"
#include "sim/webvoserver.h"
#include "webvotestutil.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using Norvak::Sim::WebvoProxy;
using Norvak::Sim::WebvoServer;
using Norvak::Test::NamedService;
using Norvak::Test::NoProgress;
using Norvak::Test::uploadPost;
using Norvak::Training::HttpPost;
using Norvak::Training::HttpPostResult;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;
using namespace std::chrono_literals;

namespace {

class CurlHttpProxyTest : public Norvak::Test::CurlPostTest<NoProgress> {
protected:
    HttpPost request(const char* base, const std::string& body = "body") {
        return CurlPostTest<NoProgress>::request(base, body, 20s);
    }
};

// http goes to the proxy in absolute form, https through a tunnel to port
// 443, each asked once; the proxy's user and password in its address go
// along in plain.
TEST_F(CurlHttpProxyTest, ThePostGoesThroughTheProxyTheEnvironmentNames) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "reply bytes");
    // Its certificate names 127.0.0.1 and localhost, not the name asked for.
    WebvoServer tls(Norvak::Test::webvoFixture("server.pem"), Norvak::Test::webvoFixture("server.key"));
    ASSERT_TRUE(tls.listen());
    WebvoProxy proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.route("webvo.test:80", server.port());
    proxy.route("webvo.test:443", tls.port());
    const Norvak::Test::ProxyEnvironment environment(proxy.url().replace("http://", "http://anna:pa55@"));

    const HttpPostResult plain = post(request("http://webvo.test"));
    ASSERT_EQ(plain.outcome, Outcome::Answered)
        << static_cast<int>(plain.failure) << " " << plain.networkErrorText;
    EXPECT_EQ(plain.httpStatus, 200);
    EXPECT_EQ(readBytes(path("reply.dat")), "reply bytes");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].requestLine,
              "POST http://webvo.test/msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1");
    EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), "Basic YW5uYTpwYTU1");
    EXPECT_EQ(proxy.posts(), 1);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.posts(), 1);
    EXPECT_EQ(server.requests()[0].body, "body");

    // The tunnel reaches a server that holds another name: refused, and as
    // the server's failure, not the proxy's.
    const HttpPostResult secure = post(request("https://webvo.test"));
    EXPECT_EQ(secure.outcome, Outcome::Failed);
    EXPECT_EQ(secure.failure, Failure::UntrustedServer);
    EXPECT_EQ(secure.host, "webvo.test");
    EXPECT_EQ(secure.networkError, CURLE_PEER_FAILED_VERIFICATION) << secure.networkErrorText;
    EXPECT_NE(secure.networkErrorText.find("host name"), std::string::npos) << secure.networkErrorText;
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_TRUE(proxy.requests()[1].requestLine.startsWith("CONNECT webvo.test:443 "))
        << proxy.requests()[1].requestLine.toStdString();
    EXPECT_EQ(proxy.requests()[1].header("Proxy-Authorization"), "Basic YW5uYTpwYTU1");
    EXPECT_EQ(proxy.posts(), 1);
    EXPECT_TRUE(tls.requests().empty());
}

// Whatever stops the post on the proxy's part is told as the proxy's,
// naming it by host and port, at once rather than at the time-out, after a
// single request to it: a sign-in of any scheme (the upload gives none), a
// refusal, an answer that is no HTTP, a tunnel or a connection that closes,
// a proxy that is not there.
TEST_F(CurlHttpProxyTest, WhatTheProxyDoesIsToldAsTheProxys) {
    const auto signIn = &WebvoProxy::signInAnswer;
    const QByteArray connectionBased =
        signIn("Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Negotiate\r\n");
    using Kind = WebvoProxy::Fault;
    const struct {
        const char* name;
        const char* base;
        Kind kind;
        QByteArray response;
        bool holdOpen;
        Failure failure;
        int status;
    } cases[] = {
        {"Basic", "http://webvo.test", Kind::BasicSignIn, {}, false, Failure::ProxySignIn, 0},
        {"Basic", "https://webvo.test", Kind::BasicSignIn, {}, false, Failure::ProxySignIn, 0},
        {"NTLM or Negotiate", "http://webvo.test", Kind::Respond, connectionBased, true, Failure::ProxySignIn,
         0},
        {"NTLM or Negotiate", "https://webvo.test", Kind::Respond, connectionBased, true,
         Failure::ProxySignIn, 0},
        {"Negotiate", "http://webvo.test", Kind::Respond, signIn("Proxy-Authenticate: Negotiate\r\n"), false,
         Failure::ProxySignIn, 0},
        {"Digest", "http://webvo.test", Kind::Respond,
         signIn("Proxy-Authenticate: Digest realm=\"p\", nonce=\"n\"\r\n"), false, Failure::ProxySignIn, 0},
        {"Digest", "https://webvo.test", Kind::Respond,
         signIn("Proxy-Authenticate: Digest realm=\"p\", nonce=\"n\"\r\n"), false, Failure::ProxySignIn, 0},
        {"a refusal", "https://webvo.test", Kind::Respond,
         "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", false, Failure::ProxyRefused, 403},
        {"a bad gateway", "https://webvo.test", Kind::Respond,
         "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", false, Failure::ProxyRefused, 502},
        {"an answer that is no HTTP", "https://webvo.test", Kind::Respond, "garbage garbage\r\n\r\n", false,
         Failure::ProxyRefused, 0},
        {"a SOCKS5 refusal", "https://webvo.test", Kind::Socks, {}, false, Failure::ProxyRefused, 0},
        {"a SOCKS5 refusal", "http://webvo.test", Kind::Socks, {}, false, Failure::ProxyRefused, 0},
        {"a tunnel that closes", "https://webvo.test", Kind::Respond,
         "HTTP/1.1 200 Connection established\r\n\r\n", false, Failure::ProxyFailed, 0},
        {"a close without a word", "https://webvo.test", Kind::Respond, "", false, Failure::ProxyFailed, 0},
        {"a close without a word", "http://webvo.test", Kind::Respond, "", false, Failure::ProxyFailed, 0},
        {"nobody listening", "https://webvo.test", Kind::Absent, {}, false, Failure::ProxyFailed, 0},
        {"nobody listening", "http://webvo.test", Kind::Absent, {}, false, Failure::ProxyFailed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + c.base);
        WebvoProxy proxy;
        ASSERT_TRUE(proxy.listen());
        const QByteArray url = proxy.failWith(c.kind, c.response, c.holdOpen);
        ASSERT_FALSE(url.isEmpty());
        const Norvak::Test::ProxyEnvironment environment(url);
        const HttpPostResult result = post(request(c.base));
        EXPECT_EQ(result.outcome, Outcome::Failed) << result.httpStatus;
        EXPECT_EQ(result.failure, c.failure) << result.networkErrorText;
        EXPECT_EQ(result.httpStatus, c.status);
        const QUrl named(QString::fromLatin1(url));
        EXPECT_EQ(result.proxy, named.host().toStdString() + ":" + std::to_string(named.port()));
        EXPECT_FALSE(client.busy());
        // One request, and none after the post has ended.
        Norvak::Test::processFor(200ms);
        EXPECT_EQ(proxy.requests().size(), c.kind == Kind::Absent ? 0u : 1u);
        EXPECT_LE(proxy.posts(), 1);
    }
}

// A proxy that asks for a sign-in although its address gives a user and
// password has refused them, and is told so; where the address gives none,
// it asked for a sign-in the upload does not give.
TEST_F(CurlHttpProxyTest, AProxyThatRefusesTheGivenUserAndPasswordIsToldSo) {
    const struct {
        const char* name;
        const char* base;
        QByteArray response;
        bool credentials;
        Failure failure;
    } cases[] = {
        {"Basic", "http://webvo.test", {}, true, Failure::ProxySignInRefused},
        {"Basic", "https://webvo.test", {}, true, Failure::ProxySignInRefused},
        {"Digest", "https://webvo.test",
         WebvoProxy::signInAnswer("Proxy-Authenticate: Digest realm=\"p\", nonce=\"n\"\r\n"), true,
         Failure::ProxySignInRefused},
        {"Basic", "http://webvo.test", {}, false, Failure::ProxySignIn},
        {"Basic", "https://webvo.test", {}, false, Failure::ProxySignIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + c.base + (c.credentials ? ", signed in" : ""));
        WebvoProxy proxy;
        ASSERT_TRUE(proxy.listen());
        const QByteArray url = c.response.isEmpty() ? proxy.failWith(WebvoProxy::Fault::BasicSignIn)
                                                    : proxy.failWith(WebvoProxy::Fault::Respond, c.response);
        const Norvak::Test::ProxyEnvironment environment(
            c.credentials ? QByteArray(url).replace("http://", "http://anna:pa55@") : url);
        const HttpPostResult result = post(request(c.base));
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.failure, c.failure) << result.networkErrorText;
        EXPECT_EQ(result.proxy, "127.0.0.1:" + std::to_string(QUrl(QString::fromLatin1(url)).port()));
        ASSERT_EQ(proxy.requests().size(), 1u);
        EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"),
                  c.credentials ? "Basic YW5uYTpwYTU1" : "");
    }
}

// A proxy address that cannot be read, as a user name or password that
// holds a plain "@" or "/" makes it, or a port out of range, or a blank,
// stops the post before anything is sent: to the proxy, or past it to the
// service, which would have answered. The proxy is named by what can be
// read of it, never by its user or password, and what keeps it from being
// read is told: the user name or password only where they are the cause.
TEST_F(CurlHttpProxyTest, AProxyAddressThatCannotBeReadStopsThePostBeforeAnythingIsSent) {
    NamedService service(dir / "certificates");
    ASSERT_TRUE(service.ready());
    WebvoProxy proxy;
    ASSERT_TRUE(proxy.listen());
    service.routeThrough(proxy);
    const std::string at = proxy.url().mid(7).toStdString();
    const std::string port = std::to_string(QUrl(QString::fromLatin1(proxy.url())).port());
    using Fault = HttpPostResult::ProxyAddressFault;
    const struct {
        const char* name;
        std::string address;
        std::string named;
        Fault fault;
    } cases[] = {
        {"an @ in the password", "http://anna:p@ss@" + at, at, Fault::UserOrPassword},
        {"an @ and a / in the password", "http://anna:p@ss/w0rd@" + at, at, Fault::UserOrPassword},
        {"an @ in the user name", "http://an@na:pa55@" + at, at, Fault::UserOrPassword},
        {"a password that starts as a port", "http://anna:80?ss@" + at, at, Fault::UserOrPassword},
        {"an @ in a SOCKS5 proxy's password", "socks5://anna:p@ss@" + at, at, Fault::UserOrPassword},
        {"an @ in the password of a proxy at [::1]", "http://anna:p@ss@[::1]:3128", "[::1]:3128",
         Fault::UserOrPassword},
        {"an @ in the password, no scheme", "anna:p@ss@" + at, at, Fault::UserOrPassword},
        // What stands before a "://" there is no scheme.
        {"a :// in the password, no scheme", "anna:pa://55@" + at, at, Fault::UserOrPassword},
        {"a port out of range", "http://127.0.0.1:99999", "127.0.0.1:99999", Fault::Port},
        {"a port out of range, no scheme", "127.0.0.1:99999", "127.0.0.1:99999", Fault::Port},
        {"a port that is no number, with a user and password", "http://anna:pa55@127.0.0.1:31x",
         "127.0.0.1:31x", Fault::Port},
        {"a blank at the end", "http://" + at + " ", at + " ", Fault::Blank},
        {"a blank before the port, with a user and password", "anna:pa55@127.0.0.1 :" + port,
         "127.0.0.1 :" + port, Fault::Blank},
        // Qt reads the blank over, where curl takes none.
        {"a blank inside a dotted address, with a user and password", "http://anna:pa55@127.0. 0.1:" + port,
         "127.0. 0.1:" + port, Fault::Blank},
        {"a blank inside a dotted address, no scheme", "anna:pa55@127.0. 0.1:" + port, "127.0. 0.1:" + port,
         Fault::Blank},
        {"a blank in the password", "http://anna:pa 55@" + at, at, Fault::BlankInSignIn},
        {"a blank in the user name, no scheme", "an na:pa55@" + at, at, Fault::BlankInSignIn},
        {"no host, with a user and password", "http://anna:pa55@:" + port, ":" + port, Fault::Other},
    };
    const std::vector<std::vector<const char*>> variables = {{"http_proxy", "https_proxy"}, {"ALL_PROXY"}};
    for (const auto& c : cases) {
        for (const std::string& base : {service.plain(), service.secure()}) {
            for (const std::vector<const char*>& set : variables) {
                SCOPED_TRACE(std::string(c.name) + " for " + base + " in " + set.front());
                const Norvak::Test::ProxyEnvironment environment(QByteArray::fromStdString(c.address), set);
                const Norvak::Test::Watchdog watchdog([&service] { service.client.abort(); });
                const HttpPostResult result =
                    service.client.post(uploadPost(base, "body", 5s, path("reply.dat")), progress);
                EXPECT_EQ(result.outcome, Outcome::Failed);
                EXPECT_EQ(result.failure, Failure::ProxyUnreadable) << result.networkErrorText;
                EXPECT_EQ(result.proxy, c.named);
                EXPECT_EQ(result.proxyAddressFault, c.fault) << static_cast<int>(result.proxyAddressFault);
                for (const char* secret :
                     {"anna", "an@na", "an na", "p@ss", "pa55", "pa 55", "w0rd", "?ss"}) {
                    EXPECT_EQ(result.proxy.find(secret), std::string::npos) << secret;
                    EXPECT_EQ(result.networkErrorText.find(secret), std::string::npos) << secret;
                }
            }
        }
    }
    Norvak::Test::processFor(100ms);
    EXPECT_TRUE(service.server.requests().empty());
    EXPECT_TRUE(service.tls.requests().empty());
    EXPECT_EQ(proxy.connections(), 0);
    EXPECT_EQ(service.names.questions(), 0);
}

// ALL_PROXY (or all_proxy, which goes first) names the proxy where no
// variable of the address's own scheme names one, as curl has it: the post
// reaches that proxy and goes no other way. The scheme's own variable wins
// over it, and a host that no_proxy (or NO_PROXY) exempts is posted to
// directly, as is one where the variable taken says "direct://".
TEST_F(CurlHttpProxyTest, AllProxyNamesTheProxyWhereNoVariableOfTheSchemeDoes) {
    NamedService service(dir / "certificates");
    ASSERT_TRUE(service.ready());
    WebvoProxy all;
    WebvoProxy own;
    for (WebvoProxy* proxy : {&all, &own}) {
        ASSERT_TRUE(proxy->listen());
        service.routeThrough(*proxy);
    }
    const std::string plain = service.plain();
    const std::string secure = service.secure();
    enum class Way { All, Own, Direct };
    const QByteArray allUrl = all.url();
    const QByteArray ownUrl = own.url();
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> variables;
        std::string base;
        Way way;
    } cases[] = {
        {"ALL_PROXY alone, http", {{"ALL_PROXY", allUrl}}, plain, Way::All},
        {"ALL_PROXY alone, https", {{"ALL_PROXY", allUrl}}, secure, Way::All},
        {"all_proxy alone", {{"all_proxy", allUrl}}, plain, Way::All},
        {"all_proxy before ALL_PROXY", {{"all_proxy", allUrl}, {"ALL_PROXY", ownUrl}}, secure, Way::All},
        {"http_proxy wins for http", {{"http_proxy", ownUrl}, {"ALL_PROXY", allUrl}}, plain, Way::Own},
        {"https_proxy wins for https", {{"https_proxy", ownUrl}, {"ALL_PROXY", allUrl}}, secure, Way::Own},
        {"HTTPS_PROXY wins for https", {{"HTTPS_PROXY", ownUrl}, {"ALL_PROXY", allUrl}}, secure, Way::Own},
        {"https_proxy is not http's", {{"https_proxy", ownUrl}, {"ALL_PROXY", allUrl}}, plain, Way::All},
        {"http_proxy is not https's", {{"http_proxy", ownUrl}, {"ALL_PROXY", allUrl}}, secure, Way::All},
        {"an empty variable of the scheme", {{"https_proxy", ""}, {"ALL_PROXY", allUrl}}, secure, Way::All},
        {"no_proxy names the host",
         {{"ALL_PROXY", allUrl}, {"no_proxy", "other.test,webvo.test"}},
         plain,
         Way::Direct},
        {"NO_PROXY names its domain", {{"ALL_PROXY", allUrl}, {"NO_PROXY", ".test"}}, secure, Way::Direct},
        {"no_proxy names another host", {{"ALL_PROXY", allUrl}, {"no_proxy", "vo.test"}}, plain, Way::All},
        // Where curl would refuse the address.
        {"direct:// in the scheme's variable",
         {{"https_proxy", "direct://"}, {"ALL_PROXY", allUrl}},
         secure,
         Way::Direct},
        {"DIRECT:// in ALL_PROXY", {{"ALL_PROXY", "DIRECT://"}}, plain, Way::Direct},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Norvak::Test::ProxyEnvironment environment{QByteArray()};
        for (const auto& [variable, value] : c.variables)
            qputenv(variable, value);
        const std::size_t viaAll = all.requests().size();
        const std::size_t viaOwn = own.requests().size();
        const std::size_t reached = service.server.requests().size() + service.tls.requests().size();
        const int asked = service.names.questions();
        const Norvak::Test::Watchdog watchdog([&service] { service.client.abort(); });
        const HttpPostResult result =
            service.client.post(uploadPost(c.base, "body", 10s, path("reply.dat")), progress);
        EXPECT_EQ(result.outcome, Outcome::Answered) << result.networkErrorText;
        EXPECT_EQ(result.httpStatus, 200);
        EXPECT_EQ(all.requests().size() - viaAll, c.way == Way::All ? 1u : 0u);
        EXPECT_EQ(own.requests().size() - viaOwn, c.way == Way::Own ? 1u : 0u);
        EXPECT_EQ(service.server.requests().size() + service.tls.requests().size() - reached, 1u);
        // Only a post that goes direct looks the service's name up itself.
        EXPECT_EQ(service.names.questions() > asked, c.way == Way::Direct);
    }
}

// This computer is reached directly whatever the proxy variables say, by
// its name "localhost" or an address of the loopback; a name below
// "localhost" is a name like any other, which the proxy is asked for.
TEST_F(CurlHttpProxyTest, OnlyThisComputerIsReachedPastTheProxy) {
    NamedService service(dir / "certificates");
    ASSERT_TRUE(service.ready());
    WebvoProxy proxy;
    ASSERT_TRUE(proxy.listen());
    const std::string port = std::to_string(service.server.port());
    proxy.route(QByteArray::fromStdString("localhost.example.org:" + port), service.server.port());
    const struct {
        std::string base;
        bool direct;
    } cases[] = {
        {"http://localhost:" + port, true},
        {"http://LocalHost:" + port, true},
        {"http://127.0.0.1:" + port, true},
        {"http://localhost.example.org:" + port, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const Norvak::Test::ProxyEnvironment environment(proxy.url());
        const std::size_t asked = proxy.requests().size();
        const std::size_t reached = service.server.requests().size();
        const int questions = service.names.questions();
        const Norvak::Test::Watchdog watchdog([&service] { service.client.abort(); });
        const HttpPostResult result =
            service.client.post(uploadPost(c.base, "body", 10s, path("reply.dat")), progress);
        EXPECT_EQ(result.outcome, Outcome::Answered)
            << static_cast<int>(result.failure) << " " << result.networkErrorText;
        EXPECT_EQ(service.server.requests().size(), reached + 1);
        EXPECT_EQ(proxy.requests().size(), asked + (c.direct ? 0u : 1u));
        // The proxy looks the name up; this computer's name is this computer's.
        if (!c.direct) {
            EXPECT_EQ(service.names.questions(), questions);
        }
    }
}

// A proxy that takes the connection and never answers ends the post at its
// time-out, naming the proxy, whether at 127.0.0.1 or at [::1].
TEST_F(CurlHttpProxyTest, ASilentProxyIsNamedWhenThePostTimesOut) {
    QTcpServer probe;
    const bool v6 = probe.listen(QHostAddress::LocalHostIPv6, 0);
    probe.close();
    const struct {
        QHostAddress address;
        const char* shown;
    } proxies[] = {{QHostAddress::LocalHost, "127.0.0.1"}, {QHostAddress::LocalHostIPv6, "[::1]"}};
    for (const auto& p : proxies) {
        if (p.address == QHostAddress::LocalHostIPv6 && !v6)
            continue;
        for (const char* base : {"http://webvo.test", "https://webvo.test"}) {
            SCOPED_TRACE(std::string(p.shown) + " for " + base);
            QTcpServer silent;
            ASSERT_TRUE(silent.listen(p.address, 0));
            const std::string named = std::string(p.shown) + ":" + std::to_string(silent.serverPort());
            const Norvak::Test::ProxyEnvironment environment(QByteArray::fromStdString("http://" + named));
            HttpPost r = uploadPost(base, "body", 1s, path("reply.dat"));
            r.timeout = 300ms;
            const HttpPostResult result = post(r);
            EXPECT_EQ(result.outcome, Outcome::Failed);
            EXPECT_EQ(result.failure, Failure::TimedOut) << result.networkErrorText;
            EXPECT_EQ(result.proxy, named);
            EXPECT_TRUE(silent.hasPendingConnections());
        }
    }
    if (!v6)
        GTEST_SKIP() << "no IPv6 loopback here: the proxy at [::1] was not tried";
}

// A server that asks with the proxies' own status is the server: with no
// proxy on the way its 407 is its answer.
TEST_F(CurlHttpProxyTest, AServersOwn407IsItsAnswer) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setRawReply(
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
        "Content-Length: 0\r\n\r\n");
    const HttpPostResult result = post(request(server.baseUrl().toLatin1().constData()));
    EXPECT_EQ(result.outcome, Outcome::Answered);
    EXPECT_EQ(result.httpStatus, 407);
    EXPECT_EQ(server.posts(), 1);
}

} // namespace
