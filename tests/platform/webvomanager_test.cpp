#include "exchange/webvomanager.h"

#include "common/qtmessages.h"
#include "curllookupstandins.h"
#include "exchange/httpclient.h"
#include "exchange/webvosecret.h"
#include "exchange/xmlfilemanager.h"
#include "exchange/xmltestutil.h"
#include "managers/eventspy.h"
#include "managers/exchangeevents.h"
#include "platform/curlhttpclient.h"
#include "platform/qsettingswebvo.h"
#include "sim/webvoproxy.h"
#include "sim/webvoserver.h"
#include "storage/traininglog.h"
#include "toolkit/stringmanager.h"
#include "webvocertificates.h"
#include "webvotestutil.h"

#include <QSettings>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using Norvak::Sim::WebvoProxy;
using Norvak::Sim::WebvoServer;
using Norvak::SwToolkit::StringManager;
using Norvak::SwToolkit::TValueEvent;
using Norvak::Test::EventSpy;
using namespace Norvak::Training;
using namespace std::chrono_literals;

using Norvak::Test::CONTAINER_PASSWORD;
using Norvak::Test::makeContainer;
const std::string PASSWORD = "s3cr3t-Pa55";
// In the proxy's address, as a user behind a proxy may give them.
const std::string PROXY_USER = "proxy-user-anna";
const std::string PROXY_PASSWORD = "Pr0xy-s3cret";

std::string text(int id) {
    return StringManager::getString(id);
}

// The first entry's bytes, read with the container password.
std::string readContainer(const std::string& file) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    zip_set_default_password(archive, CONTAINER_PASSWORD);
    std::string out;
    if (zip_file_t* entry = zip_fopen_index(archive, 0, 0)) {
        char buffer[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(entry, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        zip_fclose(entry);
    }
    zip_discard(archive);
    return out;
}

std::string element(const std::string& xml, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const std::size_t begin = xml.find(open);
    const std::size_t end = xml.find("</" + tag + ">");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return "(missing)";
    return xml.substr(begin + open.size(), end - begin - open.size());
}

class WebvoManagerTest : public Norvak::Test::QtAppTest {
protected:
    // lookupSetUp: prepares the client's lookup threads, as the name
    // server stand-in does; caBundle: the CAs the client trusts, the
    // system's when empty.
    void setUp(const std::string& host, int timeoutSeconds = 5, std::function<void()> lookupSetUp = {},
               const std::string& caBundle = Norvak::Test::webvoCaBundle()) {
        WebvoSettings settings;
        settings.host = host;
        settings.timeoutSeconds = timeoutSeconds;
        manager.setUp(std::make_unique<Norvak::Platform::CurlHttpClient>(
                          Norvak::Platform::HttpModuleOptions{caBundle, std::move(lookupSetUp)},
                          Norvak::Platform::CurlHttpClient::modulePlacesOfProgram()),
                      settings, dir.string() + "/");
    }

    // The reply container of the service with this code and these texts.
    QByteArray reply(const std::string& code, const std::string& desc = "desc",
                     const std::string& desc2 = "two") {
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"ISO-8859-15\" ?>\n<NORVAK><HEADER><ERRNUMBER>" + code +
            "</ERRNUMBER>\n<ERRDESC>" + desc + "</ERRDESC>\n<ERRDESC2>" + desc2 +
            "</ERRDESC2>\n</HEADER>\n</NORVAK>\n";
        return QByteArray::fromStdString(makeContainer(path("reply.zip"), "ResponseData.xml", xml));
    }

    void send(const std::string& user = "anna", const std::string& password = PASSWORD) {
        TValueEvent<SendLogToWebvoData> request(SendLogToWebvoData{log, user, password});
    }

    // What the dialog's Close does to a post under way.
    static void stopUpload() { TValueEvent<AbortWebvoUploadData> close(AbortWebvoUploadData{}); }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const ConnectionStatusData& s : statuses.values)
            out.push_back(s.text);
        return out;
    }
    bool lastEnables() const { return !statuses.values.empty() && statuses.values.back().enableSend; }
    std::string lastText() const { return statuses.values.empty() ? "(none)" : statuses.values.back().text; }

    // Nothing of a request stays behind: no work folder, the password in no file.
    void expectNothingLeft() {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().rfind("webvo", 0), std::string::npos) << entry.path();
            if (entry.is_regular_file()) {
                EXPECT_EQ(Norvak::Test::readFile(entry.path()).find(PASSWORD), std::string::npos)
                    << entry.path();
            }
        }
    }

    // Neither the proxy's user nor its password stands in a line shown or
    // in the error log.
    void expectProxySecretsKept() const {
        for (const std::string& secret : {PROXY_PASSWORD, PROXY_USER}) {
            for (const std::string& shown : texts())
                EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
            EXPECT_EQ(errorLog().find(secret), std::string::npos) << secret;
        }
    }

    std::shared_ptr<TrainingLog> log = Norvak::Test::fixtureLog("/nonexistent/1");
    std::optional<XMLFileManager> messages{std::in_place};
    // Subscribed after the XML messages, so it sees each request they have written.
    EventSpy<CreateXMLLogFileData> created;
    WebvoManager manager;
    EventSpy<ConnectionStatusData> statuses;
};

TEST_F(WebvoManagerTest, UploadsTheContainerAndShowsTheStatusesOfASuccess) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, reply("0"));
    setUp(server.baseUrl().toStdString());
    bool heldWhileWriting = false;
    fs::perms folderMode = fs::perms::unknown;
    EventSpy<CreateXMLLogFileData> writing([&](const CreateXMLLogFileData& d) {
        heldWhileWriting = manager.holdsCredentials();
        folderMode = fs::status(fs::path(d.path).parent_path()).permissions();
    });
    // When the reply is read, it is the only work file: the message and its
    // container never were files.
    std::vector<std::string> workFiles;
    EventSpy<CheckErrorsData> reading([&](const CheckErrorsData& d) {
        for (const auto& entry : fs::directory_iterator(fs::path(d.replyPath).parent_path()))
            workFiles.push_back(entry.path().filename().string());
        std::sort(workFiles.begin(), workFiles.end());
    });
    send("anna", PASSWORD);
    EXPECT_TRUE(heldWhileWriting);
    EXPECT_EQ(folderMode, fs::perms::owner_all);
    EXPECT_EQ(workFiles, (std::vector<std::string>{"body.dat"}));
    EXPECT_FALSE(manager.holdsCredentials());

    const std::vector<std::string> expected = {text(1812), text(1810), text(1811), text(1815)};
    EXPECT_EQ(texts(), expected);
    EXPECT_FALSE(lastEnables());
    ASSERT_EQ(server.requests().size(), 1u);
    const WebvoServer::Request& got = server.requests().front();
    EXPECT_EQ(got.requestLine, "POST /msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1");
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(got.header("Content-Length").toLongLong(), got.body.size());

    // The body is the container the XML messages wrote, and it opens with
    // the shared password to the message with the typed credentials.
    writeBytes(path("posted.zip"), got.body.toStdString());
    const std::string command = "unzip -p -P bromtasi '" + path("posted.zip") + "' RequestData.xml";
    std::string xml;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            xml.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0);
    }
    EXPECT_EQ(element(xml, "MSGNAME"), "KZL001A");
    EXPECT_EQ(element(xml, "USERNAME"), "anna");
    EXPECT_EQ(element(xml, "PASSWORD"), PASSWORD);
    ASSERT_EQ(created.values.size(), 1u);
    EXPECT_TRUE(created.values.front().sendCredentials);
    EXPECT_TRUE(created.values.front().zip);
    EXPECT_EQ(fs::path(created.values.front().path).filename(), "RequestData.xml");
    expectNothingLeft();
    EXPECT_EQ(errorLog().find(PASSWORD), std::string::npos);
}

