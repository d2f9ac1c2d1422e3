// What the upload's client asks before it connects, when the one asked is
// slow: the name server, and the proxy auto-configuration the proxy
// variables name. The window's event loop keeps turning all along, and a
// post ends within its limits, or at once when it is stopped, whoever has
// not answered yet.
#include "platform/curlhttpclient.h"

#include "common/eventloop.h"
#include "curllookupstandins.h"
#include "curlposttest.h"
#include "sim/webvoproxy.h"
#include "sim/webvoserver.h"
#include "webvotestutil.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

using Norvak::Platform::CurlHttpClient;
using Norvak::Sim::WebvoProxy;
using Norvak::Sim::WebvoServer;
using Norvak::Test::Delay;
using Norvak::Test::LoopStallMeter;
using Norvak::Test::NoProgress;
using Norvak::Test::SlowNameServer;
using Norvak::Test::SlowPacServer;
using Norvak::Training::HttpPost;
using Norvak::Training::HttpPostResult;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds LONGEST_STALL = 250ms;
constexpr int TOTAL_TIMEOUTS = 4;
const char* const PAC_DIRECT = "function FindProxyForURL(url, host) { return \"DIRECT\"; }";

class CurlSlowLookupTest : public Norvak::Test::QtAppTest {
public:
    struct Took {
        HttpPostResult result;
        std::chrono::milliseconds duration;
        std::chrono::milliseconds longestStall;
    };

protected:
    // A post of the service's page at webvo.test, a name only the test's
    // name server knows, with the upload's limits for this setting.
    HttpPost request(quint16 port, std::chrono::seconds setting) {
        HttpPost r;
        r.url = "http://webvo.test:" + std::to_string(port) +
                "/msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP";
        r.contentType = "application/x-www-form-urlencoded";
        r.body = "body";
        r.replyFile = path("reply.dat");
        r.timeout = setting;
        r.totalTimeout = setting * TOTAL_TIMEOUTS;
        return r;
    }

    // The post by a client whose lookups ask this name server, stopped
    // after stopAfter when it is set.
    Took post(const SlowNameServer& names, const HttpPost& r,
              std::optional<std::chrono::milliseconds> stopAfter) {
        CurlHttpClient client({Norvak::Test::webvoCaBundle(), names.resolverSetUp()},
                              CurlHttpClient::modulePlacesOfProgram());
        // Goes with the client: a post that ended early leaves no stop to
        // come for a client that is gone.
        const QObject clientLife;
        if (stopAfter)
            QTimer::singleShot(*stopAfter, &clientLife, [&client] { client.abort(); });
        NoProgress progress;
        LoopStallMeter meter;
        const Norvak::Test::Watchdog watchdog([&client] { client.abort(); });
        const auto start = std::chrono::steady_clock::now();
        Took took{client.post(r, progress), {}, {}};
        took.duration =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        took.longestStall = meter.longest();
        EXPECT_FALSE(client.busy());
        return took;
    }
};

// A stand-in that answers late or never, and how the post asked of it ends.
struct SlowCase {
    const char* name;
    Delay answer;
    std::chrono::seconds setting;
    std::optional<std::chrono::milliseconds> stopAfter;
    Failure failure; // None: answered
    std::chrono::milliseconds within;
};
const SlowCase SLOW_CASES[] = {
    {"an answer after 400 ms", 400ms, 2s, {}, Failure::None, 2s},
    {"no answer", {}, 1s, {}, Failure::TimedOut, 2s},
    {"no answer, stopped", {}, 2s, 300ms, Failure::Aborted, 1s},
};

// The post waited for a late answer and reached the server once, or ended
// without reaching it; within its limits either way, and the loop never
// stood still long.
void expectEndedInTime(const SlowCase& c, const CurlSlowLookupTest::Took& took, int postsMade) {
    if (c.failure == Failure::None) {
        EXPECT_EQ(took.result.outcome, Outcome::Answered) << took.result.networkErrorText;
        EXPECT_EQ(postsMade, 1);
        EXPECT_GE(took.duration, 400ms);
    } else {
        EXPECT_EQ(took.result.outcome, Outcome::Failed);
        EXPECT_EQ(took.result.failure, c.failure) << took.result.networkErrorText;
        EXPECT_EQ(postsMade, 0);
    }
    EXPECT_LT(took.duration, c.within);
    EXPECT_LT(took.duration, c.setting * TOTAL_TIMEOUTS);
    EXPECT_LT(took.longestStall, LONGEST_STALL);
}

