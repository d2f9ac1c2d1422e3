// Uploads whose way a proxy auto-configuration gives, run by libproxy's
// real PAC runner, each run in a process of its own that ends as the
// program does: the posts go as the configuration answers, the threads that
// looked their way up end, the process returns from main and exits with 0.
#include "common/eventloop.h"
#include "curllookupstandins.h"
#include "exchange/httpclient.h"
#include "sim/webvoproxy.h"
#include "sim/webvoserver.h"
#include "webvotestutil.h"

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using Norvak::Sim::WebvoProxy;
using Norvak::Sim::WebvoServer;
using Norvak::Test::SlowNameServer;
using Norvak::Test::SlowPacServer;
using Norvak::Test::UnansweredPort;
using Failure = Norvak::Training::HttpPostResult::Failure;
using namespace std::chrono_literals;

namespace {

// What the driver told, and how its process ended.
struct PacDriverRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    std::string out;
    std::string err;
};

class CurlPacRouteTest : public Norvak::Test::QtAppTest {
protected:
    // The driver's posts to these addresses, with http_proxy naming this
    // proxy configuration and no other proxy setting; the servers of this
    // process keep answering meanwhile.
    // options: the driver's own, before its other arguments.
    // leakCheck: false where a lookup left behind still holds what it made
    // when the driver ends, which the leak check cannot see.
    PacDriverRun drive(const std::string& configuration, const std::vector<std::string>& addresses,
                       const QStringList& options = {}, bool leakCheck = true) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("http_proxy"), QString::fromStdString(configuration));
        if (!leakCheck)
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                   QStringLiteral(":detect_leaks=0"));
        QStringList arguments = options;
        arguments << QString::number(names.port()) << QString::fromStdString(path("reply.dat"));
        for (const std::string& address : addresses)
            arguments.push_back(QString::fromStdString(address));
        QProcess driver;
        driver.setProcessEnvironment(environment);
        driver.start(QStringLiteral(ZOLT_PAC_ROUTE_DRIVER), arguments);
        PacDriverRun run;
        run.finished =
            driver.waitForStarted(Norvak::Test::WAIT_LIMIT_MS) &&
            Norvak::Test::processUntil([&driver] { return driver.state() == QProcess::NotRunning; });
        if (!run.finished) {
            driver.kill();
            driver.waitForFinished();
        }
        run.status = driver.exitStatus();
        run.code = driver.exitCode();
        run.out = driver.readAllStandardOutput().toStdString();
        run.err = driver.readAllStandardError().toStdString();
        return run;
    }

    std::string address(const char* path) const {
        return "http://webvo.test:" + std::to_string(server.port()) + path;
    }

    void SetUp() override {
        Norvak::Test::QtAppTest::SetUp();
        ASSERT_TRUE(names.listening());
        ASSERT_TRUE(server.listen());
        server.setReply(200, "reply");
        for (WebvoProxy* proxy : {&httpProxy, &socksProxy}) {
            ASSERT_TRUE(proxy->listen());
            proxy->route("webvo.test:" + QByteArray::number(server.port()), server.port());
        }
        socksProxy.setAnswer(WebvoProxy::Answer::Socks);
    }

    SlowNameServer names{0ms};
    WebvoServer server;
    WebvoProxy httpProxy;
    WebvoProxy socksProxy;
};

// The port of `proxy`, as a PAC names it.
std::string pacProxyPort(const WebvoProxy& proxy) {
    const QByteArray url = proxy.url();
    return url.mid(url.lastIndexOf(':') + 1).toStdString();
}

void expectPacRunEndedWell(const PacDriverRun& run, const std::string& told) {
    ASSERT_TRUE(run.finished) << run.out << run.err;
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.out << run.err;
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, told) << run.err;
}

// What the driver tells of a post that failed so, up to its reason.
std::string failedLine(Failure failure, const std::string& proxy, const std::string& configuration = {}) {
    return "upload\tfailed " + std::to_string(static_cast<int>(failure)) + "\t" + proxy + "\t" +
           configuration + ": ";
}

