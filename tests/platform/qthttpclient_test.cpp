#include "platform/qthttpclient.h"

#include "common/eventloop.h"
#include "common/qtmessages.h"
#include "sim/webvoproxy.h"
#include "sim/webvoserver.h"
#include "webvotestutil.h"

#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using Norvak::Platform::QtHttpClient;
using Norvak::Sim::WebvoProxy;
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

// A post that fails before any answer says what happened; a network
// failure carries the client's number, which never reads as an HTTP status.
// What the server took was never posted again.
TEST_F(QtHttpClientTest, FailuresBeforeAnyAnswerSayWhatHappened) {
    struct Case {
        const char* name;
        WebvoServer::Answer answer;
        bool listening;
        Outcome outcome;
        Failure failure;
        int error;
    };
    const Case cases[] = {
        {"silent server", WebvoServer::Answer::Silent, true, Outcome::Failed, Failure::TimedOut, 0},
        {"closed at once", WebvoServer::Answer::Close, true, Outcome::Failed, Failure::NoReply, 0},
        {"nobody listening", WebvoServer::Answer::Reply, false, Outcome::NetworkFailed, Failure::None,
         QNetworkReply::ConnectionRefusedError},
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
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.networkError, c.error) << result.networkErrorText;
        EXPECT_LT(result.networkError, 100);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_FALSE(client.busy());
        if (c.listening) {
            EXPECT_EQ(server.posts(), 1);
            EXPECT_EQ(server.connections(), 1);
        }
    }
}

TEST_F(QtHttpClientTest, AnAddressThatIsNoHttpAddressIsNotPosted) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    const std::string port = std::to_string(server.port());
    for (const std::string& url :
         std::vector<std::string>{"ftp://127.0.0.1:" + port + "/x", "http://", "127.0.0.1:" + port + "/x",
                                  "https:///msgcenter/default.asp"}) {
        SCOPED_TRACE(url);
        HttpPost r = request("", "body");
        r.url = url;
        const HttpPostResult result = client.post(r, progress);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.failure, Failure::BadAddress);
    }
    Norvak::Test::processFor(100ms);
    EXPECT_EQ(server.connections(), 0);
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

// Whatever becomes of the connection, the request goes out once, and a
// reply counts only when all of it has come as its head frames it and it is
// HTTP: Qt frames it, the client refuses what Qt would take for a reply.
TEST_F(QtHttpClientTest, AReplyCutShortOrNotHttpIsNeverAnAnswer) {
    const QByteArray body(250, 'r');
    const auto head = [](const char* headers) {
        return QByteArray("HTTP/1.1 200 OK\r\n") + headers + "Connection: close\r\n\r\n";
    };
    QByteArray manyFields = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 150; ++i)
        manyFields += "X-Field-" + QByteArray::number(i) + ": value\r\n";
    manyFields += "Content-Length: 5\r\n\r\nreply";
    const struct {
        const char* name;
        QByteArray answer;
        bool heldOpen;
        Failure failure;
    } cases[] = {
        {"a length beyond the body", head("Content-Length: 1250\r\n") + body, false, Failure::ReplyCutShort},
        {"chunks cut off", head("Transfer-Encoding: chunked\r\n") + "fa\r\n" + body + "\r\n", false,
         Failure::ReplyCutShort},
        {"a length beyond the body, held open", head("Content-Length: 1250\r\n") + body, true,
         Failure::TimedOut},
        {"a head cut off", "HTTP/1.1 200 OK\r\nContent-Le", false, Failure::NoReply},
        {"a head cut off, held open", "HTTP/1.1 200 OK\r\nContent-Le", true, Failure::TimedOut},
        {"no status line", "<html>hello</html>", false, Failure::NoReply},
        {"a status line that is no HTTP, held open", "HTTP/1.1 abc Odd\r\nContent-Length: 5\r\n\r\nreply",
         true, Failure::NoReply},
        {"a status below 100", "HTTP/1.1 042 Odd\r\nContent-Length: 5\r\n\r\nreply", false, Failure::NotHttp},
        {"a status of two digits", "HTTP/1.1 99 Odd\r\nContent-Length: 5\r\n\r\nreply", false,
         Failure::NotHttp},
        {"a status of four digits", "HTTP/1.1 2000 Odd\r\nContent-Length: 5\r\n\r\nreply", false,
         Failure::NotHttp},
        // Read as a space, the CR would make the first field no field; Qt
        // drops the whole head instead and would read to the close.
        {"a bare CR inside a field's name",
         "HTTP/1.1 200 OK\r\nX-A\rContent-Length: 3\r\nContent-Length: 5\r\n\r\nreplyMORE", false,
         Failure::NotHttp},
        {"more fields than Qt takes", manyFields, false, Failure::NotHttp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebvoServer server;
        ASSERT_TRUE(server.listen());
        server.setRawReply(c.answer);
        server.setHoldOpen(c.heldOpen);
        HttpPost r = request(server.baseUrl(), bytes(2500));
        r.timeout = 1s;
        const Norvak::Test::Watchdog watchdog([this] { client.abort(); });
        const HttpPostResult result = client.post(r, progress);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(server.posts(), 1);
        EXPECT_EQ(server.connections(), 1);
        EXPECT_FALSE(client.busy());
    }
}

