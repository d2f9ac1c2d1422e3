// Uploads whose way a proxy auto-configuration gives, run by libproxy's
// real PAC runner, each run in a process of its own that ends as the
// program does: the posts go as the configuration answers, the threads that
// looked their way up end, the process returns from main and exits with 0.
#include "common/eventloop.h"
#include "curllookupstandins.h"
#include "sim/webvoproxy.h"
#include "sim/webvoserver.h"
#include "webvotestutil.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using Norvak::Sim::WebvoProxy;
using Norvak::Sim::WebvoServer;
using Norvak::Test::SlowNameServer;
using Norvak::Test::SlowPacServer;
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
    PacDriverRun drive(const std::string& configuration, const std::vector<std::string>& addresses) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("http_proxy"), QString::fromStdString(configuration));
        QStringList arguments{QString::number(names.port()), QString::fromStdString(path("reply.dat"))};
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

} // namespace
