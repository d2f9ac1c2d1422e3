// The whole upload road with the real XML messages: the log becomes the
// message and its container, the container goes to the stand-in service,
// and the service's zipped reply decides the last status.
#include "exchange/webvomanager.h"
#include "exchange/xmlfilemanager.h"
#include "exchange/xmltestutil.h"
#include "managers/eventspy.h"
#include "managers/exchangeevents.h"
#include "platform/curlhttpclient.h"
#include "sim/webvoserver.h"
#include "toolkit/stringmanager.h"
#include "webvotestutil.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Norvak::Sim::WebvoServer;
using Norvak::SwToolkit::StringManager;
using Norvak::SwToolkit::TValueEvent;
using Norvak::Test::makeContainer;
using Norvak::Test::quoted;
using Norvak::Test::runCommand;
using namespace Norvak::Training;

// Tests search the files and the error log for this exact text, so it must stay a string that
// nothing else there contains.
const std::string UPLOAD_PASSWORD = "Pa55-w0rd-typed";

std::string uploadText(int id) {
    return StringManager::getString(id);
}

// Each test sets the server's reply, calls send() and compares the status events the spy
// collected. Members are destroyed in reverse order, so the manager and its HTTP client are gone
// before the server they talk to.
class WebvoUploadTest : public Norvak::Test::QtAppTest {
protected:
    // The server has to listen before its address goes into the settings, and the base class comes
    // first. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        QtAppTest::SetUp();
        ASSERT_TRUE(server.listen());
        WebvoSettings settings;
        settings.host = server.baseUrl().toStdString();
        settings.timeoutSeconds = 5;
        manager.setUp(std::make_unique<Norvak::Platform::CurlHttpClient>(), settings, dir.string() + "/");
        fs::create_directories(dir / "logs");
        log = Norvak::Test::fixtureLog((dir / "logs" / "1").string());
    }

    // Hands back the zip's bytes, not its path, so several replies can be built one after the
    // other at the same path. The code is text, which lets a test send one that is no number.
    QByteArray reply(const std::string& number) {
        return QByteArray::fromStdString(Norvak::Test::makeReply(path("reply.zip"), number));
    }

    // Creating the event publishes it. Callers read the statuses straight afterwards without
    // waiting, so they rely on the whole upload being over when this returns.
    void send() { TValueEvent<SendLogToWebvoData> request(SendLogToWebvoData{log, "anna", UPLOAD_PASSWORD}); }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const ConnectionStatusData& s : statuses.values)
            out.push_back(s.text);
        return out;
    }

    // rfind with position 0 only matches at the start: "webvo.xml" would give 0 and fail,
    // "reply.zip" gives npos and passes. Contents are read from regular files only, as the walk
    // also yields folders.
    void expectNothingLeft() {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            EXPECT_NE(entry.path().filename().string().rfind("webvo", 0), 0u) << entry.path();
            if (entry.is_regular_file()) {
                EXPECT_EQ(Norvak::Test::readFile(entry.path()).find(UPLOAD_PASSWORD), std::string::npos)
                    << entry.path();
            }
        }
    }

    WebvoServer server;
    XMLFileManager messages;
    WebvoManager manager;
    std::shared_ptr<TrainingLog> log;
    Norvak::Test::EventSpy<ConnectionStatusData> statuses;
};

TEST_F(WebvoUploadTest, TheLogReachesTheServiceAsAContainerOfItsMessage) {
    server.setReply(200, reply("0"));
    send();
    EXPECT_EQ(texts(), (std::vector<std::string>{uploadText(1812), uploadText(1810), uploadText(1811),
                                                 uploadText(1815)}));
    ASSERT_FALSE(statuses.values.empty());
    EXPECT_FALSE(statuses.values.back().enableSend);

    // Has to be an ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(server.requests().size(), 1u);
    const WebvoServer::Request& got = server.requests().front();
    EXPECT_EQ(got.requestLine, "POST /msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1");
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(got.header("Content-Length"), QByteArray::number(got.body.size()));
    writeBytes(path("posted.zip"), got.body.toStdString());
    EXPECT_EQ(runCommand("unzip -Z1 " + quoted(path("posted.zip"))).out, "RequestData.xml\n");
    // Exit status 0 means the entry was decrypted and its checksum matched.
    const auto unzipped = runCommand("unzip -p -P bromtasi " + quoted(path("posted.zip")) +
                                     " RequestData.xml > " + quoted(path("posted.xml")));
    EXPECT_EQ(unzipped.status, 0);
    const std::string xml = quoted(path("posted.xml"));
    EXPECT_EQ(runCommand("xmllint --noout " + xml + " 2>&1").status, 0);
    // string() yields an empty text for a missing element, so that shows up as a mismatch here.
    EXPECT_EQ(runCommand("xmllint --xpath 'string(//HEADER/MSGNAME)' " + xml).out, "KZL001A\n");
    EXPECT_EQ(runCommand("xmllint --xpath 'string(//HEADER/USERNAME)' " + xml).out, "anna\n");
    EXPECT_EQ(runCommand("xmllint --xpath 'string(//HEADER/PASSWORD)' " + xml).out, UPLOAD_PASSWORD + "\n");
    // Euro sign, u umlaut and omega in UTF-8, of three, two and two bytes: the log's name must
    // arrive unchanged.
    EXPECT_EQ(runCommand("xmllint --xpath 'string(//DESCRIPTIVELOGNAME)' " + xml).out,
              "\xE2\x82\xAC M\xC3\xBCller \xCE\xA9\n");
    // This file holds the password in clear, so it must go before the folder is searched for it.
    fs::remove(path("posted.xml"));
    expectNothingLeft();
    EXPECT_EQ(errorLog().find(UPLOAD_PASSWORD), std::string::npos);
}

TEST_F(WebvoUploadTest, TheRepliesCodeIsReadByTheXmlMessages) {
    struct Case {
        const char* name;
        int httpStatus;
        QByteArray body;
        std::string last;
        bool enableSend;
    };
    // "12" ends in an empty status text, while "12abc" is refused as a whole instead of being read
    // as 12. Every failure leaves sending enabled, unlike the success above.
    const Case cases[] = {
        {"user name or password invalid", 200, reply("4"), uploadText(1814), true},
        {"another code", 200, reply("12"), "", true},
        {"a code that is no number", 200, reply("12abc"), uploadText(1813) + "\nLogin failed", true},
        {"an error page", 503, "<html>busy</html>",
         uploadText(1813) + "\n" + StringManager::getString(4307, 503), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(c.httpStatus, c.body);
        // The spy keeps adding up, so without this the second case would see eight texts instead
        // of four.
        statuses.values.clear();
        send();
        EXPECT_EQ(texts(),
                  (std::vector<std::string>{uploadText(1812), uploadText(1810), uploadText(1811), c.last}));
        ASSERT_FALSE(statuses.values.empty());
        EXPECT_EQ(statuses.values.back().enableSend, c.enableSend);
    }
    expectNothingLeft();
    EXPECT_EQ(errorLog().find(UPLOAD_PASSWORD), std::string::npos);
}

} // namespace