TEST_F(WebvoManagerTest, TheReplysCodeChoosesTheLastStatus) {
    struct Case {
        const char* name;
        int httpStatus;
        QByteArray body;
        std::string last;
        bool enableSend;
    };
    const Case cases[] = {
        {"code 4", 200, reply("4"), text(1814), true},
        {"another code", 200, reply("7"), "", true},
        {"no code", 200, reply("abc", "Bad", "input"), text(1813) + "\nBad input", true},
        // A reply without a text of its own says what came instead.
        {"an error page", 500, "<html>Server error</html>",
         text(1813) + "\n" + StringManager::getString(4307, 500), true},
        // Whatever its body, a bad request is the service's answer.
        {"a bad request", 400, "<html>Bad request</html>",
         text(1813) + "\n" + StringManager::getString(4307, 400), true},
        {"an empty error page", 503, "", text(1813) + "\n" + StringManager::getString(4305, 503), true},
        {"no content", 204, "", text(1813) + "\n" + StringManager::getString(4305, 204), true},
        {"an empty reply", 200, "", text(1813) + "\n" + StringManager::getString(4305, 200), true},
        {"a body that is no reply", 200, "<html>hello</html>",
         text(1813) + "\n" + StringManager::getString(4306, 200), true},
    };
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    setUp(server.baseUrl().toStdString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(c.httpStatus, c.body);
        statuses.values.clear();
        send();
        const std::vector<std::string> expected = {text(1812), text(1810), text(1811), c.last};
        EXPECT_EQ(texts(), expected);
        EXPECT_EQ(lastEnables(), c.enableSend);
    }
    expectNothingLeft();
}

// Answers the upload does not take say why, instead of an empty line.
TEST_F(WebvoManagerTest, RefusedAnswersNameTheirReason) {
    const auto head = [](const char* statusLine, const char* headers) {
        return QByteArray(statusLine) + "\r\n" + headers + "Connection: close\r\n\r\n";
    };
    const struct {
        const char* name;
        QByteArray answer;
        std::string reason;
    } cases[] = {
        {"a redirect", head("HTTP/1.1 302 Found", "Location: http://127.0.0.1:1/\r\nContent-Length: 0\r\n"),
         StringManager::getString(4131, 302)},
        {"a permanent redirect", head("HTTP/1.1 308 Moved", "Location: /x\r\nContent-Length: 0\r\n"),
         StringManager::getString(4131, 308)},
        {"not modified", head("HTTP/1.1 304 Not Modified", ""), StringManager::getString(4308, 304)},
        {"a sign-in", head("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n"),
         StringManager::getString(4132, 401)},
        {"the server's own 407",
         head("HTTP/1.1 407 Proxy Authentication Required",
              "Proxy-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n"),
         StringManager::getString(4132, 407)},
        {"a negative length", head("HTTP/1.1 200 OK", "Content-Length: -5\r\n") + reply("0"), text(4133)},
        {"two lengths", head("HTTP/1.1 200 OK", "Content-Length: 3\r\nContent-Length: 9\r\n") + "abcdefghi",
         text(4133)},
        {"no status line", "<html>hello</html>", text(4301)},
        {"a status below 100", head("HTTP/1.1 042 Odd", "Content-Length: 0\r\n"), text(4301)},
        {"a status with a sign", head("HTTP/1.1 +242 Odd", "Content-Length: 0\r\n"), text(4301)},
        {"a switch of protocols", head("HTTP/1.1 101 Switching Protocols", "Upgrade: x\r\n") + reply("0"),
         StringManager::getString(4308, 101)},
        {"a bare CR inside a field's name",
         "HTTP/1.1 200 OK\r\nX-A\rContent-Length: 3\r\nContent-Length: 5\r\n\r\n" + reply("0"), text(4301)},
    };
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    setUp(server.baseUrl().toStdString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setRawReply(c.answer);
        statuses.values.clear();
        const int postsBefore = server.posts();
        const Norvak::Test::Watchdog watchdog(stopUpload);
        send();
        EXPECT_EQ(lastText(), text(1813) + "\n" + c.reason);
        EXPECT_TRUE(lastEnables());
        EXPECT_EQ(server.posts() - postsBefore, 1);
    }
    expectNothingLeft();
}

// A server that sends a byte now and then is never silent for a time-out,
// but the whole upload still ends within a few time-outs of the setting.
TEST_F(WebvoManagerTest, AServerThatTricklesEndsTheUploadWithinTheTimeOutSetting) {
    Norvak::Sim::EndlessReplyServer server(Norvak::Sim::EndlessReplyServer::Pace::Trickle, 1u << 20, 200ms);
    ASSERT_TRUE(server.listen());
    constexpr std::chrono::seconds SETTING(1);
    setUp(server.baseUrl().toStdString(), static_cast<int>(SETTING.count()));
    const Norvak::Test::Watchdog watchdog(stopUpload);
    const auto start = std::chrono::steady_clock::now();
    send();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(lastText(), text(1813) + "\n" + text(4300));
    EXPECT_TRUE(lastEnables());
    EXPECT_GT(server.bodyBytesSent(), 3u);
    // Longer than the silence of one time-out, which the trickle never
    // leaves, and not beyond the limit of the whole upload.
    EXPECT_GT(took, (WebvoManager::TOTAL_TIMEOUTS - 1) * SETTING);
    EXPECT_LT(took, WebvoManager::TOTAL_TIMEOUTS * SETTING + 1500ms);
    expectNothingLeft();
}

// A reply that is not whole is no answer of the service, even when the
// bytes that came read as "transferred"; the log went out once.
TEST_F(WebvoManagerTest, ATransferredReplyThatIsNotWholeIsAFailure) {
    const QByteArray transferred = reply("0");
    const auto answer = [&](const QByteArray& length, const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n" + body;
    };
    const QByteArray half = transferred.left(transferred.size() / 2);
    const struct {
        const char* name;
        std::vector<QByteArray> answers; // one per request that comes
        std::string reason;
    } cases[] = {
        {"a length beyond the reply",
         {answer(QByteArray::number(transferred.size() + 1000), transferred)},
         text(4134)},
        {"chunks cut off",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(half.size(), 16) +
          "\r\n" + half + "\r\n"},
         text(4134)},
        // Read up to the close, half a reply is no reply the service wrote.
        {"a length of 23 digits and half the reply",
         {answer("12345678901234567890123", half)},
         StringManager::getString(4306, 200)},
        // Sent again, the log would be answered as transferred.
        {"a head cut off",
         {"HTTP/1.1 200 OK\r\nContent-Le", answer(QByteArray::number(transferred.size()), transferred)},
         text(4309)},
    };
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    setUp(server.baseUrl().toStdString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setRawReplies(c.answers);
        statuses.values.clear();
        const int postsBefore = server.posts();
        const Norvak::Test::Watchdog watchdog(stopUpload);
        send();
        EXPECT_EQ(server.posts() - postsBefore, 1);
        EXPECT_EQ(lastText(), text(1813) + "\n" + c.reason);
        EXPECT_TRUE(lastEnables());
    }
    expectNothingLeft();
}