// The body ends where the head says: after its length, with its last chunk,
// or with the connection when the head says neither; interim answers pass.
TEST_F(QtHttpClientTest, TheHeadFramesTheBodyOfTheReply) {
    const struct {
        const char* name;
        QByteArray answer;
        int status;
        const char* body;
    } cases[] = {
        {"a length, and bytes after it", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nreplyMORE", 200,
         "reply"},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n3;x=y\r\nrep\r\n2\r\nly\r\n0\r\nT: t\r\n\r\n",
         200, "reply"},
        {"the end of the connection", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nreply", 200,
         "reply"},
        {"an interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nreply", 201, "reply"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
        {"a folded header", "HTTP/1.1 200 OK\r\nX-Note: one\r\n two\r\nContent-Length: 5\r\n\r\nreply", 200,
         "reply"},
        // Qt reads these up to the close; what came counts only when the
        // service can read it whole.
        {"an empty length", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: \r\n\r\nreply",
         200, "reply"},
        {"a length of 23 digits", "HTTP/1.1 200 OK\r\nContent-Length: 12345678901234567890123\r\n\r\nreply",
         200, "reply"},
        // Chunks go before a length, as HTTP/1.1 asks of a client.
        {"a length beside chunks",
         "HTTP/1.1 200 OK\r\nContent-Length: 255\r\nTransfer-Encoding: "
         "chunked\r\n\r\n5\r\nreply\r\n0\r\n\r\n",
         200, "reply"},
        // Qt takes a chunk size that is no number for the last chunk: the
        // body is empty, which no reply of the service is.
        {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfz\r\nreply",
         200, ""},
        // A bare CR inside a value stays in the value, as a space would:
        // the fields and the framing are those of the same reply with a space.
        {"a bare CR inside a value", "HTTP/1.1 200 OK\r\nX-A: a\rb\r\nContent-Length: 5\r\n\r\nreplyMORE",
         200, "reply"},
        {"a bare CR before a length inside a value",
         "HTTP/1.1 200 OK\r\nX-A: a\rContent-Length: 3\r\n\r\nreplyMORE", 200, "replyMORE"},
        // Only 100 is an interim answer to Qt: a 102 is the answer, without a body.
        {"a 102 before the answer",
         "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nreply", 102, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebvoServer server;
        ASSERT_TRUE(server.listen());
        server.setRawReply(c.answer);
        const HttpPostResult result = client.post(request(server.baseUrl(), "body"), progress);
        ASSERT_EQ(result.outcome, Outcome::Answered) << static_cast<int>(result.failure);
        EXPECT_EQ(result.httpStatus, c.status);
        EXPECT_EQ(readBytes(path("reply.dat")), c.body);
        EXPECT_EQ(server.posts(), 1);
    }
}

// A body that the head leaves to the close ends with it: Qt reports such a
// close as an error now and then when it comes quickly after the reply, in
// about one run in ten here. Many runs, each of which must be an answer.
TEST_F(QtHttpClientTest, ABodyEndedByTheCloseIsAnAnswerEveryTime) {
    const std::pair<const char*, QByteArray> heads[] = {
        {"no length, HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"},
        {"an empty length", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: \r\n\r\n"},
    };
    for (const auto& [name, head] : heads) {
        SCOPED_TRACE(name);
        int answers = 0;
        constexpr int RUNS = 60;
        for (int run = 0; run < RUNS; ++run) {
            WebvoServer server;
            ASSERT_TRUE(server.listen());
            server.setRawReply(head + "reply");
            // Bodies of one and of several pieces.
            const HttpPostResult result =
                client.post(request(server.baseUrl(), bytes(run % 2 ? 3000 : 4)), progress);
            if (result.outcome == Outcome::Answered && result.httpStatus == 200 &&
                readBytes(path("reply.dat")) == "reply")
                ++answers;
            else
                ADD_FAILURE() << "run " << run << ": " << static_cast<int>(result.outcome) << "/"
                              << static_cast<int>(result.failure);
            EXPECT_EQ(server.posts(), 1);
        }
        EXPECT_EQ(answers, RUNS);
    }
}

// The proxy the environment names carries the post: http in absolute
// form, https through a tunnel to port 443, each asked once. The names are
// ones only the proxy knows, as Qt asks no proxy for loopback addresses.
TEST_F(QtHttpClientTest, ThePostGoesThroughTheProxyTheEnvironmentNames) {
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
    const Norvak::Test::ProxyEnvironment environment(proxy.url());

    const HttpPostResult plain = client.post(request("http://webvo.test", "body"), progress);
    ASSERT_EQ(plain.outcome, Outcome::Answered)
        << static_cast<int>(plain.failure) << " " << plain.networkErrorText;
    EXPECT_EQ(plain.httpStatus, 200);
    EXPECT_EQ(readBytes(path("reply.dat")), "reply bytes");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].requestLine,
              "POST http://webvo.test/msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1");
    EXPECT_EQ(proxy.posts(), 1);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.posts(), 1);
    EXPECT_EQ(server.requests()[0].body, "body");

    // The tunnel reaches a server that holds another name: refused.
    const HttpPostResult secure = client.post(request("https://webvo.test", "body"), progress);
    EXPECT_EQ(secure.outcome, Outcome::NetworkFailed);
    EXPECT_EQ(secure.networkError, QNetworkReply::SslHandshakeFailedError) << secure.networkErrorText;
    EXPECT_NE(secure.networkErrorText.find("host name"), std::string::npos) << secure.networkErrorText;
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_TRUE(proxy.requests()[1].requestLine.startsWith("CONNECT webvo.test:443 "))
        << proxy.requests()[1].requestLine.toStdString();
    EXPECT_EQ(proxy.posts(), 1);
    EXPECT_TRUE(tls.requests().empty());
}

