#include "platform/qthttpclient.h"

#include "sim/webvoserver.h"
#include "webvotestutil.h"

#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

using Norvak::Platform::QtHttpClient;
using Norvak::Sim::WebvoServer;
using Norvak::Training::HttpPost;
using Norvak::Training::HttpPostResult;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;
using namespace std::chrono_literals;

namespace {

// Keeps what a post reported, in order: 0 for connected, else the bytes sent.
class Progress : public Norvak::Training::IHttpPostProgress {
public:
    void connected() override { steps.push_back(0); }
    void bodySent(std::uint64_t bytes) override { steps.push_back(bytes); }
    std::vector<std::uint64_t> steps;
};

class QtHttpClientTest : public Norvak::Test::QtAppTest {
protected:
    static void SetUpTestSuite() {
        Norvak::Test::ensureApplication();
        Norvak::Test::trustWebvoTestCa();
    }

    HttpPost request(const QString& base, const std::string& body) {
        writeBytes(path("body.bin"), body);
        HttpPost r;
        r.url = (base + "/msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP").toStdString();
        r.contentType = "application/x-www-form-urlencoded";
        r.bodyFile = path("body.bin");
        r.replyFile = path("reply.dat");
        r.timeout = 5s;
        return r;
    }

    static std::string bytes(std::size_t n) {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>((i * 131) ^ (i >> 8));
        return s;
    }

    QtHttpClient client;
    Progress progress;
};

TEST_F(QtHttpClientTest, PostsTheFileAsHttp11AndWritesTheReplyBody) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "reply bytes");
    const std::string body = bytes(300 * 1024);
    const HttpPostResult result = client.post(request(server.baseUrl(), body), progress);

    ASSERT_EQ(result.outcome, Outcome::Answered);
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(readBytes(path("reply.dat")), "reply bytes");
    ASSERT_EQ(server.requests().size(), 1u);
    const WebvoServer::Request& got = server.requests().front();
    EXPECT_EQ(got.requestLine, "POST /msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1");
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(got.header("Content-Length"), QByteArray::number(static_cast<int>(body.size())));
    EXPECT_EQ(got.body.toStdString(), body);
    // Connected first, then rising counts that end at the whole body.
    ASSERT_GE(progress.steps.size(), 2u);
    EXPECT_EQ(progress.steps.front(), 0u);
    for (std::size_t i = 2; i < progress.steps.size(); ++i)
        EXPECT_GT(progress.steps[i], progress.steps[i - 1]);
    EXPECT_EQ(progress.steps.back(), body.size());
    EXPECT_FALSE(client.busy());
}

TEST_F(QtHttpClientTest, AnHttpErrorStatusIsAnAnswerWithItsBody) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(500, "<html>trouble</html>");
    const HttpPostResult result = client.post(request(server.baseUrl(), "x"), progress);
    ASSERT_EQ(result.outcome, Outcome::Answered);
    EXPECT_EQ(result.httpStatus, 500);
    EXPECT_EQ(readBytes(path("reply.dat")), "<html>trouble</html>");
}

TEST_F(QtHttpClientTest, NetworkFailuresCarryTheirNumber) {
    struct Case {
        const char* name;
        WebvoServer::Answer answer;
        bool listening;
        int error;
    };
    const Case cases[] = {
        {"silent server", WebvoServer::Answer::Silent, true, QNetworkReply::TimeoutError},
        {"closed at once", WebvoServer::Answer::Close, true, QNetworkReply::RemoteHostClosedError},
        {"nobody listening", WebvoServer::Answer::Reply, false, QNetworkReply::ConnectionRefusedError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebvoServer server;
        ASSERT_TRUE(server.listen());
        server.setAnswer(c.answer);
        QString base = server.baseUrl();
        if (!c.listening) {
            // A port that was just free and is free again.
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        }
        HttpPost r = request(base, "body");
        r.timeout = 1s;
        const Norvak::Test::Watchdog watchdog([this] { client.abort(); });
        const auto start = std::chrono::steady_clock::now();
        const HttpPostResult result = client.post(r, progress);
        EXPECT_EQ(result.outcome, Outcome::NetworkFailed);
        EXPECT_EQ(result.networkError, c.error) << result.networkErrorText;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_FALSE(client.busy());
    }
}

TEST_F(QtHttpClientTest, ABodyInMemoryIsPostedAsItStands) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "reply bytes");
    HttpPost r = request(server.baseUrl(), "");
    r.bodyFile.clear();
    r.body = bytes(70 * 1024);
    const HttpPostResult result = client.post(r, progress);
    ASSERT_EQ(result.outcome, Outcome::Answered);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().header("Content-Length"), "71680");
    EXPECT_EQ(server.requests().front().body.toStdString(), r.body);
    EXPECT_EQ(readBytes(path("reply.dat")), "reply bytes");
}