// A reply without a length, or with one too long to count, is read up to
// the close, and it counts when what came is the whole reply of the service.
TEST_F(WebvoManagerTest, AReplyReadUpToTheCloseCountsWhenItIsWhole) {
    const QByteArray transferred = reply("0");
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    setUp(server.baseUrl().toStdString());
    for (const char* length : {"", "Content-Length: 12345678901234567890123\r\n"}) {
        SCOPED_TRACE(length);
        server.setRawReply("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" +
                           QByteArray(length) + "Connection: close\r\n\r\n" + transferred);
        statuses.values.clear();
        send();
        const std::vector<std::string> expected = {text(1812), text(1810), text(1811), text(1815)};
        EXPECT_EQ(texts(), expected);
    }
    EXPECT_EQ(server.posts(), 2);
    expectNothingLeft();
}

// Each failure of the connection says what happened: a network failure with
// its number, never one that reads as an HTTP status; the others with their
// reason. Send is enabled again, and the log went out at most once.
TEST_F(WebvoManagerTest, NetworkFailuresShowTheirNumberAndEnableSend) {
    struct Case {
        const char* name;
        WebvoServer::Answer answer;
        bool listening;
        const char* scheme; // of the host setting, when it is not the server's own
        std::string last;
        int posts;
    };
    const Case cases[] = {
        {"a closed port", WebvoServer::Answer::Reply, false, nullptr, "7: " + text(1809), 0},
        {"a server that never answers", WebvoServer::Answer::Silent, true, nullptr,
         text(1813) + "\n" + text(4300), 1},
        {"a server that closes the connection", WebvoServer::Answer::Close, true, nullptr,
         text(1813) + "\n" + text(4309), 1},
        {"an address of another scheme", WebvoServer::Answer::Reply, true, "ftp",
         text(1813) + "\n" + text(4304), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebvoServer server;
        ASSERT_TRUE(server.listen());
        server.setAnswer(c.answer);
        server.setReply(200, reply("0"));
        std::string host = server.baseUrl().toStdString();
        if (c.scheme)
            host = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(server.port());
        if (!c.listening) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            host = "http://127.0.0.1:" + std::to_string(probe.serverPort());
        }
        // A second of silence is a time-out here.
        setUp(host, 1);
        statuses.values.clear();
        const Norvak::Test::Watchdog watchdog(stopUpload);
        send();
        ASSERT_FALSE(statuses.values.empty());
        EXPECT_EQ(statuses.values.front().text, text(1812));
        EXPECT_EQ(lastText(), c.last);
        EXPECT_TRUE(lastEnables());
        // A number before the text is the client's, below any HTTP status.
        const std::string last = lastText();
        const std::size_t digits =
            std::find_if(last.begin(), last.end(),
                         [](char ch) { return !std::isdigit(static_cast<unsigned char>(ch)); }) -
            last.begin();
        EXPECT_LT(digits, 3u) << last;
        EXPECT_EQ(server.posts(), c.posts);
        expectNothingLeft();
    }
    EXPECT_EQ(errorLog().find(PASSWORD), std::string::npos);
}

// A certificate the client does not trust is told by what was found wrong
// with it, naming the host; nothing is sent.
TEST_F(WebvoManagerTest, ARefusedCertificateIsToldByWhatWasFoundNamingTheHost) {
    using Issuer = Norvak::Test::TestCertificates::Issuer;
    Norvak::Test::TestCertificates made(dir / "certificates");
    ASSERT_TRUE(made.made());
    const std::string fixtureCa = Norvak::Test::webvoCaBundle();
    const struct {
        const char* name;
        Norvak::Test::TestCertificates::Files certificate;
        std::string caBundle; // the system's CAs when empty
        const char* host;     // the test's name server knows webvo.test for 127.0.0.1
        int reason;
    } cases[] = {
        {"expired", made.issue("expired", Issuer::TrustedCa, -30, -2), made.caBundle(), "127.0.0.1", 4313},
        {"not valid yet", made.issue("later", Issuer::TrustedCa, 2, 30), made.caBundle(), "127.0.0.1", 4314},
        {"self-signed",
         {Norvak::Test::webvoFixture("untrusted.pem"), Norvak::Test::webvoFixture("untrusted.key")},
         fixtureCa,
         "127.0.0.1",
         4315},
        {"of an unknown issuer", made.issue("unknown", Issuer::UnknownCa, -1, 30), made.caBundle(),
         "127.0.0.1", 4311},
        {"of an issuer the system does not know",
         {Norvak::Test::webvoFixture("server.pem"), Norvak::Test::webvoFixture("server.key")},
         {},
         "127.0.0.1",
         4311},
        {"made out to another name",
         {Norvak::Test::webvoFixture("server.pem"), Norvak::Test::webvoFixture("server.key")},
         fixtureCa,
         "webvo.test",
         4316},
        {"with a signature that does not match", made.issueBadlySigned("forged"), made.caBundle(),
         "127.0.0.1", 4317},
    };
    const Norvak::Test::ProxyEnvironment noProxy({});
    Norvak::Test::SlowNameServer names(0ms);
    ASSERT_TRUE(names.listening());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.certificate.certificate.isEmpty());
        WebvoServer server(c.certificate.certificate, c.certificate.key);
        ASSERT_TRUE(server.listen());
        server.setReply(200, reply("0"));
        setUp(std::string(c.host) + ":" + std::to_string(server.port()), 5, names.resolverSetUp(),
              c.caBundle);
        statuses.values.clear();
        const Norvak::Test::Watchdog watchdog(stopUpload);
        send();
        const std::vector<std::string> expected = {
            text(1812), text(1813) + "\n" + StringManager::getString(c.reason, c.host)};
        EXPECT_EQ(texts(), expected);
        EXPECT_TRUE(lastEnables());
        EXPECT_TRUE(server.requests().empty());
    }
    fs::remove_all(dir / "certificates");
    expectNothingLeft();
}

// The address of the proxy auto-configuration this server hands out, as
// an upload that it keeps waiting names it.
std::string pacAddress(const Norvak::Test::SlowPacServer& pac) {
    return "http://127.0.0.1:" + std::to_string(pac.port()) + "/proxy.pac";
}

// A name server or a proxy auto-configuration that never answers holds
// neither the window nor the upload: the caller's event loop keeps
// turning, and the upload ends within the limit of the time-out setting,
// or at once when the dialog closes.
TEST_F(WebvoManagerTest, ALookupThatNeverAnswersHoldsNeitherTheWindowNorTheUpload) {
    constexpr std::chrono::seconds SETTING(1);
    const struct {
        const char* name;
        bool slowNames; // else a proxy auto-configuration that never answers
        bool closed;
        int reason;
    } cases[] = {
        {"a name server", true, false, 4300},
        {"a name server, the dialog closed", true, true, 4193},
        {"a proxy auto-configuration", false, false, 4325},
        {"a proxy auto-configuration, the dialog closed", false, true, 4193},
    };
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, reply("0"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Norvak::Test::SlowNameServer names(c.slowNames ? Norvak::Test::Delay() : 0ms);
        ASSERT_TRUE(names.listening());
        std::optional<Norvak::Test::SlowPacServer> pac(std::in_place, Norvak::Test::Delay(), "");
        ASSERT_TRUE(pac->listening());
        const Norvak::Test::ProxyEnvironment environment(
            c.slowNames ? QByteArray() : QByteArray::fromStdString(pac->proxyVariable()));
        setUp("http://webvo.test:" + std::to_string(server.port()), static_cast<int>(SETTING.count()),
              names.resolverSetUp());
        statuses.values.clear();
        const int connectionsBefore = server.connections();
        if (c.closed)
            QTimer::singleShot(300ms, [] { stopUpload(); });
        const Norvak::Test::Watchdog watchdog(stopUpload);
        Norvak::Test::LoopStallMeter meter;
        const auto start = std::chrono::steady_clock::now();
        send();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(meter.longest(), 250ms);
        EXPECT_LT(took, c.closed ? SETTING : WebvoManager::TOTAL_TIMEOUTS * SETTING);
        // A configuration that never answers is named by its address.
        const std::string reason =
            c.reason == 4325 ? StringManager::getString(c.reason, pacAddress(*pac)) : text(c.reason);
        EXPECT_EQ(lastText(), text(1813) + "\n" + reason);
        EXPECT_TRUE(lastEnables());
        EXPECT_EQ(server.connections(), connectionsBefore);
        EXPECT_GE(c.slowNames ? names.questions() : pac->requests(), 1);
        // Once the configuration's server has gone, the lookup left behind
        // ends, and the next upload, which waits for it, is sent.
        if (!c.slowNames) {
            pac.reset();
            setUp("http://webvo.test:" + std::to_string(server.port()), 10, names.resolverSetUp());
            send();
            EXPECT_EQ(lastText(), text(1815));
        }
    }
    expectNothingLeft();
}

