// What the program asks a print server for a printer before it hands that
// printer to the printing library (Qt's print support over libcups, which
// sends a request again, on and on, while a server answers it with something
// else), and the connections those questions go over: a name lookup, a
// connect and a TLS handshake that end at the wait and soon after a stop,
// encryption and a sign-in as the server asks for them, and the options a
// print-out carries. Each against the test's own scheduler, reached directly
// or through a print server of the test's in front of it.
#include "common/cupsprinters.h"
#include "common/eventloop.h"
#include "common/pdfprinters.h"
#include "common/savedenvironment.h"
#include "common/waitlimit.h"
#include "platform/curllookupstandins.h"
#include "platform/frontprintserver.h"
#include "platform/printercalls.h"
#include "platform/qttestapp.h"
#include "platform/report/printerservice.h"
#include "platform/report/printingnotes.h"
#include "platform/report/report.h"
#include "platform/scriptedprintserver.h"

#include <QByteArray>
#include <QFont>
#include <QPrinter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace Norvak::Platform {
namespace {

using Clock = std::chrono::steady_clock;
using Norvak::Test::chosenAsTheProgramAsks;
using Norvak::Test::CupsScheduler;
using Norvak::Test::FrontAnswer;
using Norvak::Test::FrontPrintServer;
using Norvak::Test::listedAsTheProgramAsks;
using Norvak::Test::printedAsTheProgramAsks;
using Norvak::Test::PrintRequestHead;
using Norvak::Test::ScopedPrintServer;
using Norvak::Test::ScriptedPrintServer;

// Time enough for a request sent again to come, where one would: libcups
// sends it again at once.
constexpr std::chrono::milliseconds QUIET_AFTER{500};

class PrintServerTest : public Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        cups = CupsScheduler::started();
        ASSERT_NE(cups, nullptr);
        report.setMargins(10, 10, 10, 10);
        report.detail().setHeight(20);
        QFont font("DejaVu Sans");
        font.setPixelSize(11);
        report.detail().add<RLabel>(QRectF(0, 0, 200, 20), "row", font);
        report.setMasterCount(2);
        report.prepare();
    }

    // The threads of this process are as many as `before` again, soon.
    static void expectNoThreadLeft(int before) {
        EXPECT_TRUE(Norvak::Test::processUntil([before] { return Norvak::Test::threadCount() <= before; }))
            << Norvak::Test::threadCount() - before << " threads more than before";
    }

    CupsScheduler* cups = nullptr;
    ReportForm report;
};

// A print server that answers the list of printers as the scheduler does but
// answers one of a printer's own questions with something else: a redirect,
// no content, a web page, a sign-in that needs a password. The printer is
// not handed to the printing library, which would send that question again
// for as long as the program runs: choosing it in the preview and printing on
// it say at once that the printing system cannot be used, the error log says
// what the server answered to which question, nothing is asked after that
// answer, and no thread is left behind.
TEST_F(PrintServerTest, APrinterWhoseOwnQuestionsGetSomethingElseCannotBeUsedAndIsAskedNoMore) {
    const std::string own = std::string("/printers/") + CupsScheduler::OFFICE_LETTER;
    const std::string attributes =
        "Print: the printing system answered with something that is not the attributes of the printer "
        "\"office-letter\" (POST /printers/office-letter: ";
    const std::string description =
        "Print: the printing system answered with something that is not the description of the printer "
        "\"office-letter\" (GET /printers/office-letter.ppd: ";
    const std::string page = "<html><body>It works!</body></html>\n";
    const struct {
        const char* name;
        std::string path;
        std::string answer;
        std::string told;
    } cases[] = {
        {"its own path moved", own,
         "HTTP/1.1 301 Moved Permanently\r\nLocation: https://print.example" + own +
             "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
         attributes + "HTTP 301 Moved Permanently, Location https://print.example/printers/office-letter)"},
        {"its own path redirected for a while", own,
         "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:631" + own +
             "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
         attributes + "HTTP 307, Location http://127.0.0.1:631/printers/office-letter)"},
        {"no content on its own path", own, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n",
         attributes + "HTTP 204 No Content)"},
        {"its description moved", own + ".ppd",
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:631/office.ppd\r\nConnection: close\r\n"
         "Content-Length: 0\r\n\r\n",
         description + "HTTP 302 Found, Location http://127.0.0.1:631/office.ppd)"},
        {"a web page for its description", own + ".ppd",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
             std::to_string(page.size()) + "\r\n\r\n" + page,
         description + "HTTP 200 OK, Content-Type text/html)"},
        {"a sign-in with a password on its own path", own,
         "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"\r\nConnection: close\r\n"
         "Content-Length: 0\r\n\r\n",
         "Print: the printing system cannot be used: it asks for a sign-in that needs a password (POST "
         "/printers/office-letter: HTTP 401 Unauthorized)"},
    };
    const Norvak::Test::ScopedPrinterAnswerWait wait(DEFAULT_PRINTER_ANSWER_WAIT);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = errorLog().size();
        const std::size_t printed = cups->documents().size();
        FrontPrintServer front(cups->socketPath(), [&c](const PrintRequestHead& head) {
            return head.path == c.path ? FrontAnswer::scripted(c.answer) : FrontAnswer::fromScheduler();
        });
        ASSERT_TRUE(front.listen());
        const ScopedPrintServer there(front.address());
        const int threads = Norvak::Test::threadCount();
        const std::optional<ChosenPrinter> chosen = chosenAsTheProgramAsks(CupsScheduler::OFFICE_LETTER);
        ASSERT_TRUE(chosen.has_value()) << "no answer within the wait";
        EXPECT_EQ(chosen->printer, nullptr);
        EXPECT_EQ(chosen->missing, PrintAnswer::Unusable);
        EXPECT_EQ(front.requests(c.path), 1) << "the question was not asked once";
        const int asked = front.requests();
        Norvak::Test::processFor(QUIET_AFTER);
        EXPECT_EQ(front.requests(), asked) << "the print server was asked again after the answer";
        EXPECT_EQ(printedAsTheProgramAsks(report, CupsScheduler::OFFICE_LETTER), PrintAnswer::Unusable);
        const int askedToPrint = front.requests();
        Norvak::Test::processFor(QUIET_AFTER);
        EXPECT_EQ(front.requests(), askedToPrint)
            << "the print server was asked again after the print's answer";
        const std::string log = errorLog().substr(logged);
        EXPECT_NE(log.find(c.told), std::string::npos) << log;
        EXPECT_EQ(cups->documents().size(), printed);
        expectNoThreadLeft(threads);
    }
}

