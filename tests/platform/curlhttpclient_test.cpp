#include "platform/curlhttpclient.h"

#include "common/eventloop.h"
#include "common/qtmessages.h"
#include "curllookupstandins.h"
#include "curlposttest.h"
#include "sim/webvoproxy.h"
#include "sim/webvoserver.h"
#include "webvocertificates.h"
#include "webvotestutil.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using Norvak::Platform::CurlHttpClient;
using Norvak::Sim::EndlessReplyServer;
using Norvak::Sim::WebvoProxy;
using Norvak::Sim::WebvoServer;
using Norvak::Training::HttpPost;
using Norvak::Training::HttpPostResult;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;
using namespace std::chrono_literals;

namespace {

// Keeps what a post reported, in order: 0 for connected, else the bytes
// sent; a listener may stop the post at a step.
class Progress : public Norvak::Training::IHttpPostProgress {
public:
    void connected() override {
        steps.push_back(0);
        if (onStep)
            onStep();
    }
    void bodySent(std::uint64_t bytes) override {
        steps.push_back(bytes);
        if (onStep)
            onStep();
    }
    std::vector<std::uint64_t> steps;
    std::function<void()> onStep;
};

// A port that was just free and is free again.
quint16 closedPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 1;
}

class CurlHttpClientTest : public Norvak::Test::CurlPostTest<Progress> {
protected:
    HttpPost request(const QString& base, const std::string& body) {
        return CurlPostTest<Progress>::request(base.toStdString(), body, 5s);
    }

    static std::string bytes(std::size_t n) {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>((i * 131) ^ (i >> 8));
        return s;
    }
};

TEST_F(CurlHttpClientTest, PostsTheBodyAsHttp11AndWritesTheReplyBody) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "reply bytes");
    const std::string body = bytes(300 * 1024);
    const HttpPostResult result = post(request(server.baseUrl(), body));

    ASSERT_EQ(result.outcome, Outcome::Answered) << result.networkErrorText;
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(readBytes(path("reply.dat")), "reply bytes");
    ASSERT_EQ(server.requests().size(), 1u);
    const WebvoServer::Request& got = server.requests().front();
    EXPECT_EQ(got.requestLine, "POST /msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1");
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(got.header("Content-Length"), QByteArray::number(static_cast<int>(body.size())));
    EXPECT_EQ(got.header("Accept-Encoding"), "identity");
    // The body goes at once, without waiting for a "100 Continue".
    EXPECT_EQ(got.header("Expect"), "");
    EXPECT_EQ(got.body.toStdString(), body);
    // Connected first, then rising counts that end at the whole body.
    ASSERT_GE(progress.steps.size(), 2u);
    EXPECT_EQ(progress.steps.front(), 0u);
    for (std::size_t i = 2; i < progress.steps.size(); ++i)
        EXPECT_GT(progress.steps[i], progress.steps[i - 1]);
    EXPECT_EQ(progress.steps.back(), body.size());
    EXPECT_FALSE(client.busy());
}

// Any status is the server's answer with its body, an error and a bad
// request too.
TEST_F(CurlHttpClientTest, AnHttpErrorStatusIsAnAnswerWithItsBody) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    for (const int status : {500, 400}) {
        SCOPED_TRACE(status);
        server.setReply(status, "<html>trouble</html>");
        const HttpPostResult result = post(request(server.baseUrl(), "x"));
        ASSERT_EQ(result.outcome, Outcome::Answered);
        EXPECT_EQ(result.httpStatus, status);
        EXPECT_EQ(readBytes(path("reply.dat")), "<html>trouble</html>");
    }
    EXPECT_EQ(server.posts(), 2);
}

// A post that fails before any answer says what happened; a network
// failure carries curl's number, which never reads as an HTTP status. What
// the server took was never posted again.
TEST_F(CurlHttpClientTest, FailuresBeforeAnyAnswerSayWhatHappened) {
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
        {"connection dies before the head", WebvoServer::Answer::Close, true, Outcome::Failed,
         Failure::NoReply, 0},
        {"nobody listening", WebvoServer::Answer::Reply, false, Outcome::NetworkFailed, Failure::None,
         CURLE_COULDNT_CONNECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebvoServer server;
        ASSERT_TRUE(server.listen());
        server.setAnswer(c.answer);
        const QString base =
            c.listening ? server.baseUrl() : QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        HttpPost r = request(base, "body");
        r.timeout = 1s;
        const HttpPostResult result = post(r);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.networkError, c.error) << result.networkErrorText;
        EXPECT_LT(result.networkError, 100);
        EXPECT_FALSE(client.busy());
        if (c.listening) {
            EXPECT_EQ(server.posts(), 1);
            EXPECT_EQ(server.connections(), 1);
        }
    }
}