// A proxy auto-configuration whose server never answers is asked by one
// lookup at a time: the first upload leaves its lookup behind at the
// time-out, and each later one ends at its time-out too, without a thread
// or a connection of its own. Once the server has gone, the next upload is
// sent.
TEST_F(WebvoManagerTest, AProxyConfigurationThatNeverAnswersHoldsOneLookupAtMost) {
    constexpr int UPLOADS = 4;
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, reply("0"));
    Norvak::Test::SlowNameServer names(0ms);
    ASSERT_TRUE(names.listening());
    std::optional<Norvak::Test::SlowPacServer> pac(std::in_place, Norvak::Test::Delay(), "");
    ASSERT_TRUE(pac->listening());
    const Norvak::Test::ProxyEnvironment environment(QByteArray::fromStdString(pac->proxyVariable()));
    const std::string host = "http://webvo.test:" + std::to_string(server.port());
    setUp(host, 1, names.resolverSetUp());
    const int threadsBefore = Norvak::Test::threadCount();
    ASSERT_GT(threadsBefore, 0) << "/proc/self/task cannot be read";
    for (int upload = 1; upload <= UPLOADS; ++upload) {
        SCOPED_TRACE(upload);
        statuses.values.clear();
        const Norvak::Test::Watchdog watchdog(stopUpload);
        send();
        EXPECT_EQ(lastText(), text(1813) + "\n" + StringManager::getString(4325, pacAddress(*pac)));
        EXPECT_LE(Norvak::Test::threadCount() - threadsBefore, 1);
        EXPECT_EQ(Norvak::Test::connectionsTo(pac->port()), 1);
    }
    EXPECT_EQ(pac->requests(), 1);
    EXPECT_EQ(server.connections(), 0);

    pac.reset();
    setUp(host, 10, names.resolverSetUp());
    statuses.values.clear();
    send();
    EXPECT_EQ(lastText(), text(1815));
    expectNothingLeft();
}

// Without the upload's module beside the program, an upload says that the
// program's upload part could not be loaded, and that the module is not
// there, naming where it was looked for.
TEST_F(WebvoManagerTest, AnUploadPartThatCannotBeLoadedIsToldAsSuch) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    const std::string missing = path("kelvadozolt-http.so");
    WebvoSettings settings;
    settings.host = server.baseUrl().toStdString();
    manager.setUp(
        std::make_unique<Norvak::Platform::CurlHttpClient>(Norvak::Platform::HttpModuleOptions{}, missing),
        settings, dir.string() + "/");
    send();
    ASSERT_EQ(statuses.values.size(), 2u);
    EXPECT_EQ(lastText(), text(1813) + "\n" + StringManager::getString(4312, missing + " is not there"));
    EXPECT_TRUE(lastEnables());
    EXPECT_EQ(server.connections(), 0);
    expectNothingLeft();
}

// Behind a proxy, as the proxy variables name it: the upload reaches the
// service through it in absolute form, once, and is reported sent. The
// service has a name only the proxy knows, as Qt asks no proxy for loopback.
TEST_F(WebvoManagerTest, AnUploadGoesThroughTheUsersProxy) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, reply("0"));
    WebvoProxy proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.route("webvo.test:80", server.port());
    const Norvak::Test::ProxyEnvironment environment(proxy.url());
    setUp("http://webvo.test");
    send();
    const std::vector<std::string> expected = {text(1812), text(1810), text(1811), text(1815)};
    EXPECT_EQ(texts(), expected);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].requestLine,
              "POST http://webvo.test/msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1");
    EXPECT_EQ(proxy.connections(), 1);
    EXPECT_EQ(server.posts(), 1);
    ASSERT_EQ(server.requests().size(), 1u);
    writeBytes(path("p.zip"), server.requests()[0].body.toStdString());
    EXPECT_EQ(element(readContainer(path("p.zip")), "PASSWORD"), PASSWORD);
    expectNothingLeft();
}

// An https upload asks the proxy for a tunnel to port 443, and the server at
// its end must hold the name the upload asked for.
TEST_F(WebvoManagerTest, AnHttpsUploadAsksTheProxyForATunnel) {
    // Its certificate names 127.0.0.1 and localhost only.
    WebvoServer server(Norvak::Test::webvoFixture("server.pem"), Norvak::Test::webvoFixture("server.key"));
    ASSERT_TRUE(server.listen());
    server.setReply(200, reply("0"));
    WebvoProxy proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.route("webvo.test:443", server.port());
    const Norvak::Test::ProxyEnvironment environment(proxy.url());
    setUp("webvo.test");
    send();
    EXPECT_EQ(lastText(), text(1813) + "\n" + StringManager::getString(4316, "webvo.test"));
    EXPECT_TRUE(lastEnables());
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_TRUE(proxy.requests()[0].requestLine.startsWith("CONNECT webvo.test:443 "))
        << proxy.requests()[0].requestLine.toStdString();
    EXPECT_TRUE(server.requests().empty());
    expectNothingLeft();
}