// A print server that answers every question of the program's soundly and
// turns into a redirector at once after them: the printing library, handed
// the printer, sends its own first request again and again, and the call is
// given up at the wait. The error log says what the program last saw of the
// server, not only that it did not answer; once the server goes, the
// printing library's requests end, and with them the call's thread.
TEST_F(PrintServerTest, AServerThatTurnsAfterTheProgramsQuestionsIsToldByWhatItLastAnswered) {
    std::atomic<bool> turned = false;
    const std::string description = std::string("/printers/") + CupsScheduler::OFFICE_LETTER + ".ppd";
    const int threads = Norvak::Test::threadCount();
    const std::size_t logged = errorLog().size();
    {
        FrontPrintServer front(cups->socketPath(), [&turned, &description](const PrintRequestHead& head) {
            if (turned)
                return FrontAnswer::scripted(
                    "HTTP/1.1 301 Moved Permanently\r\nLocation: https://print.example/\r\n"
                    "Connection: close\r\nContent-Length: 0\r\n\r\n");
            turned = head.path == description;
            return FrontAnswer::fromScheduler();
        });
        ASSERT_TRUE(front.listen());
        const ScopedPrintServer there(front.address());
        const Norvak::Test::ScopedPrinterAnswerWait wait(std::chrono::milliseconds(1000));
        EXPECT_FALSE(chosenAsTheProgramAsks(CupsScheduler::OFFICE_LETTER).has_value())
            << "the printing library got an answer";
        EXPECT_GT(front.requests(), 10) << "the printing library did not send its request again";
    }
    const std::string log = errorLog().substr(logged);
    EXPECT_NE(log.find("Print: the printing system did not answer within 1000 ms; it last answered GET "
                       "/printers/office-letter.ppd with HTTP 200 OK, "),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find(" ms before; the printing library's own requests for the printer \"office-letter\" had no "
                 "answer\n"),
        std::string::npos)
        << log;
    expectNoThreadLeft(threads);
}