// The configuration answers PROXY for one address, SOCKS for another and
// DIRECT for the third: each post goes its way, one lookup thread after the
// other runs the same script, and the process lives through each thread's
// end and its own.
TEST_F(CurlPacRouteTest, ThePostsGoTheWayTheConfigurationAnswers) {
    const std::string script = "function FindProxyForURL(url, host) {\n"
                               "  if (url.indexOf('/through-proxy') >= 0) return 'PROXY 127.0.0.1:" +
                               pacProxyPort(httpProxy) +
                               "';\n"
                               "  if (url.indexOf('/through-socks') >= 0) return 'SOCKS 127.0.0.1:" +
                               pacProxyPort(socksProxy) +
                               "';\n"
                               "  return 'DIRECT';\n"
                               "}\n";
    SlowPacServer pac(0ms, script);
    ASSERT_TRUE(pac.listening());
    const PacDriverRun run = drive(
        pac.proxyVariable(), {address("/through-proxy"), address("/through-socks"), address("/direct")});
    expectPacRunEndedWell(
        run, "upload\tanswered 200\nupload\tanswered 200\nupload\tanswered 200\nlookups\tended\n");
    ASSERT_EQ(httpProxy.requests().size(), 1U);
    EXPECT_EQ(httpProxy.requests()[0].requestLine.toStdString(),
              "POST " + address("/through-proxy") + " HTTP/1.1");
    ASSERT_EQ(socksProxy.requests().size(), 1U);
    EXPECT_EQ(socksProxy.requests()[0].requestLine.toStdString(),
              "SOCKS5 CONNECT webvo.test:" + std::to_string(server.port()));
    ASSERT_EQ(server.posts(), 3);
    EXPECT_EQ(server.requests().back().requestLine.toStdString(), "POST /direct HTTP/1.1");
    // Fetched once: the configuration is kept for the next post.
    EXPECT_EQ(pac.requests(), 1);
}