// A proxy that asks for a sign-in is told apart from a server that asks with
// the same status: the upload gives neither a sign-in.
TEST_F(QtHttpClientTest, AProxysSignInIsNotTheServers) {
    {
        WebvoProxy proxy;
        ASSERT_TRUE(proxy.listen());
        proxy.setAnswer(WebvoProxy::Answer::SignIn);
        const Norvak::Test::ProxyEnvironment environment(proxy.url());
        for (const char* base : {"http://webvo.test", "https://webvo.test"}) {
            SCOPED_TRACE(base);
            const HttpPostResult result = client.post(request(base, "body"), progress);
            EXPECT_EQ(result.outcome, Outcome::Failed) << result.httpStatus << " " << result.networkErrorText;
            EXPECT_EQ(result.failure, Failure::ProxySignIn);
        }
        ASSERT_EQ(proxy.requests().size(), 2u);
        EXPECT_TRUE(proxy.requests()[0].requestLine.startsWith("POST http://webvo.test/"));
        EXPECT_TRUE(proxy.requests()[1].requestLine.startsWith("CONNECT webvo.test:443 "));
        EXPECT_EQ(proxy.posts(), 1);
    }
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setRawReply(
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
        "Content-Length: 0\r\n\r\n");
    const HttpPostResult result = client.post(request(server.baseUrl(), "body"), progress);
    EXPECT_EQ(result.outcome, Outcome::Answered);
    EXPECT_EQ(result.httpStatus, 407);
    EXPECT_EQ(server.posts(), 1);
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
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, Failure::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_GT(server.bodyBytesSent(), 0u);
    EXPECT_FALSE(client.busy());
}

// The resident memory of this process, in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// A head that never ends holds no answer back for ever: Qt keeps what comes
// of it, so the post ends at its time-out, and within the limit of the whole
// post, however busy Qt's network thread still is with the head.
TEST_F(QtHttpClientTest, AnEndlessHeadEndsThePostWhileMemoryStaysBounded) {
    Norvak::Sim::EndlessReplyServer server(Norvak::Sim::EndlessReplyServer::Pace::EndlessHead, 1ull << 40,
                                           0ms);
    ASSERT_TRUE(server.listen());
    HttpPost r = request(server.baseUrl(), "body");
    r.timeout = 1s;
    r.totalTimeout = 4s;
    const Norvak::Test::Watchdog watchdog([this] { client.abort(); });
    const long before = residentKiB();
    const auto start = std::chrono::steady_clock::now();
    const HttpPostResult result = client.post(r, progress);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, Failure::TimedOut);
    EXPECT_LT(took, r.totalTimeout + 1500ms);
    EXPECT_GT(server.bodyBytesSent(), 64u * 1024);
    // A coarse bound: the head of those seconds, far from all the server offered.
    EXPECT_LT(residentKiB() - before, 256 * 1024);
}

// Limits longer than a timer counts are cut to the longest it does, never
// lost: a timer given a span it cannot count would never run.
TEST_F(QtHttpClientTest, LimitsBeyondWhatATimerCountsAreKept) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setAnswer(WebvoServer::Answer::Silent);
    HttpPost r = request(server.baseUrl(), "body");
    r.timeout = std::chrono::hours(700);
    r.totalTimeout = std::chrono::hours(2800);
    const Norvak::Test::QtMessageSpy qtMessages;
    QTimer::singleShot(300ms, [this] { client.abort(); });
    const HttpPostResult result = client.post(r, progress);
    EXPECT_EQ(result.failure, Failure::Aborted);
    EXPECT_TRUE(qtMessages.containing("negative").isEmpty())
        << qtMessages.containing("negative").join("\n").toStdString();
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