// The name server answers late: the post waits for it. It answers never:
// the post ends after the silence of its time-out, or at once when it is
// stopped, and leaves the lookup behind.
TEST_F(CurlSlowLookupTest, ASlowNameServerHoldsNeitherTheLoopNorThePost) {
    const Norvak::Test::ProxyEnvironment noProxy({});
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "reply");
    for (const SlowCase& c : SLOW_CASES) {
        SCOPED_TRACE(c.name);
        SlowNameServer names(c.answer);
        ASSERT_TRUE(names.listening());
        const int postsBefore = server.posts();
        const Took took = post(names, request(server.port(), c.setting), c.stopAfter);
        expectEndedInTime(c, took, server.posts() - postsBefore);
        EXPECT_GE(names.questions(), 1);
    }
}

// The proxy variables name a proxy auto-configuration: it is fetched once
// per post, off the loop; one that answers late is waited for, one that
// never answers ends the post within its limits. Once its server has gone,
// the next post finds its way again.
TEST_F(CurlSlowLookupTest, ASlowProxyAutoConfigurationHoldsNeitherTheLoopNorThePost) {
    SlowNameServer names(0ms);
    ASSERT_TRUE(names.listening());
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "reply");
    for (const SlowCase& c : SLOW_CASES) {
        SCOPED_TRACE(c.name);
        std::optional<SlowPacServer> pac(std::in_place, c.answer, PAC_DIRECT);
        ASSERT_TRUE(pac->listening());
        const Norvak::Test::ProxyEnvironment environment(QByteArray::fromStdString(pac->proxyVariable()));
        const int postsBefore = server.posts();
        const Took took = post(names, request(server.port(), c.setting), c.stopAfter);
        expectEndedInTime(c, took, server.posts() - postsBefore);
        EXPECT_EQ(pac->requests(), 1);

        // The configuration's server goes; the lookup left behind ends, and
        // the next post, which waits for it, goes straight to the server.
        pac.reset();
        const Took next = post(names, request(server.port(), 10s), {});
        EXPECT_EQ(next.result.outcome, Outcome::Answered) << next.result.networkErrorText;
        EXPECT_EQ(server.posts() - postsBefore, c.failure == Failure::None ? 2 : 1);
    }
}