TEST_F(CurlHttpClientTest, AnAddressThatIsNoHttpAddressIsNotPosted) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    const std::string port = std::to_string(server.port());
    for (const std::string& url : std::vector<std::string>{
             "ftp://127.0.0.1:" + port + "/x", "http://", "http:///msgcenter/default.asp",
             "127.0.0.1:" + port + "/x", "https:///msgcenter/default.asp", "http:/127.0.0.1:" + port + "/x",
             "http:127.0.0.1:" + port + "/x", "http://127.0.0.1:99999/x"}) {
        SCOPED_TRACE(url);
        HttpPost r = request("", "body");
        r.url = url;
        const HttpPostResult result = post(r);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.failure, Failure::BadAddress);
    }
    Norvak::Test::processFor(100ms);
    EXPECT_EQ(server.connections(), 0);
}

// A reply whose length is no number of bytes, or two, is not read: where it
// ends is anybody's guess.
TEST_F(CurlHttpClientTest, AReplyWithAnImpossibleLengthIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"negative", "Content-Length: -5\r\n"},
        {"two lengths", "Content-Length: 3\r\nContent-Length: 9\r\n"},
        {"two lengths in one field", "Content-Length: 9, 3\r\n"},
        {"text", "Content-Length: many\r\n"},
        {"empty", "Content-Length: \r\n"},
        {"a hexadecimal number", "Content-Length: 0x9\r\n"},
        {"a sign", "Content-Length: +9\r\n"},
    };
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    for (const auto& [name, length] : cases) {
        SCOPED_TRACE(name);
        server.setRawReply(QByteArray("HTTP/1.1 200 OK\r\n") + length + "Connection: close\r\n\r\nabcdefghi");
        const HttpPostResult result = post(request(server.baseUrl(), "body"));
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.failure, Failure::ReplyMalformed) << result.networkErrorText;
        EXPECT_EQ(readBytes(path("reply.dat")), "");
        EXPECT_FALSE(client.busy());
    }
    EXPECT_EQ(server.posts(), 7);
}

// Whatever becomes of the connection, the request goes out once, and a
// reply counts only when all of it has come as its head frames it and it is
// HTTP.
TEST_F(CurlHttpClientTest, AReplyCutShortOrNotHttpIsNeverAnAnswer) {
    const QByteArray body(250, 'r');
    const auto head = [](const char* headers) {
        return QByteArray("HTTP/1.1 200 OK\r\n") + headers + "Connection: close\r\n\r\n";
    };
    const auto status = [](const char* line) {
        return QByteArray(line) + "\r\nContent-Length: 5\r\n\r\nreply";
    };
    const struct {
        const char* name;
        QByteArray answer;
        bool heldOpen;
        Failure failure;
    } cases[] = {
        {"a length beyond the body", head("Content-Length: 1250\r\n") + body, false, Failure::ReplyCutShort},
        {"chunks cut off", head("Transfer-Encoding: chunked\r\n") + "fa\r\n" + body + "\r\n", false,
         Failure::ReplyCutShort},
        {"chunks that are no chunks", head("Transfer-Encoding: chunked\r\n") + "fz\r\nreply", false,
         Failure::ReplyCutShort},
        {"a length beyond the body, held open", head("Content-Length: 1250\r\n") + body, true,
         Failure::TimedOut},
        {"a head cut off", "HTTP/1.1 200 OK\r\nContent-Le", false, Failure::NoReply},
        {"a head cut off, held open", "HTTP/1.1 200 OK\r\nContent-Le", true, Failure::TimedOut},
        {"an interim answer, then the close", "HTTP/1.1 102 Processing\r\n\r\n", false, Failure::NoReply},
        {"no status line", "<html>hello</html>", false, Failure::NotHttp},
        {"a status line that is no HTTP, held open", status("HTTP/1.1 abc Odd"), true, Failure::NotHttp},
        {"a status below 100", status("HTTP/1.1 042 Odd"), false, Failure::NotHttp},
        {"a status of two digits", status("HTTP/1.1 99 Odd"), false, Failure::NotHttp},
        {"a status of four digits", status("HTTP/1.1 2000 Odd"), false, Failure::NotHttp},
        {"a status with a sign", status("HTTP/1.1 +242 Odd"), false, Failure::NotHttp},
        {"two blanks before the status", status("HTTP/1.1  200 OK"), false, Failure::NotHttp},
        {"no blank after the status", status("HTTP/1.1 200OK"), false, Failure::NotHttp},
        {"a version in lower case", status("http/1.1 200 OK"), false, Failure::NotHttp},
        {"a bad status after an interim one", "HTTP/1.1 100 Continue\r\n\r\n" + status("HTTP/1.1 2000 OK"),
         false, Failure::NotHttp},
        {"a field without a colon", head("Content-Length: 5\r\nNo colon here\r\n") + "reply", false,
         Failure::NotHttp},
        {"a bare CR inside a field's name",
         "HTTP/1.1 200 OK\r\nX-A\rContent-Length: 3\r\nContent-Length: 5\r\n\r\nreplyMORE", false,
         Failure::NotHttp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebvoServer server;
        ASSERT_TRUE(server.listen());
        server.setRawReply(c.answer);
        server.setHoldOpen(c.heldOpen);
        HttpPost r = request(server.baseUrl(), bytes(2500));
        r.timeout = 1s;
        const HttpPostResult result = post(r);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.failure, c.failure) << result.networkErrorText;
        EXPECT_EQ(server.posts(), 1);
        EXPECT_EQ(server.connections(), 1);
        EXPECT_FALSE(client.busy());
    }
}