// What a proxy does is told as the proxy's, not the service's, for either
// scheme, naming the proxy by its host and port, never by the user and
// password in its address: its sign-in of any kind (at once, after a single
// request), which refuses the user and password of its address where it
// gives them and asks for one the upload does not give where it gives none,
// its refusal, and a proxy that cannot be reached or breaks off. No line is
// a number that reads as a connection failure.
TEST_F(WebvoManagerTest, TheProxyIsNamedWhenItStandsInTheWay) {
    const auto signIn = &WebvoProxy::signInAnswer;
    const QByteArray connectionBased =
        signIn("Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Negotiate\r\n");
    using Kind = WebvoProxy::Fault;
    const struct {
        const char* name;
        const char* host;
        Kind kind;
        QByteArray response;
        bool holdOpen;
        bool signedIn; // the address gives a user and password
        int reason;
    } cases[] = {
        {"Basic", "http://webvo.test", Kind::BasicSignIn, {}, false, true, 4319},
        {"Basic", "webvo.test", Kind::BasicSignIn, {}, false, true, 4319},
        {"Basic", "http://webvo.test", Kind::BasicSignIn, {}, false, false, 4302},
        {"Basic", "webvo.test", Kind::BasicSignIn, {}, false, false, 4302},
        {"NTLM or Negotiate", "webvo.test", Kind::Respond, connectionBased, true, true, 4319},
        {"NTLM or Negotiate", "webvo.test", Kind::Respond, connectionBased, true, false, 4302},
        {"Negotiate", "http://webvo.test", Kind::Respond, signIn("Proxy-Authenticate: Negotiate\r\n"), false,
         true, 4319},
        {"a refusal", "webvo.test", Kind::Respond, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
         false, true, 4310},
        {"a bad gateway", "webvo.test", Kind::Respond,
         "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", false, true, 4310},
        {"an answer that is no HTTP", "webvo.test", Kind::Respond, "garbage garbage\r\n\r\n", false, true,
         4310},
        {"a SOCKS5 refusal", "webvo.test", Kind::Socks, {}, false, true, 4310},
        {"a tunnel that closes", "webvo.test", Kind::Respond, "HTTP/1.1 200 Connection established\r\n\r\n",
         false, true, 4303},
        {"a close without a word", "http://webvo.test", Kind::Respond, "", false, true, 4303},
        {"nobody listening", "webvo.test", Kind::Absent, {}, false, true, 4303},
        {"nobody listening", "http://webvo.test", Kind::Absent, {}, false, true, 4303},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " for " + c.host + (c.signedIn ? ", signed in" : ""));
        WebvoProxy proxy;
        ASSERT_TRUE(proxy.listen());
        QUrl url(QString::fromLatin1(proxy.failWith(c.kind, c.response, c.holdOpen)));
        ASSERT_FALSE(url.isEmpty());
        const std::string named = "127.0.0.1:" + std::to_string(url.port());
        if (c.signedIn)
            url.setUserInfo(QString::fromStdString(PROXY_USER + ":" + PROXY_PASSWORD));
        const Norvak::Test::ProxyEnvironment environment(url.toEncoded());
        // Far beyond the test: a wait for the time-out stops at the watchdog.
        setUp(c.host, 120);
        statuses.values.clear();
        const Norvak::Test::Watchdog watchdog(stopUpload);
        send();
        EXPECT_EQ(lastText(), text(1813) + "\n" + StringManager::getString(c.reason, named));
        EXPECT_EQ(lastText().find(PROXY_USER), std::string::npos);
        EXPECT_TRUE(lastEnables());
        Norvak::Test::processFor(100ms);
        EXPECT_EQ(proxy.requests().size(), c.kind == Kind::Absent ? 0u : 1u);
        EXPECT_LE(proxy.posts(), 1);
    }
    expectNothingLeft();
    EXPECT_EQ(errorLog().find(PROXY_PASSWORD), std::string::npos);
    EXPECT_EQ(errorLog().find(PROXY_USER), std::string::npos);
}

// A proxy address that cannot be read, as a password with a plain "@" in
// it makes it, is told by what can be read of it, never its user or
// password, and by what keeps it from being read: the hint on a user name
// or password only where they are the cause. Nothing is sent, to the proxy
// or past it to the service, which the test's name server makes reachable,
// for either scheme.
TEST_F(WebvoManagerTest, AProxyAddressThatCannotBeReadIsToldAndNothingIsSent) {
    Norvak::Test::TestCertificates made(dir / "certificates");
    ASSERT_TRUE(made.made());
    const auto certificate =
        made.issue("service", Norvak::Test::TestCertificates::Issuer::TrustedCa, -1, 30, "DNS:webvo.test");
    ASSERT_FALSE(certificate.certificate.isEmpty());
    Norvak::Test::SlowNameServer names(0ms);
    ASSERT_TRUE(names.listening());
    WebvoProxy proxy;
    ASSERT_TRUE(proxy.listen());
    const std::string at = proxy.url().mid(7).toStdString();
    const std::string port = std::to_string(QUrl(QString::fromLatin1(proxy.url())).port());
    const std::string signIn = PROXY_USER + ":" + PROXY_PASSWORD + "@";
    const struct {
        const char* name;
        std::string address;
        int reason;
        std::string named;
    } cases[] = {
        {"an @ in the password", "http://" + PROXY_USER + ":p@" + PROXY_PASSWORD + "@" + at, 4318, at},
        {"a # in the password", "http://" + PROXY_USER + ":p#" + PROXY_PASSWORD + "@" + at, 4318, at},
        // What stands before a "://" there is no scheme, and is never shown.
        {"a :// in the password, no scheme", PROXY_USER + ":Pr0xy://s3cret@" + at, 4318, at},
        {"a port out of range", "127.0.0.1:99999", 4330, "127.0.0.1:99999"},
        {"a port out of range, with a user and password", "http://" + signIn + "127.0.0.1:99999", 4330,
         "127.0.0.1:99999"},
        {"a blank at the end", at + " ", 4331, at + " "},
        {"a blank inside a dotted address", "http://" + signIn + "127.0. 0.1:" + port, 4331,
         "127.0. 0.1:" + port},
        {"a blank in the password", "http://" + PROXY_USER + ":Pr0xy s3cret@" + at, 4336, at},
        {"no host", "http://" + signIn + ":" + port, 4332, ":" + port},
    };
    for (const auto& c : cases) {
        for (const bool secure : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (secure ? ", https" : ", http"));
            std::optional<WebvoServer> server;
            if (secure)
                server.emplace(certificate.certificate, certificate.key);
            else
                server.emplace();
            ASSERT_TRUE(server->listen());
            server->setReply(200, reply("0"));
            const Norvak::Test::ProxyEnvironment environment(QByteArray::fromStdString(c.address));
            setUp(std::string(secure ? "https" : "http") + "://webvo.test:" + std::to_string(server->port()),
                  5, names.resolverSetUp(), made.caBundle());
            statuses.values.clear();
            const Norvak::Test::Watchdog watchdog(stopUpload);
            send();
            const std::vector<std::string> expected = {
                text(1812), text(1813) + "\n" + StringManager::getString(c.reason, c.named)};
            EXPECT_EQ(texts(), expected);
            EXPECT_TRUE(lastEnables());
            Norvak::Test::processFor(50ms);
            EXPECT_TRUE(server->requests().empty());
        }
    }
    EXPECT_EQ(proxy.connections(), 0);
    fs::remove_all(dir / "certificates");
    expectNothingLeft();
    for (const std::string& secret :
         {PROXY_PASSWORD, PROXY_USER, std::string("Pr0xy"), std::string("s3cret")})
        EXPECT_EQ(errorLog().find(secret), std::string::npos) << secret;
}

// A "://" that does not follow a scheme at the start of the proxy's
// address is part of it: the proxy there is asked, with the user and
// password the address gives, and what it does is told naming it by its
// host and port, never by what stands before them.
TEST_F(WebvoManagerTest, AProxyAddressWithAFurtherSchemeMarkIsAnHttpProxysAddress) {
    WebvoProxy proxy;
    ASSERT_TRUE(proxy.listen());
    const std::string named = proxy.failWith(WebvoProxy::Fault::BasicSignIn).mid(7).toStdString();
    const Norvak::Test::ProxyEnvironment environment(
        QByteArray::fromStdString(PROXY_USER + ":" + PROXY_PASSWORD + "@" + named + "/x://y"));
    setUp("http://webvo.test");
    const Norvak::Test::Watchdog watchdog(stopUpload);
    send();
    EXPECT_EQ(lastText(), text(1813) + "\n" + StringManager::getString(4319, named));
    EXPECT_TRUE(lastEnables());
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"),
              "Basic " + QByteArray::fromStdString(PROXY_USER + ":" + PROXY_PASSWORD).toBase64());
    expectProxySecretsKept();
    expectNothingLeft();
}

