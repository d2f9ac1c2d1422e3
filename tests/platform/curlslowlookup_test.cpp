// What the upload's client asks before it connects, when the one asked is
// slow: the name server, and the proxy auto-configuration the proxy
// variables name. The window's event loop keeps turning all along, and a
// post ends within its limits, or at once when it is stopped, whoever has
// not answered yet.
#include "platform/curlhttpclient.h"

#include "common/eventloop.h"
#include "curllookupstandins.h"
#include "curlposttest.h"
#include "sim/webvoserver.h"
#include "webvotestutil.h"

#include <QTimer>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

using Norvak::Platform::CurlHttpClient;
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
        if (stopAfter)
            QTimer::singleShot(*stopAfter, [&client] { client.abort(); });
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
        {"the proxy's name", "webvo.test", "http://proxy.invalid:3128", Outcome::Failed, Failure::ProxyFailed,
         0, "proxy.invalid:3128"},
        {"the proxy's international name", "webvo.test", "http://Pr\xC3\xB8xy.invalid:8080", Outcome::Failed,
         Failure::ProxyFailed, 0, "pr\xC3\xB8xy.invalid:8080"},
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

} // namespace