// The body ends where the head says: after its length, with its last chunk,
// or with the connection when the head says neither; interim answers pass
// and the answer after them counts.
TEST_F(CurlHttpClientTest, TheHeadFramesTheBodyOfTheReply) {
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nreply";
    const struct {
        const char* name;
        QByteArray answer;
        int status;
        const char* body;
    } cases[] = {
        {"a length, and bytes after it", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nreplyMORE", 200,
         "reply"},
        {"a list of one length", "HTTP/1.1 200 OK\r\nContent-Length: 5, 005\r\n\r\nreplyMORE", 200, "reply"},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n3;x=y\r\nrep\r\n2\r\nly\r\n0\r\nT: t\r\n\r\n",
         200, "reply"},
        {"the end of the connection", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nreply", 200,
         "reply"},
        {"a length of 23 digits, read to the close",
         "HTTP/1.1 200 OK\r\nContent-Length: 12345678901234567890123\r\n\r\nreply", 200, "reply"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
        {"a folded header", "HTTP/1.1 200 OK\r\nX-Note: one\r\n two\r\nContent-Length: 5\r\n\r\nreply", 200,
         "reply"},
        {"a status without a reason", "HTTP/1.1 201\r\nContent-Length: 5\r\n\r\nreply", 201, "reply"},
        // Chunks go before a length, as HTTP/1.1 asks of a client.
        {"a length beside chunks",
         "HTTP/1.1 200 OK\r\nContent-Length: 255\r\nTransfer-Encoding: "
         "chunked\r\n\r\n5\r\nreply\r\n0\r\n\r\n",
         200, "reply"},
        {"100 first", "HTTP/1.1 100 Continue\r\n\r\n" + answer, 200, "reply"},
        {"102 first", "HTTP/1.1 102 Processing\r\n\r\n" + answer, 200, "reply"},
        {"103 with fields first", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + answer, 200, "reply"},
        {"199 first", "HTTP/1.1 199 Odd\r\n\r\n" + answer, 200, "reply"},
        {"several first",
         "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 199 Odd\r\n\r\n" + answer,
         200, "reply"},
        // A POST never asks to switch protocols: a 101 is the answer, and
        // what follows it is no reply of HTTP's.
        {"101 first", "HTTP/1.1 101 Switching Protocols\r\n\r\nok", 101, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebvoServer server;
        ASSERT_TRUE(server.listen());
        server.setRawReply(c.answer);
        const HttpPostResult result = post(request(server.baseUrl(), "body"));
        ASSERT_EQ(result.outcome, Outcome::Answered)
            << static_cast<int>(result.failure) << " " << result.networkErrorText;
        EXPECT_EQ(result.httpStatus, c.status);
        EXPECT_EQ(readBytes(path("reply.dat")), c.body);
        EXPECT_EQ(server.posts(), 1);
    }
}

TEST_F(CurlHttpClientTest, AReplyAboveTheCapFailsThePost) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, QByteArray(5 * 1024 * 1024, 'r'));
    const HttpPostResult result = post(request(server.baseUrl(), "body"));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, Failure::ReplyTooLarge);
    EXPECT_LE(readBytes(path("reply.dat")).size(), 1024u * 1024u);
}