// A proxy of a kind the upload cannot use is told by its kind, and an
// HTTPS proxy whose certificate is refused by what was found wrong with it,
// naming the proxy by its host and port, never its user or password;
// nothing reaches the service.
TEST_F(WebvoManagerTest, AnUnusableProxyOrARefusedProxyCertificateIsToldAsSuch) {
    using Issuer = Norvak::Test::TestCertificates::Issuer;
    Norvak::Test::TestCertificates made(dir / "certificates");
    ASSERT_TRUE(made.made());
    const auto expired = made.issue("expired", Issuer::TrustedCa, -30, -2);
    const auto selfSigned = made.issue("self", Issuer::Self, -1, 30);
    ASSERT_FALSE(expired.certificate.isEmpty());
    ASSERT_FALSE(selfSigned.certificate.isEmpty());
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, reply("0"));
    WebvoProxy plain;
    WebvoProxy outOfDate(expired.certificate, expired.key);
    WebvoProxy ownSigned(selfSigned.certificate, selfSigned.key);
    for (WebvoProxy* proxy : {&plain, &outOfDate, &ownSigned}) {
        ASSERT_TRUE(proxy->listen());
        proxy->route("webvo.test:" + QByteArray::number(server.port()), server.port());
    }
    const auto portOf = [](const WebvoProxy& proxy) {
        return std::to_string(QUrl(QString::fromLatin1(proxy.url())).port());
    };
    const struct {
        const char* name;
        QByteArray address;
        std::string last;
    } cases[] = {
        {"an FTP proxy",
         "ftp://" + QByteArray::fromStdString(PROXY_USER + ":" + PROXY_PASSWORD) + "@" + plain.url().mid(7),
         "The settings give a proxy of a kind the upload cannot use: ftp://127.0.0.1:" + portOf(plain) +
             ". Nothing was sent."},
        {"an HTTPS proxy whose certificate has expired", outOfDate.url(),
         "The certificate of the proxy 127.0.0.1:" + portOf(outOfDate) + " has expired. Nothing was sent."},
        {"a self-signed HTTPS proxy", ownSigned.url(),
         StringManager::getString(4315, StringManager::getString(4322, "127.0.0.1:" + portOf(ownSigned)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Norvak::Test::ProxyEnvironment environment(c.address);
        setUp("http://webvo.test:" + std::to_string(server.port()), 5, {}, made.caBundle());
        statuses.values.clear();
        const Norvak::Test::Watchdog watchdog(stopUpload);
        send();
        const std::vector<std::string> expected = {text(1812), text(1813) + "\n" + c.last};
        EXPECT_EQ(texts(), expected);
        EXPECT_TRUE(lastEnables());
    }
    Norvak::Test::processFor(50ms);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(plain.connections(), 0);
    EXPECT_TRUE(outOfDate.requests().empty());
    EXPECT_TRUE(ownSigned.requests().empty());
    fs::remove_all(dir / "certificates");
    expectNothingLeft();
    EXPECT_EQ(errorLog().find(PROXY_PASSWORD), std::string::npos);
    EXPECT_EQ(errorLog().find(PROXY_USER), std::string::npos);
}

// A proxy that takes the connection and never answers is named when the
// upload's time-out ends it.
TEST_F(WebvoManagerTest, ASilentProxyIsNamedWhenTheTimeOutEnds) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const std::string named = "127.0.0.1:" + std::to_string(silent.serverPort());
    const Norvak::Test::ProxyEnvironment environment(QByteArray::fromStdString("http://" + named));
    setUp("webvo.test", 1);
    const Norvak::Test::Watchdog watchdog(stopUpload);
    send();
    EXPECT_EQ(lastText(), text(1813) + "\n" + StringManager::getString(4320, named));
    EXPECT_TRUE(lastEnables());
    EXPECT_TRUE(silent.hasPendingConnections());
}

// A name server that never answers for the proxy's name is told, naming
// the proxy, never its user or password; nothing was sent.
TEST_F(WebvoManagerTest, ANameServerSilentOnTheProxysNameIsTold) {
    Norvak::Test::SlowNameServer names(Norvak::Test::Delay{});
    ASSERT_TRUE(names.listening());
    const Norvak::Test::ProxyEnvironment environment(
        QByteArray::fromStdString("http://" + PROXY_USER + ":" + PROXY_PASSWORD + "@proxy.test:3128"));
    setUp("webvo.test", 1, names.resolverSetUp());
    const Norvak::Test::Watchdog watchdog(stopUpload);
    send();
    EXPECT_EQ(lastText(), text(1813) + "\n" + StringManager::getString(4323, "proxy.test:3128"));
    EXPECT_TRUE(lastEnables());
    EXPECT_GE(names.questions(), 1);
}

// Ends every post as this time-out.
class TimesOut final : public IHttpClient {
public:
    explicit TimesOut(HttpPostResult result) : m_result(std::move(result)) {}
    HttpPostResult post(const HttpPost&, IHttpPostProgress&) override { return m_result; }
    bool busy() const override { return false; }
    void abort() override {}

private:
    HttpPostResult m_result;
};

// A time-out tells who did not answer: the service, through the proxy on
// the way where there is one; or before anything was sent, the name server
// asked for the proxy's address, or the proxy configuration, by its address
// where a proxy variable gives one.
TEST_F(WebvoManagerTest, ATimeOutTellsWhoDidNotAnswer) {
    using Silent = HttpPostResult::Silent;
    const struct {
        const char* name;
        Silent silent;
        std::string proxy;
        std::string configuration;
        std::string told;
    } cases[] = {
        {"the service", Silent::Service, "", "", text(4300)},
        {"the service, through a proxy", Silent::Service, "proxy.test:3128", "",
         StringManager::getString(4320, "proxy.test:3128")},
        {"the name server, for the proxy", Silent::ProxyName, "proxy.test:3128", "",
         StringManager::getString(4323, "proxy.test:3128")},
        {"the desktop's proxy configuration", Silent::ProxyConfiguration, "", "", text(4324)},
        {"a proxy configuration at an address", Silent::ProxyConfiguration, "",
         "http://pac.test:8080/proxy.pac", StringManager::getString(4325, "http://pac.test:8080/proxy.pac")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpPostResult result;
        result.outcome = HttpPostResult::Outcome::Failed;
        result.failure = HttpPostResult::Failure::TimedOut;
        result.silent = c.silent;
        result.proxy = c.proxy;
        result.proxyConfiguration = c.configuration;
        WebvoSettings settings;
        settings.host = "webvo.test";
        manager.setUp(std::make_unique<TimesOut>(result), settings, dir.string() + "/");
        statuses.values.clear();
        send();
        EXPECT_EQ(lastText(), text(1813) + "\n" + c.told);
        EXPECT_TRUE(lastEnables());
    }
    expectNothingLeft();
}

// Where the settings name one proxy for http and another for https, a
// failure names the one the upload took.
TEST_F(WebvoManagerTest, TheProxyNamedIsTheOneTheUploadTook) {
    const struct {
        const char* host;
        const char* taken; // the variable of the proxy the upload takes
        const char* other;
    } cases[] = {
        {"webvo.test", "https_proxy", "http_proxy"},
        {"http://webvo.test", "http_proxy", "https_proxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        WebvoProxy other;
        ASSERT_TRUE(other.listen());
        WebvoProxy taken;
        ASSERT_TRUE(taken.listen());
        const QByteArray absent = taken.failWith(WebvoProxy::Fault::Absent);
        ASSERT_FALSE(absent.isEmpty());
        const Norvak::Test::ProxyEnvironment environment({});
        qputenv(c.taken, absent);
        qputenv(c.other, other.url());
        setUp(c.host);
        send();
        const std::string named = "127.0.0.1:" + std::to_string(QUrl(QString::fromLatin1(absent)).port());
        EXPECT_EQ(lastText(), text(1813) + "\n" + StringManager::getString(4303, named));
        EXPECT_EQ(other.connections(), 0);
    }
    expectNothingLeft();
}

// What ends an upload on a proxy's part is told truly, in the window's
// line and in the error log, naming the proxy by its host and port and
// never its user or password: a sign-in it asks for, or the user and
// password it refuses; a connection it takes and never answers, through
// it or not; a name of it that cannot be found.
TEST_F(WebvoManagerTest, WhatAProxyDidIsToldAndLoggedTruly) {
    Norvak::Test::SlowNameServer names(0ms);
    ASSERT_TRUE(names.listening());
    WebvoProxy signIn;
    ASSERT_TRUE(signIn.listen());
    const std::string signInAt = signIn.failWith(WebvoProxy::Fault::BasicSignIn).mid(7).toStdString();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const std::string silentAt = "127.0.0.1:" + std::to_string(silent.serverPort());
    const std::string credentials = PROXY_USER + ":" + PROXY_PASSWORD + "@";
    const struct {
        const char* name;
        std::string proxy;
        const char* host;
        int reason;
        std::string named;
        std::string logged;
    } cases[] = {
        {"a sign-in asked", "http://" + signInAt, "http://webvo.test", 4302, signInAt,
         "The proxy " + signInAt + " asks for a sign-in"},
        {"the user and password refused", "http://" + credentials + signInAt, "http://webvo.test", 4319,
         signInAt, "The proxy " + signInAt + " refused the user name and password of its address"},
        {"a tunnel asked for and never answered", "http://" + credentials + silentAt, "webvo.test", 4320,
         silentAt,
         "The proxy " + silentAt + " took the connection and did not answer within the time allowed"},
        {"a post never answered", "http://" + credentials + silentAt, "http://webvo.test", 4320, silentAt,
         "No answer came through the proxy " + silentAt + " within the time allowed"},
        {"a name that cannot be found", "http://" + credentials + "nowhere.test:3128", "webvo.test", 4333,
         "nowhere.test:3128", "The name of the proxy nowhere.test:3128 cannot be found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Norvak::Test::ProxyEnvironment environment(QByteArray::fromStdString(c.proxy));
        setUp(c.host, 1, names.resolverSetUp());
        const std::size_t logged = errorLog().size();
        const Norvak::Test::Watchdog watchdog(stopUpload);
        send();
        EXPECT_EQ(lastText(), text(1813) + "\n" + StringManager::getString(c.reason, c.named));
        EXPECT_TRUE(lastEnables());
        const std::string log = errorLog().substr(logged);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(log.find("No error"), std::string::npos) << log;
    }
    expectProxySecretsKept();
    expectNothingLeft();
}

// Where no way of a proxy configuration's list takes the connection, the
// upload says so, naming the proxies it tried in their order, and whether
// the service was tried directly too; nothing was sent.
TEST_F(WebvoManagerTest, WhereNoWayOfTheListTakesTheConnectionThoseTriedAreNamed) {
    Norvak::Test::SlowNameServer names(0ms);
    ASSERT_TRUE(names.listening());
    WebvoProxy dead;
    WebvoProxy deadToo;
    const std::string deadAt = dead.failWith(WebvoProxy::Fault::Absent).mid(7).toStdString();
    const std::string deadTooAt = deadToo.failWith(WebvoProxy::Fault::Absent).mid(7).toStdString();
    const std::string closedPort = deadTooAt.substr(deadTooAt.find(':') + 1);
    const struct {
        const char* name;
        std::string answer;
        int reason;
        std::string named;
    } cases[] = {
        {"two proxies", "PROXY " + deadAt + "; PROXY " + deadTooAt, 4334, deadAt + ", " + deadTooAt},
        {"a proxy, then DIRECT", "PROXY " + deadAt + "; DIRECT", 4335, deadAt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Norvak::Test::SlowPacServer pac(0ms, Norvak::Test::pacAnswering(c.answer));
        ASSERT_TRUE(pac.listening());
        const Norvak::Test::ProxyEnvironment environment(QByteArray::fromStdString(pac.proxyVariable()));
        setUp("http://webvo.test:" + closedPort, 5, names.resolverSetUp());
        const Norvak::Test::Watchdog watchdog(stopUpload);
        send();
        EXPECT_EQ(lastText(), text(1813) + "\n" + StringManager::getString(c.reason, c.named));
        EXPECT_TRUE(lastEnables());
    }
    expectNothingLeft();
}

// The interim answers a service may send before its reply pass: the reply
// after them is the one read, and the log counts as sent once.
TEST_F(WebvoManagerTest, InterimAnswersBeforeTheReplyArePassedOver) {
    const QByteArray transferred = reply("0");
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(transferred.size()) +
                              "\r\nConnection: close\r\n\r\n" + transferred;
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    setUp(server.baseUrl().toStdString());
    for (const char* interim :
         {"HTTP/1.1 102 Processing\r\n\r\n", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n",
          "HTTP/1.1 199 Odd\r\n\r\n"}) {
        SCOPED_TRACE(interim);
        server.setRawReply(interim + answer);
        statuses.values.clear();
        const int postsBefore = server.posts();
        send();
        const std::vector<std::string> expected = {text(1812), text(1810), text(1811), text(1815)};
        EXPECT_EQ(texts(), expected);
        EXPECT_FALSE(lastEnables());
        EXPECT_EQ(server.posts() - postsBefore, 1);
    }
    expectNothingLeft();
}

// A host setting that leaves no host, or gives a scheme without its "//",
// is an address that is no use, not a connection that failed.
TEST_F(WebvoManagerTest, AHostSettingWithoutAHostIsNoUsableAddress) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    const std::string port = std::to_string(server.port());
    for (const std::string& host : std::vector<std::string>{"http://", "https://", "http:/127.0.0.1:" + port,
                                                            "http:127.0.0.1:" + port}) {
        SCOPED_TRACE(host);
        setUp(host);
        statuses.values.clear();
        send();
        const std::vector<std::string> expected = {text(1812), text(1813) + "\n" + text(4304)};
        EXPECT_EQ(texts(), expected);
        EXPECT_TRUE(lastEnables());
    }
    Norvak::Test::processFor(100ms);
    EXPECT_EQ(server.connections(), 0);
    expectNothingLeft();
}

TEST_F(WebvoManagerTest, AReplyAboveOneMebibyteFails) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, QByteArray(5 * 1024 * 1024, 'z'));
    setUp(server.baseUrl().toStdString());
    send();
    EXPECT_EQ(lastText(), text(1813) + "\n" + text(4192));
    EXPECT_TRUE(lastEnables());
    expectNothingLeft();
}

TEST_F(WebvoManagerTest, ABareHostIsReachedOverHttps) {
    WebvoServer server(Norvak::Test::webvoFixture("server.pem"), Norvak::Test::webvoFixture("server.key"));
    ASSERT_TRUE(server.listen());
    server.setReply(200, reply("0"));
    setUp("127.0.0.1:" + std::to_string(server.port()));
    send();
    const std::vector<std::string> expected = {text(1812), text(1810), text(1811), text(1815)};
    EXPECT_EQ(texts(), expected);
    ASSERT_EQ(server.requests().size(), 1u);
    writeBytes(path("p.zip"), server.requests()[0].body.toStdString());
    EXPECT_EQ(element(readContainer(path("p.zip")), "PASSWORD"), PASSWORD);
    expectNothingLeft();
}

TEST_F(WebvoManagerTest, WithoutAnAddressNothingIsPosted) {
    setUp("  ");
    send();
    ASSERT_EQ(statuses.values.size(), 1u);
    EXPECT_EQ(lastText(), text(1813) + "\nNo web-service address is set.");
    EXPECT_TRUE(lastEnables());
    EXPECT_TRUE(created.values.empty());
}

TEST_F(WebvoManagerTest, OnlyThisRequestsContainerIsEverPosted) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, reply("0"));
    setUp(server.baseUrl().toStdString());
    send("first", PASSWORD);
    ASSERT_EQ(server.requests().size(), 1u);

    // This time the message is written but its container is not.
    messages.reset();
    EventSpy<CreateXMLLogFileData> messageOnly([this](const CreateXMLLogFileData& d) {
        writeBytes(d.path, "<NORVAK><HEADER><PASSWORD>" + d.password + "</PASSWORD></HEADER></NORVAK>\n");
    });
    statuses.values.clear();
    send("second", "other password");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.connections(), 1);
    ASSERT_EQ(statuses.values.size(), 1u);
    EXPECT_EQ(lastText(), text(1813) + "\n" + text(4191));
    EXPECT_TRUE(lastEnables());
    expectNothingLeft();
}