// A name the name server does not know is told at once: the server's as a
// network failure, the proxy's as the proxy's.
TEST_F(CurlSlowLookupTest, ANameNobodyKnowsIsToldAtOnce) {
    SlowNameServer names(0ms);
    ASSERT_TRUE(names.listening());
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    const struct {
        const char* name;
        const char* host;
        QByteArray proxy;
        Outcome outcome;
        Failure failure;
        int error;
        const char* proxyNamed;
    } cases[] = {
        {"the server's name",
         "webvo.invalid",
         {},
         Outcome::NetworkFailed,
         Failure::None,
         CURLE_COULDNT_RESOLVE_HOST,
         ""},
        {"the proxy's name", "webvo.test", "http://proxy.invalid:3128", Outcome::Failed,
         Failure::ProxyUnknown, 0, "proxy.invalid:3128"},
        {"the proxy's international name", "webvo.test", "http://Pr\xC3\xB8xy.invalid:8080", Outcome::Failed,
         Failure::ProxyUnknown, 0, "pr\xC3\xB8xy.invalid:8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Norvak::Test::ProxyEnvironment environment(c.proxy);
        HttpPost r = request(server.port(), 5s);
        r.url = "http://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/x";
        const Took took = post(names, r, {});
        EXPECT_EQ(took.result.outcome, c.outcome);
        EXPECT_EQ(took.result.failure, c.failure) << took.result.networkErrorText;
        EXPECT_EQ(took.result.networkError, c.error);
        EXPECT_EQ(took.result.proxy, c.proxyNamed);
        EXPECT_LT(took.duration, 2s);
    }
    EXPECT_GE(names.questions(), 3);
    EXPECT_EQ(server.connections(), 0);
}

// The post's limits end it while its way is still asked: the time-out tells
// who did not answer, the proxy configuration by the address a variable
// gives (never its user, password or query), or the proxy whose address
// the name server was asked for; nothing was sent.
TEST_F(CurlSlowLookupTest, ATimeOutOnTheWayTellsWhoWasSilent) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    const std::string pacNamingTheProxy =
        "function FindProxyForURL(url, host) { return 'PROXY proxy.test:3128'; }";
    const struct {
        const char* name;
        // The configuration's server, which answers with this script
        // (never when empty); none where the variable names a proxy.
        std::optional<std::string> script;
        // Put before the configuration's address, or the proxy variable.
        std::string variable;
        HttpPostResult::Silent silent;
        std::string proxyConfiguration;
        std::string proxy;
    } cases[] = {
        {"a proxy configuration that never answers", "", "pac+http://anna:s3cret@",
         HttpPostResult::Silent::ProxyConfiguration, "http://127.0.0.1:", ""},
        {"a proxy the configuration names", pacNamingTheProxy, "pac+http://",
         HttpPostResult::Silent::ProxyName, "", "proxy.test:3128"},
        {"a proxy the variable names", std::nullopt, "http://anna:s3cret@proxy.test:3128",
         HttpPostResult::Silent::ProxyName, "", "proxy.test:3128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Knows the service's name, and never answers.
        SlowNameServer names({});
        ASSERT_TRUE(names.listening());
        std::optional<SlowPacServer> pac;
        std::string variable = c.variable;
        std::string configuration = c.proxyConfiguration;
        if (c.script) {
            pac.emplace(c.script->empty() ? Delay{} : Delay{0ms}, *c.script);
            ASSERT_TRUE(pac->listening());
            const std::string at = "127.0.0.1:" + std::to_string(pac->port());
            variable += at + "/proxy.pac?key=s3cret";
            if (!configuration.empty())
                configuration = "http://" + at + "/proxy.pac";
        }
        const Norvak::Test::ProxyEnvironment environment(QByteArray::fromStdString(variable));
        const Took took = post(names, request(server.port(), 1s), {});
        EXPECT_EQ(took.result.outcome, Outcome::Failed);
        EXPECT_EQ(took.result.failure, Failure::TimedOut) << took.result.networkErrorText;
        EXPECT_EQ(took.result.silent, c.silent);
        EXPECT_EQ(took.result.proxyConfiguration, configuration);
        EXPECT_EQ(took.result.proxy, c.proxy);
        EXPECT_EQ(took.result.networkErrorText.find("s3cret"), std::string::npos);
        EXPECT_LT(took.duration, 1s * TOTAL_TIMEOUTS);
        // The configuration's server goes, and with it the lookup left
        // behind, which holds the turn to ask the configuration.
        pac.reset();
    }
    EXPECT_EQ(server.connections(), 0);
}

// A post that a proxy variable routes asks no proxy configuration: it goes
// through its proxy while the lookup of an earlier post, left behind by a
// configuration that never answers, still holds the turn to ask one.
TEST_F(CurlSlowLookupTest, AProxyTheVariableNamesIsTakenWhileAConfigurationIsSilent) {
    SlowNameServer names(0ms);
    ASSERT_TRUE(names.listening());
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "reply");
    WebvoProxy proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.route("webvo.test:" + QByteArray::number(server.port()), server.port());
    SlowPacServer pac({}, PAC_DIRECT);
    ASSERT_TRUE(pac.listening());
    {
        const Norvak::Test::ProxyEnvironment environment(QByteArray::fromStdString(pac.proxyVariable()));
        const Took left = post(names, request(server.port(), 1s), {});
        EXPECT_EQ(left.result.failure, Failure::TimedOut) << left.result.networkErrorText;
        EXPECT_EQ(left.result.silent, HttpPostResult::Silent::ProxyConfiguration);
    }
    const Norvak::Test::ProxyEnvironment environment(proxy.url());
    const Took took = post(names, request(server.port(), 5s), {});
    EXPECT_EQ(took.result.outcome, Outcome::Answered) << took.result.networkErrorText;
    EXPECT_EQ(proxy.posts(), 1);
    EXPECT_EQ(server.posts(), 1);
    EXPECT_EQ(pac.requests(), 1);
}

} // namespace