// A print server whose connection does not come about within the wait: a
// name no name server answers, a TLS handshake never answered (encryption
// required by the settings, as an upgrade of the connection or from its
// start). The call ends soon after it is asked to stop, and at the wait when
// it is not; it leaves no connection and, by the wait, no thread behind; the
// error log says what had no answer.
TEST_F(PrintServerTest, AConnectionThatDoesNotComeAboutEndsAtTheWaitAndSoonAfterTheStop) {
    ScriptedPrintServer silent("", ScriptedPrintServer::After::KeepOpen);
    ASSERT_TRUE(silent.listen());
    Norvak::Test::SlowNameServer names(std::nullopt, {{"print.test"}});
    const std::string port = silent.address().substr(silent.address().find(':'));
    const struct {
        const char* name;
        std::string server;
        const char* encryption;
        std::string told;
    } cases[] = {
        {"a name no name server answers", "print.test" + port, nullptr,
         "the lookup of the print server's name print.test had no answer"},
        {"a handshake never answered, encryption required", silent.address(), "Required",
         "the encryption of the connection to the print server " + silent.address() + " had no answer"},
        {"a handshake never answered, encryption from the start", silent.address(), "Always",
         "the encryption of the connection to the print server " + silent.address() + " had no answer"},
    };
    const std::chrono::milliseconds wait(2000);
    const Norvak::Test::ScopedPrinterAnswerWait waiting(wait);
    setPrinterResolverSetUp(names.resolverSetUp());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Norvak::Test::SavedEnvironment saved({"CUPS_ENCRYPTION"});
        if (c.encryption)
            qputenv("CUPS_ENCRYPTION", c.encryption);
        else
            qunsetenv("CUPS_ENCRYPTION");
        const ScopedPrintServer there(c.server);
        const int threads = Norvak::Test::threadCount();
        const std::size_t logged = errorLog().size();
        for (const bool stopped : {true, false}) {
            SCOPED_TRACE(stopped ? "stopped" : "waited for");
            std::stop_source stop;
            std::optional<Clock::time_point> answered;
            PrinterList list;
            const auto start = Clock::now();
            std::thread asker([&] {
                // As the program's calls keep them: what they saw last.
                const PrintingNotesOnThisThread notes(std::make_shared<PrintingNotes>());
                list = printerService().printers(stop.get_token());
                answered = Clock::now();
            });
            if (stopped) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                stop.request_stop();
            }
            asker.join();
            EXPECT_FALSE(list.answered);
            EXPECT_FALSE(list.unusable);
            if (stopped)
                EXPECT_LT(*answered - start, std::chrono::milliseconds(300) + std::chrono::seconds(1))
                    << "the stop did not end the call";
            else
                EXPECT_LT(*answered - start, wait + std::chrono::seconds(1))
                    << "the wait did not end the call";
            EXPECT_TRUE(Norvak::Test::processUntil([&silent] { return silent.openConnections() == 0; }))
                << "a connection was left open";
        }
        // The lookup left behind by the stop ends by the wait on its own.
        expectNoThreadLeft(threads);
        const std::string log = errorLog().substr(logged);
        EXPECT_NE(log.find("Print: the printing system did not answer within 2000 ms; " + c.told),
                  std::string::npos)
            << log;
    }
    setPrinterResolverSetUp(nullptr);
}

// A print server that requires encryption answers a plain request "426
// Upgrade Required": the program asks once more over an encrypted
// connection, as libcups does, and every later connection is encrypted from
// the start; the printers are listed, a printer object is made and a
// print-out lands.
TEST_F(PrintServerTest, AServerThatRequiresEncryptionIsAskedAgainOverTls) {
    FrontPrintServer hardened(cups->socketPath(), {}, FrontPrintServer::Encryption::Required);
    ASSERT_TRUE(hardened.listen());
    const ScopedPrintServer there(hardened.address());
    const PrinterList list = listedAsTheProgramAsks();
    EXPECT_TRUE(list.answered) << errorLog();
    for (const char* queue : CupsScheduler::QUEUES)
        EXPECT_TRUE(list.names.contains(queue)) << queue;
    EXPECT_EQ(list.defaultName, CupsScheduler::OFFICE_A4);
    const std::vector<PrintRequestHead> heads = hardened.heads();
    const auto count = [&heads](const std::function<bool(const PrintRequestHead&)>& which) {
        return std::count_if(heads.begin(), heads.end(), which);
    };
    EXPECT_EQ(count([](const PrintRequestHead& h) { return !h.encrypted && h.method == "POST"; }), 1)
        << "a plain request was sent after the first answer asked for encryption";
    EXPECT_EQ(count([](const PrintRequestHead& h) { return h.method == "OPTIONS"; }),
              count([](const PrintRequestHead& h) { return h.encrypted; }))
        << "each encrypted request comes on a connection upgraded for it";
    const std::optional<ChosenPrinter> chosen = chosenAsTheProgramAsks(CupsScheduler::OFFICE_A4);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_NE(chosen->printer, nullptr) << errorLog();
    const std::size_t before = cups->documents().size();
    EXPECT_EQ(printedAsTheProgramAsks(report, CupsScheduler::OFFICE_A4), PrintAnswer::Printed) << errorLog();
    EXPECT_FALSE(cups->jobSince(before).empty());
}