TEST_F(WebvoManagerTest, EachRequestSendsItsOwnCredentials) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, reply("4"));
    setUp(server.baseUrl().toStdString());
    send("first", "one");
    send("second", "two");
    ASSERT_EQ(server.requests().size(), 2u);
    const std::string users[] = {"first", "second"};
    const std::string passwords[] = {"one", "two"};
    for (int i = 0; i < 2; ++i) {
        writeBytes(path("p.zip"), server.requests()[i].body.toStdString());
        const std::string xml = readContainer(path("p.zip"));
        EXPECT_EQ(element(xml, "USERNAME"), users[i]);
        EXPECT_EQ(element(xml, "PASSWORD"), passwords[i]);
    }
}

TEST_F(WebvoManagerTest, ClosingTheDialogStopsThePostUnderWay) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setAnswer(WebvoServer::Answer::Silent);
    setUp(server.baseUrl().toStdString(), 30);
    QTimer::singleShot(300ms, [] { stopUpload(); });
    const auto start = std::chrono::steady_clock::now();
    send();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(lastText(), text(1813) + "\n" + text(4193));
    EXPECT_TRUE(lastEnables());
    expectNothingLeft();
}

TEST_F(WebvoManagerTest, ARequestWhileOneIsUnderWayIsDropped) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, reply("0"));
    server.setAnswer(WebvoServer::Answer::Silent);
    setUp(server.baseUrl().toStdString(), 1);
    std::size_t createdDuring = 0;
    QTimer::singleShot(200ms, [&] {
        send("intruder", "x");
        createdDuring = created.values.size();
    });
    const Norvak::Test::Watchdog watchdog(stopUpload);
    send();
    EXPECT_EQ(createdDuring, 1u);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(lastText(), text(1813) + "\n" + text(4300));
}