// A configuration that cannot be fetched, or whose script cannot be run,
// sends the post direct, as libproxy answers then.
TEST_F(CurlPacRouteTest, AConfigurationThatCannotBeUsedSendsThePostDirect) {
    std::optional<SlowPacServer> gone(std::in_place, 0ms, "");
    ASSERT_TRUE(gone->listening());
    const std::string nobodyThere = gone->proxyVariable();
    gone.reset();
    SlowPacServer broken(0ms, "function FindProxyForURL(url, host) { return 'PROXY 127.0.0.1:" +
                                  pacProxyPort(httpProxy) + "'; ");
    ASSERT_TRUE(broken.listening());
    const struct {
        const char* name;
        std::string configuration;
    } cases[] = {
        {"nobody at its address", nobodyThere},
        {"a script that is not whole", broken.proxyVariable()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int postsBefore = server.posts();
        expectPacRunEndedWell(drive(c.configuration, {address("/direct")}),
                              "upload\tanswered 200\nlookups\tended\n");
        EXPECT_EQ(server.posts() - postsBefore, 1);
    }
    EXPECT_EQ(broken.requests(), 1);
    EXPECT_TRUE(httpProxy.requests().empty());
}

// A configuration's list is followed in order: a proxy that takes no
// connection (nobody at its port, none taken within the time, a name that
// cannot be found) gives way to the next entry, DIRECT among them, and the
// post goes once, to the first that takes the connection; what a proxy
// that took it answers stands, a refusal, a sign-in or its silence too. Where no entry
// took it, the post fails naming the proxies tried, never their user or
// password.
TEST_F(CurlPacRouteTest, TheConfigurationsListIsTakenInOrder) {
    WebvoProxy dead;
    WebvoProxy deadToo;
    const std::string deadAt = dead.failWith(WebvoProxy::Fault::Absent).mid(7).toStdString();
    const std::string deadTooAt = deadToo.failWith(WebvoProxy::Fault::Absent).mid(7).toStdString();
    ASSERT_FALSE(deadAt.empty());
    ASSERT_FALSE(deadTooAt.empty());
    const UnansweredPort unanswered;
    ASSERT_TRUE(unanswered.ready());
    const std::string unansweredAt = "127.0.0.1:" + std::to_string(unanswered.port());
    WebvoProxy other;
    WebvoProxy refusing;
    WebvoProxy signIn;
    for (WebvoProxy* proxy : {&other, &refusing, &signIn}) {
        ASSERT_TRUE(proxy->listen());
        proxy->route("webvo.test:" + QByteArray::number(server.port()), server.port());
    }
    refusing.failWith(WebvoProxy::Fault::Respond, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    signIn.failWith(WebvoProxy::Fault::BasicSignIn);
    const std::string liveAt = "127.0.0.1:" + pacProxyPort(httpProxy);
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const std::string silentAt = "127.0.0.1:" + std::to_string(silent.serverPort());
    const auto at = [](const WebvoProxy& proxy) { return proxy.url().mid(7).toStdString(); };
    // Nobody listens where the service is asked for in the last cases.
    WebvoProxy gone;
    const std::string goneService =
        "http://webvo.test:" + gone.failWith(WebvoProxy::Fault::Absent).mid(17).toStdString() + "/direct";
    enum class Way { Direct, Live, None };
    const struct {
        const char* name;
        std::string answer;
        std::string address;
        Way way;
        std::string told; // where no post reaches the service, what is told up to the reason
    } cases[] = {
        {"nobody at the first proxy, then DIRECT", "PROXY " + deadAt + "; DIRECT", address("/direct"),
         Way::Direct, ""},
        {"nobody at the first proxy, then one that carries the post", "PROXY " + deadAt + "; PROXY " + liveAt,
         address("/through-proxy"), Way::Live, ""},
        {"a first proxy that takes no connection within the time, then one that carries the post",
         "PROXY " + unansweredAt + "; PROXY " + liveAt, address("/through-proxy"), Way::Live, ""},
        {"a first proxy whose name cannot be found, then DIRECT", "PROXY nowhere.test:3128; DIRECT",
         address("/direct"), Way::Direct, ""},
        {"a first proxy that carries the post, then another", "PROXY " + liveAt + "; PROXY " + at(other),
         address("/through-proxy"), Way::Live, ""},
        {"a first proxy that refuses, then one that would carry the post",
         "PROXY " + at(refusing) + "; PROXY " + liveAt, address("/through-proxy"), Way::None,
         "upload\tanswered 403\n"},
        {"a first proxy that asks for a sign-in, then DIRECT", "PROXY " + at(signIn) + "; DIRECT",
         address("/direct"), Way::None, failedLine(Failure::ProxySignIn, at(signIn))},
        {"a first SOCKS proxy that takes the connection and never answers, then one that carries the post",
         "SOCKS " + silentAt + "; PROXY " + liveAt, address("/through-proxy"), Way::None,
         failedLine(Failure::TimedOut, silentAt)},
        {"no proxy of the list there", "PROXY " + deadAt + "; PROXY " + deadTooAt, address("/direct"),
         Way::None, failedLine(Failure::ProxiesUnreached, deadAt + ", " + deadTooAt)},
        {"no proxy of the list there, nor the service",
         "PROXY " + deadAt + "; PROXY nowhere.test:3128; DIRECT", goneService, Way::None,
         failedLine(Failure::WaysUnreached, deadAt + ", nowhere.test:3128")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlowPacServer pac(0ms, Norvak::Test::pacAnswering(c.answer));
        ASSERT_TRUE(pac.listening());
        const std::size_t throughLive = httpProxy.requests().size();
        const int posts = server.posts();
        const PacDriverRun run = drive(pac.proxyVariable(), {c.address}, {"--timeout-ms=1000"});
        if (c.way == Way::None) {
            ASSERT_TRUE(run.finished) << run.out << run.err;
            EXPECT_EQ(run.code, 0) << run.out << run.err;
            EXPECT_TRUE(run.out.starts_with(c.told)) << run.out;
            EXPECT_TRUE(run.out.ends_with("\nlookups\tended\n")) << run.out;
        } else {
            expectPacRunEndedWell(run, "upload\tanswered 200\nlookups\tended\n");
        }
        EXPECT_EQ(server.posts() - posts, c.way == Way::None ? 0 : 1);
        EXPECT_EQ(httpProxy.requests().size() - throughLive, c.way == Way::Live ? 1u : 0u);
        if (c.way == Way::Direct && server.posts() > posts) {
            EXPECT_EQ(server.requests().back().requestLine.toStdString(), "POST /direct HTTP/1.1");
        }
    }
    EXPECT_EQ(other.connections(), 0);
    EXPECT_EQ(refusing.requests().size(), 1u);
    EXPECT_EQ(signIn.requests().size(), 1u);
}

// A configuration in a file whose script never ends holds the post until
// its time-out, which names the file by its path; the lookup goes on past
// the post, and the process ends all the same.
TEST_F(CurlPacRouteTest, AConfigurationFileThatNeverEndsIsNamedByItsPath) {
    const std::filesystem::path file = dir / "endless.pac";
    std::ofstream(file) << "function FindProxyForURL(url, host) { for (;;) {} }\n";
    // The script's engine keeps what it made in memory of its own, which
    // the leak check does not look through while the script still runs.
    const PacDriverRun run = drive("pac+file://" + file.string(), {address("/direct")},
                                   {"--timeout-ms=500", "--lookups-wait-ms=0"}, false);
    ASSERT_TRUE(run.finished) << run.out << run.err;
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.out << run.err;
    EXPECT_EQ(run.code, 3) << run.out << run.err;
    EXPECT_TRUE(run.out.starts_with(failedLine(Failure::TimedOut, "", file.string()))) << run.out;
    EXPECT_TRUE(run.out.ends_with("\nlookups\trunning\n")) << run.out;
    EXPECT_EQ(server.posts(), 0);
}

} // namespace