// A reply that goes on and on is cut as it comes: the program never holds
// much more of it than the cap, and the server sends little beyond it.
TEST_F(CurlHttpClientTest, AnEndlessReplyIsCutAtTheCapWhileItComes) {
    constexpr std::uint64_t LIMIT = 128ull * 1024 * 1024;
    EndlessReplyServer server(EndlessReplyServer::Pace::Flood, LIMIT, 0ms);
    ASSERT_TRUE(server.listen());
    const HttpPostResult result = post(request(server.baseUrl(), "body"));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, Failure::ReplyTooLarge);
    EXPECT_LE(readBytes(path("reply.dat")).size(), 1024u * 1024u);
    ASSERT_TRUE(Norvak::Test::processUntil([&] { return server.finished(); }));
    // The cap and what the socket buffers of both ends hold; a client that
    // read on would take all of it.
    EXPECT_LT(server.bodyBytesSent(), 32u * 1024 * 1024);
}

TEST_F(CurlHttpClientTest, AServerThatSendsOneByteAtATimeMeetsTheOverallTimeOut) {
    // Left alone, the body would end after about 30 seconds and be an answer.
    EndlessReplyServer server(EndlessReplyServer::Pace::Trickle, 600, 50ms);
    ASSERT_TRUE(server.listen());
    HttpPost r = request(server.baseUrl(), "body");
    r.timeout = 2s;
    r.totalTimeout = 3s;
    const HttpPostResult result = post(r);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, Failure::TimedOut);
    EXPECT_GT(server.bodyBytesSent(), 0u);
    EXPECT_LT(server.bodyBytesSent(), 600u);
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

// The processor time of this process, all its threads, so far.
std::chrono::microseconds processorTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// A head that never ends is refused as too large as it comes, long before
// the time-out, and once the post has reported nothing of it goes on: the
// connection is closed, and over the next second the process neither works
// nor grows. The bounds are far from what a reader left running takes (a
// core, and the head's megabytes).
TEST_F(CurlHttpClientTest, AnEndlessHeadEndsThePostAndNothingRunsAfterIt) {
    for (const auto pace :
         {EndlessReplyServer::Pace::EndlessHead, EndlessReplyServer::Pace::EndlessStatusLine}) {
        SCOPED_TRACE(pace == EndlessReplyServer::Pace::EndlessHead ? "header lines" : "a status line");
        EndlessReplyServer server(pace, 1ull << 40, 0ms);
        ASSERT_TRUE(server.listen());
        HttpPost r = request(server.baseUrl(), "body");
        r.timeout = 30s;
        const HttpPostResult result = post(r);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.failure, Failure::ReplyTooLarge) << result.networkErrorText;
        EXPECT_FALSE(client.busy());
        // The server finds the connection closed at its next send.
        ASSERT_TRUE(Norvak::Test::processUntil([&] { return server.finished(); }));
        const std::uint64_t sent = server.bodyBytesSent();
        const long memoryBefore = residentKiB();
        const auto timeBefore = processorTime();
        // The event loop waits for whatever may still come, without spinning.
        QEventLoop idle;
        QTimer::singleShot(1s, &idle, &QEventLoop::quit);
        idle.exec();
        EXPECT_LT(processorTime() - timeBefore, 300ms);
        EXPECT_LT(residentKiB() - memoryBefore, 16 * 1024);
        EXPECT_EQ(server.bodyBytesSent(), sent);
    }
}

// Limits longer than a timer counts are cut to the longest it does, never
// lost: a timer given a span it cannot count would never run.
TEST_F(CurlHttpClientTest, LimitsBeyondWhatATimerCountsAreKept) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setAnswer(WebvoServer::Answer::Silent);
    HttpPost r = request(server.baseUrl(), "body");
    r.timeout = std::chrono::hours(700);
    r.totalTimeout = std::chrono::hours(2800);
    const Norvak::Test::QtMessageSpy qtMessages;
    QTimer::singleShot(300ms, [this] { client.abort(); });
    const HttpPostResult result = post(r);
    EXPECT_EQ(result.failure, Failure::Aborted);
    EXPECT_TRUE(qtMessages.containing("negative").isEmpty())
        << qtMessages.containing("negative").join("\n").toStdString();
}