// A scheduler that asks for a sign-in to list its printers and tell their
// attributes: on its own socket the program signs in with the user's own
// credentials, as libcups does, and lists, chooses and prints; reached over
// the network, where a sign-in needs a password, it cannot be used, and is
// asked once.
TEST_F(PrintServerTest, ASchedulerThatAsksForASignInIsSignedInToOnItsSocket) {
    CupsScheduler* signIn = CupsScheduler::signInStarted();
    ASSERT_NE(signIn, nullptr);
    {
        const ScopedPrintServer there(signIn->socketPath().string());
        const PrinterList list = listedAsTheProgramAsks();
        EXPECT_TRUE(list.answered) << errorLog();
        EXPECT_EQ(list.names, (QStringList{CupsScheduler::OFFICE_A4, CupsScheduler::OFFICE_MONO}));
        const std::optional<ChosenPrinter> chosen = chosenAsTheProgramAsks(CupsScheduler::OFFICE_MONO);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_NE(chosen->printer, nullptr) << errorLog();
        const std::size_t before = signIn->documents().size();
        EXPECT_EQ(printedAsTheProgramAsks(report, CupsScheduler::OFFICE_MONO), PrintAnswer::Printed)
            << errorLog();
        EXPECT_FALSE(signIn->jobSince(before).empty());
    }
    FrontPrintServer front(signIn->socketPath());
    ASSERT_TRUE(front.listen());
    const ScopedPrintServer there(front.address());
    const std::size_t logged = errorLog().size();
    const PrinterList list = listedAsTheProgramAsks();
    EXPECT_FALSE(list.answered);
    EXPECT_TRUE(list.unusable);
    const std::string log = errorLog().substr(logged);
    EXPECT_NE(
        log.find("Print: the printing system cannot be used: it asks for a sign-in that needs a password "
                 "(HTTP 401 Unauthorized)"),
        std::string::npos)
        << log;
    EXPECT_EQ(front.requests(), 1) << "the print server was asked again after it asked for a password";
}

// A print-out carries the options chosen on this computer with lpoptions for
// its printer, or for the instance of it, as lp sends them: the system's, and
// the user's over them; an instance has its own line's alone.
TEST_F(PrintServerTest, APrintOutCarriesTheOptionsChosenForItsPrinterOrInstanceAsLpSendsThem) {
    const Norvak::Test::SavedEnvironment saved({"HOME", "CUPS_SERVERROOT"});
    std::filesystem::create_directories(dir / "system");
    std::filesystem::create_directories(dir / "home" / ".cups");
    qputenv("CUPS_SERVERROOT", QByteArray::fromStdString((dir / "system").string()));
    qputenv("HOME", QByteArray::fromStdString((dir / "home").string()));
    writeBytes(path("system/lpoptions"), "Dest office-mono number-up=6 number-up-layout=btlr\n");
    writeBytes(path("home/.cups/lpoptions"),
               "Dest office-a4/two number-up=2\nDest office-mono number-up=4\nDest office-a4 number-up=9\n");
    Norvak::Test::PdfPrinters pages(dir, {"pages"});
    ASSERT_EQ(pages.print(report, "pages", 1, 0), PrintAnswer::Printed);
    const struct {
        const char* printer;
        const char* numberUp;
        const char* layout;
    } cases[] = {
        {"office-a4/two", "2", ""},
        {"office-mono", "4", "btlr"},
        {"office-a4", "9", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        const std::size_t before = cups->documents().size();
        ASSERT_EQ(printedAsTheProgramAsks(report, c.printer), PrintAnswer::Printed) << errorLog();
        const std::filesystem::path ours = cups->jobSince(before);
        ASSERT_EQ(Norvak::Test::CupsDetail::run({"lp", "-h", cups->socketPath().string(), "-d", c.printer,
                                                 pages.pdfOf("pages").string()},
                                                dir / "lp.log"),
                  0)
            << Norvak::Test::CupsDetail::contentOf(dir / "lp.log");
        const std::filesystem::path lps = cups->jobSince(before + 1);
        ASSERT_FALSE(ours.empty());
        ASSERT_FALSE(lps.empty());
        EXPECT_EQ(cups->jobAttribute(ours, "number-up"), c.numberUp);
        EXPECT_EQ(cups->jobAttribute(ours, "number-up-layout"), c.layout);
        for (const char* option : {"number-up", "number-up-layout"})
            EXPECT_EQ(cups->jobAttribute(ours, option), cups->jobAttribute(lps, option)) << option;
    }
}

} // namespace
} // namespace Norvak::Platform