// A reply whose length is no number of bytes is not read: where it ends is
// anybody's guess.
TEST_F(QtHttpClientTest, AReplyWithAnImpossibleLengthIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"negative", "Content-Length: -5\r\n"},
        {"two lengths", "Content-Length: 3\r\nContent-Length: 9\r\n"},
        {"text", "Content-Length: many\r\n"},
    };
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    for (const auto& [name, length] : cases) {
        SCOPED_TRACE(name);
        server.setRawReply(QByteArray("HTTP/1.1 200 OK\r\n") + length + "Connection: close\r\n\r\nabcdefghi");
        const HttpPostResult result = client.post(request(server.baseUrl(), "body"), progress);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.failure, Failure::ReplyMalformed);
        EXPECT_EQ(readBytes(path("reply.dat")), "");
        EXPECT_FALSE(client.busy());
    }
}

TEST_F(QtHttpClientTest, AReplyAboveTheCapFailsThePost) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, QByteArray(5 * 1024 * 1024, 'r'));
    const HttpPostResult result = client.post(request(server.baseUrl(), "body"), progress);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, Failure::ReplyTooLarge);
    EXPECT_LE(readBytes(path("reply.dat")).size(), 1024u * 1024u);
}

// A reply that goes on and on is cut as it comes: the program never holds
// much more of it than the cap, and the server sends little beyond it.
TEST_F(QtHttpClientTest, AnEndlessReplyIsCutAtTheCapWhileItComes) {
    constexpr std::uint64_t LIMIT = 128ull * 1024 * 1024;
    Norvak::Sim::EndlessReplyServer server(Norvak::Sim::EndlessReplyServer::Pace::Flood, LIMIT, 0ms);
    ASSERT_TRUE(server.listen());
    const HttpPostResult result = client.post(request(server.baseUrl(), "body"), progress);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, Failure::ReplyTooLarge);
    EXPECT_LE(readBytes(path("reply.dat")).size(), 1024u * 1024u);
    ASSERT_TRUE(Norvak::Test::processUntil([&] { return server.finished(); }));
    // The cap, what the socket buffers of both ends hold, and a little of the
    // client's own read-ahead; a client that read on would take all of it.
    EXPECT_LT(server.bodyBytesSent(), 32u * 1024 * 1024);
}

TEST_F(QtHttpClientTest, AServerThatSendsOneByteAtATimeMeetsTheOverallTimeOut) {
    // Left alone, the body would end after about 30 seconds and be an answer.
    Norvak::Sim::EndlessReplyServer server(Norvak::Sim::EndlessReplyServer::Pace::Trickle, 600, 50ms);
    ASSERT_TRUE(server.listen());
    HttpPost r = request(server.baseUrl(), "body");
    r.timeout = 2s;
    r.totalTimeout = 3s;
    const auto start = std::chrono::steady_clock::now();
    const HttpPostResult result = client.post(r, progress);
    EXPECT_EQ(result.outcome, Outcome::NetworkFailed);
    EXPECT_EQ(result.networkError, QNetworkReply::TimeoutError) << result.networkErrorText;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_GT(server.bodyBytesSent(), 0u);
    EXPECT_FALSE(client.busy());
}

TEST_F(QtHttpClientTest, HttpsWithTheTrustedCertificateIsAnswered) {
    WebvoServer server(Norvak::Test::webvoFixture("server.pem"), Norvak::Test::webvoFixture("server.key"));
    ASSERT_TRUE(server.listen());
    server.setReply(200, "secret reply");
    ASSERT_TRUE(server.baseUrl().startsWith("https://"));
    const HttpPostResult result = client.post(request(server.baseUrl(), "payload"), progress);
    ASSERT_EQ(result.outcome, Outcome::Answered) << result.networkErrorText;
    EXPECT_EQ(readBytes(path("reply.dat")), "secret reply");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().body, "payload");
    ASSERT_FALSE(progress.steps.empty());
    EXPECT_EQ(progress.steps.front(), 0u);
}

TEST_F(QtHttpClientTest, AnUntrustedCertificateIsNeverIgnored) {
    WebvoServer server(Norvak::Test::webvoFixture("untrusted.pem"),
                       Norvak::Test::webvoFixture("untrusted.key"));
    ASSERT_TRUE(server.listen());
    const HttpPostResult result = client.post(request(server.baseUrl(), "payload"), progress);
    EXPECT_EQ(result.outcome, Outcome::NetworkFailed);
    EXPECT_EQ(result.networkError, QNetworkReply::SslHandshakeFailedError) << result.networkErrorText;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(QtHttpClientTest, AbortEndsThePostUnderWayAndASecondPostIsRefused) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setAnswer(WebvoServer::Answer::Silent);
    HttpPostResult nested;
    bool wasBusy = false;
    QTimer::singleShot(200ms, [&] {
        wasBusy = client.busy();
        Progress other;
        nested = client.post(request(server.baseUrl(), "again"), other);
        client.abort();
    });
    const HttpPostResult result = client.post(request(server.baseUrl(), "body"), progress);
    EXPECT_TRUE(wasBusy);
    EXPECT_EQ(nested.failure, Failure::Busy);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, Failure::Aborted);
    EXPECT_FALSE(client.busy());
}

TEST_F(QtHttpClientTest, AMissingBodyFileIsNotPosted) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    HttpPost r = request(server.baseUrl(), "x");
    r.bodyFile = path("nothing.zip");
    const HttpPostResult result = client.post(r, progress);
    EXPECT_EQ(result.failure, Failure::BodyUnreadable);
    Norvak::Test::processFor(100ms);
    EXPECT_EQ(server.connections(), 0);
}

} // namespace