// The peer's certificate is checked against the CAs the client trusts, the
// system's unless it is given others, and never let go: a certificate that
// is refused is told with what was found wrong with it, naming the host, and
// nothing is sent.
TEST_F(CurlHttpClientTest, HttpsIsAnsweredOnlyByACertificateTheClientTrusts) {
    using Fault = HttpPostResult::CertificateFault;
    using Issuer = Norvak::Test::TestCertificates::Issuer;
    Norvak::Test::TestCertificates made(dir);
    ASSERT_TRUE(made.made());
    const auto fixture = [](const char* name) {
        return Norvak::Test::TestCertificates::Files{
            Norvak::Test::webvoFixture((name + std::string(".pem")).c_str()),
            Norvak::Test::webvoFixture((name + std::string(".key")).c_str())};
    };
    struct Case {
        const char* name;
        Norvak::Test::TestCertificates::Files certificate;
        // The CAs the client trusts: the test CA of the fixtures, the one
        // made here, or the system's when empty.
        std::string caBundle;
        // The name the address gives the server, which the test's name
        // server knows for 127.0.0.1.
        const char* host;
        Fault fault; // None: answered
    };
    const std::string fixtureCa = Norvak::Test::webvoCaBundle();
    const Case cases[] = {
        {"the test CA's", fixture("server"), fixtureCa, "127.0.0.1", Fault::None},
        {"one made by a trusted CA", made.issue("valid", Issuer::TrustedCa, -1, 1), made.caBundle(),
         "127.0.0.1", Fault::None},
        {"a self-signed one", fixture("untrusted"), fixtureCa, "127.0.0.1", Fault::SelfSigned},
        {"a self-signed one made here", made.issue("self", Issuer::Self, -1, 1), made.caBundle(), "localhost",
         Fault::SelfSigned},
        {"one of an unknown issuer", fixture("server"), {}, "127.0.0.1", Fault::UnknownIssuer},
        {"one whose chain ends in an unknown CA",
         made.issue("chain", Issuer::UnknownCa, -1, 1, "IP:127.0.0.1", true), made.caBundle(), "127.0.0.1",
         Fault::UnknownIssuer},
        {"one made out to another name", fixture("server"), fixtureCa, "webvo.test", Fault::OtherName},
        {"one made out to other names only",
         made.issue("elsewhere", Issuer::TrustedCa, -1, 1, "DNS:elsewhere.test,IP:10.1.2.3"), made.caBundle(),
         "127.0.0.1", Fault::OtherName},
        {"an expired one", made.issue("expired", Issuer::TrustedCa, -3, -1), made.caBundle(), "127.0.0.1",
         Fault::Expired},
        {"one not valid yet", made.issue("later", Issuer::TrustedCa, 1, 3), made.caBundle(), "localhost",
         Fault::NotYetValid},
        {"one whose signature does not match", made.issueBadlySigned("forged"), made.caBundle(), "127.0.0.1",
         Fault::Other},
    };
    const Norvak::Test::ProxyEnvironment noProxy({});
    Norvak::Test::SlowNameServer names(0ms);
    ASSERT_TRUE(names.listening());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.certificate.certificate.isEmpty());
        WebvoServer server(c.certificate.certificate, c.certificate.key);
        ASSERT_TRUE(server.listen());
        server.setReply(200, "secret reply");
        CurlHttpClient used({c.caBundle, names.resolverSetUp()}, CurlHttpClient::modulePlacesOfProgram());
        progress.steps.clear();
        const Norvak::Test::Watchdog watchdog([&used] { used.abort(); });
        const std::string base = "https://" + std::string(c.host) + ":" + std::to_string(server.port());
        const HttpPostResult result =
            used.post(CurlPostTest<Progress>::request(base, "payload", 5s), progress);
        if (c.fault == Fault::None) {
            ASSERT_EQ(result.outcome, Outcome::Answered) << result.networkErrorText;
            EXPECT_EQ(readBytes(path("reply.dat")), "secret reply");
            ASSERT_EQ(server.requests().size(), 1u);
            EXPECT_EQ(server.requests().front().body, "payload");
            ASSERT_FALSE(progress.steps.empty());
            EXPECT_EQ(progress.steps.front(), 0u);
        } else {
            EXPECT_EQ(result.outcome, Outcome::Failed);
            EXPECT_EQ(result.failure, Failure::UntrustedServer) << result.networkErrorText;
            EXPECT_EQ(result.certificateFault, c.fault) << result.networkErrorText;
            EXPECT_EQ(result.host, c.host);
            EXPECT_EQ(result.networkError, CURLE_PEER_FAILED_VERIFICATION) << result.networkErrorText;
            EXPECT_TRUE(server.requests().empty());
            EXPECT_TRUE(progress.steps.empty());
        }
    }
}