// Takes every post and answers none; keeps the limits it was given.
class LimitsSeen final : public IHttpClient {
public:
    explicit LimitsSeen(std::vector<HttpPost>& seen) : m_seen(seen) {}
    HttpPostResult post(const HttpPost& request, IHttpPostProgress&) override {
        m_seen.push_back(request);
        HttpPostResult result;
        result.outcome = HttpPostResult::Outcome::NetworkFailed;
        result.networkError = 4;
        return result;
    }
    bool busy() const override { return false; }
    void abort() override {}

private:
    std::vector<HttpPost>& m_seen;
};

// However the setting is given, the limits of a post are those of a
// time-out between a second and an hour.
TEST_F(WebvoManagerTest, TheTimeOutSettingIsBoundedWhereItIsUsed) {
    const std::pair<int, std::chrono::seconds> cases[] = {
        {90, 90s}, {0, 1s}, {-7, 1s}, {3600, 3600s}, {3601, 3600s}, {536871, 3600s}, {INT_MAX, 3600s},
    };
    for (const auto& [setting, expected] : cases) {
        SCOPED_TRACE(setting);
        std::vector<HttpPost> seen;
        WebvoSettings settings;
        settings.host = "127.0.0.1:9";
        settings.timeoutSeconds = setting;
        manager.setUp(std::make_unique<LimitsSeen>(seen), settings, dir.string() + "/");
        send();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.front().timeout, expected);
        EXPECT_EQ(seen.front().totalTimeout, expected * WebvoManager::TOTAL_TIMEOUTS);
        for (HttpPost& post : seen)
            Norvak::Training::wipeString(post.body);
    }
}

// A huge setting is a long wait, not none, and keeps the limit of the whole
// upload: the upload waits for the server until it is stopped, and no timer
// was given a span it cannot count (it would never run).
TEST_F(WebvoManagerTest, AHugeTimeOutSettingDoesNotEndTheUploadAtOnce) {
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setAnswer(WebvoServer::Answer::Silent);
    setUp(server.baseUrl().toStdString(), 536871);
    const Norvak::Test::QtMessageSpy qtMessages;
    bool stopped = false;
    QTimer::singleShot(500ms, [&] {
        stopped = true;
        stopUpload();
    });
    const Norvak::Test::Watchdog watchdog(stopUpload);
    send();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(lastText(), text(1813) + "\n" + text(4193));
    EXPECT_EQ(server.posts(), 1);
    EXPECT_TRUE(qtMessages.containing("negative").isEmpty())
        << qtMessages.containing("negative").join("\n").toStdString();
}

// The time-out setting as the INI file holds it: a value beyond the bounds
// is brought within them, one that is no number keeps the default.
TEST_F(WebvoManagerTest, TheTimeOutSettingIsBoundedWhereItIsRead) {
    const std::pair<const char*, int> cases[] = {
        {nullptr, 60},
        {"", 60},
        {"0", 60},
        {"-5", 60},
        {"abc", 60},
        {"1", 1},
        {"90", 90},
        {"3600", 3600},
        {"3601", 3600},
        {"536871", 3600},
        {"2147483648", 3600},
        {"12345678901234567890123", 3600},
    };
    for (const auto& [value, seconds] : cases) {
        SCOPED_TRACE(value ? value : "(missing)");
        const QString file = QString::fromStdString(path("settings.ini"));
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.clear();
            if (value)
                settings.setValue("Webvo/TimeoutSeconds", QString::fromLatin1(value));
        }
        EXPECT_EQ(Norvak::Platform::readWebvoSettings(file).timeoutSeconds, seconds);
    }
}

TEST(WebvoBaseUrl, HostSettingsBecomeTheServicePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"webvo.example.com", "https://webvo.example.com/msgcenter/default.asp"},
        {"webvo.example.com:8443/", "https://webvo.example.com:8443/msgcenter/default.asp"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/msgcenter/default.asp"},
        {" https://webvo.example.com ", "https://webvo.example.com/msgcenter/default.asp"},
        {"http://webvo.example.com//", "http://webvo.example.com/msgcenter/default.asp"},
        {"[::1]:8443", "https://[::1]:8443/msgcenter/default.asp"},
        // No host: the client refuses these addresses as they stand.
        {"http://", "http:///msgcenter/default.asp"},
        {"http:/webvo.example.com", "http:/webvo.example.com/msgcenter/default.asp"},
        {"", ""},
        {"  ", ""},
    };
    for (const auto& [host, url] : cases)
        EXPECT_EQ(WebvoManager::buildBaseUrl(host), url) << host;
}

} // namespace