// The client's module that cannot be loaded fails each post, with the
// loader's reason naming the file, and never brings the program down: no
// file there (told as missing, in each place looked at), a file that is no
// library, a library of another kind. The first place that is there is the
// one tried, and the reason is about that file alone: the reason starts
// with it.
TEST_F(CurlHttpClientTest, AModuleThatCannotBeLoadedFailsThePostWithItsReason) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "reply");
    Dl_info qtCore{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&qVersion), &qtCore), 0);
    writeBytes(path("garbage.so"), "not a library at all");
    const std::string dangling = path("dangling.so");
    ASSERT_EQ(::symlink(path("nowhere.so").c_str(), dangling.c_str()), 0);
    const std::string beside = path("bin/kelvadozolt-http.so");
    const std::string installed = path("lib/kelvadozolt/kelvadozolt-http.so");
    const struct {
        const char* name;
        std::vector<std::string> places;
        std::string tried; // the file the reason names
        // The whole reason, where the loader's own words are not asked for.
        std::string reason;
    } cases[] = {
        {"no file",
         {path("kelvadozolt-http.so")},
         path("kelvadozolt-http.so"),
         path("kelvadozolt-http.so") + " is not there"},
        {"a link to no file", {dangling}, dangling, dangling + " is not there"},
        {"no file in either place",
         {beside, installed},
         beside,
         beside + " is not there, nor is " + installed},
        {"no library", {path("garbage.so")}, path("garbage.so"), ""},
        {"no library in the second place", {beside, path("garbage.so")}, path("garbage.so"), ""},
        {"no library in the first place", {path("garbage.so"), qtCore.dli_fname}, path("garbage.so"), ""},
        {"another library", {qtCore.dli_fname}, qtCore.dli_fname, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurlHttpClient unloadable({Norvak::Test::webvoCaBundle(), {}}, c.places);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const HttpPostResult result = unloadable.post(request(server.baseUrl(), "body"), progress);
            EXPECT_EQ(result.outcome, Outcome::Failed);
            EXPECT_EQ(result.failure, Failure::Unavailable);
            EXPECT_EQ(result.networkErrorText.rfind(c.tried, 0), 0u) << result.networkErrorText;
            if (!c.reason.empty()) {
                EXPECT_EQ(result.networkErrorText, c.reason);
            }
            EXPECT_FALSE(unloadable.busy());
        }
    }
    Norvak::Test::processFor(100ms);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(progress.steps.empty());
}

TEST_F(CurlHttpClientTest, AbortEndsThePostUnderWayAndASecondPostIsRefused) {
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
    const HttpPostResult result = post(request(server.baseUrl(), "body"));
    EXPECT_TRUE(wasBusy);
    EXPECT_EQ(nested.failure, Failure::Busy);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, Failure::Aborted);
    EXPECT_FALSE(client.busy());
    EXPECT_EQ(server.posts(), 1);
}

// A listener told of a step may stop the post there, and the post ends at
// once, with nothing told after the stop.
TEST_F(CurlHttpClientTest, AListenerOfAStepMayStopThePost) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "reply");
    for (const std::size_t stopAt : {1u, 2u}) {
        SCOPED_TRACE(stopAt);
        progress.steps.clear();
        progress.onStep = [&] {
            if (progress.steps.size() == stopAt)
                client.abort();
        };
        const HttpPostResult result = post(request(server.baseUrl(), bytes(4 * 1024 * 1024)));
        EXPECT_EQ(result.failure, Failure::Aborted);
        EXPECT_EQ(progress.steps.size(), stopAt);
        EXPECT_FALSE(client.busy());
    }
    EXPECT_LE(server.posts(), 2);
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
