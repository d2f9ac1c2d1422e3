// The stand-ins of the print tests behave as the real parts do, with libcups
// itself as their client, on threads of its own as the program asks: a front
// server passes a real scheduler's answers on, in plain, after an upgrade to
// TLS or in TLS from the first byte, and its rule's own answers show in its
// count; the scheduler that asks to sign in lets the user in on its socket,
// and wants a password from a client over TCP; a server that never answers
// shows whether its client still holds the connection.
#include "common/cupsprinters.h"
#include "common/savedenvironment.h"
#include "common/tempfolder.h"
#include "common/waitlimit.h"
#include "platform/frontprintserver.h"
#include "platform/scriptedprintserver.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cups/cups.h>
#include <cups/ipp.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <span>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Norvak::Test {
namespace {

const std::string ONE_PAGE_PDF = "%PDF-1.4\n"
                                 "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                 "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                                 "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n"
                                 "trailer << /Root 1 0 R >>\n"
                                 "%%EOF\n";

bool waitedFor(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

std::vector<std::string> queueNames(std::span<const char* const> queues) {
    std::vector<std::string> names(queues.begin(), queues.end());
    std::sort(names.begin(), names.end());
    return names;
}

// What libcups answered.
struct LibcupsAnswers {
    std::vector<std::string> queues; // sorted
    ipp_status_t listStatus = IPP_STATUS_OK;
    int job = 0; // 0 when nothing was printed
    std::string printError;
    int passwordAsks = 0;
};

// Asks libcups on a thread of its own, with `server` and `encryption` as the
// thread's CUPS_SERVER and CUPS_ENCRYPTION (libcups reads them once on each
// thread; null: its default): the printers, then, when `pdf` is given, a
// print of it on the office A4 printer, two pages to a side, on both sides.
// A password asked for is refused, so that nothing prompts on a terminal.
// When the asking outlasts the wait, `cutOff` makes libcups give up, and the
// test fails instead of hanging: nothing then.
std::optional<LibcupsAnswers> askedOfLibcups(const std::string& server, const char* encryption,
                                             const std::filesystem::path& pdf,
                                             const std::function<void()>& cutOff) {
    const SavedEnvironment saved({"CUPS_SERVER", "CUPS_ENCRYPTION"});
    qputenv("CUPS_SERVER", QByteArray::fromStdString(server));
    if (encryption)
        qputenv("CUPS_ENCRYPTION", encryption);
    else
        qunsetenv("CUPS_ENCRYPTION");
    LibcupsAnswers answers;
    std::atomic<bool> done{false};
    std::thread client([&answers, &done, &pdf] {
        cupsSetPasswordCB2(
            [](const char*, http_t*, const char*, const char*, void* asks) -> const char* {
                ++*static_cast<int*>(asks);
                return nullptr;
            },
            &answers.passwordAsks);
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        answers.listStatus = cupsLastError();
        for (int i = 0; i < count; ++i)
            if (!dests[i].instance)
                answers.queues.emplace_back(dests[i].name);
        cupsFreeDests(count, dests);
        std::sort(answers.queues.begin(), answers.queues.end());
        if (!pdf.empty()) {
            cups_option_t* options = nullptr;
            int n = cupsAddOption("number-up", "2", 0, &options);
            n = cupsAddOption("sides", "two-sided-long-edge", n, &options);
            answers.job = cupsPrintFile2(CUPS_HTTP_DEFAULT, CupsScheduler::OFFICE_A4, pdf.c_str(),
                                         "front test", n, options);
            answers.printError = cupsLastErrorString();
            cupsFreeOptions(n, options);
        }
        done = true;
    });
    const bool answered = waitedFor([&done] { return done.load(); });
    if (!answered) {
        ADD_FAILURE() << "libcups still asks after " << WAIT_LIMIT.count() << " ms";
        cutOff();
    }
    client.join();
    return answered ? std::optional(answers) : std::nullopt;
}

TEST(FrontPrintServerTest, LibcupsListsAndPrintsThroughTheFrontAsFromTheSchedulerItself) {
    CupsScheduler* cups = CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    const TempFolder folder;
    const std::filesystem::path pdf = folder.path() / "page.pdf";
    std::ofstream(pdf, std::ios::binary) << ONE_PAGE_PDF;
    const std::string printer = std::string("/printers/") + CupsScheduler::OFFICE_A4;
    // The head the redirect answered; the rule runs on the server's threads.
    std::atomic<int> moved{-1};
    using Encryption = FrontPrintServer::Encryption;
    using Heads = std::vector<PrintRequestHead>;
    const struct {
        const char* name;
        Encryption encryption;
        const char* clientEncryption; // null: libcups' default
        FrontPrintServer::Rule rule;
        std::function<void(const Heads&, int tlsSessions)> check;
    } cases[] = {
        {"every request passed on, in plain",
         Encryption::IfRequested,
         nullptr,
         {},
         [](const Heads& heads, int tlsSessions) {
             EXPECT_EQ(tlsSessions, 0);
             for (const PrintRequestHead& head : heads)
                 EXPECT_FALSE(head.encrypted) << head.number;
         }},
        // libcups asks once in plain and is refused; from then on each of
        // its connections begins with the upgrade, and asks again in TLS.
        {"encryption required",
         Encryption::Required,
         nullptr,
         {},
         [](const Heads& heads, int tlsSessions) {
             ASSERT_GE(heads.size(), 3u);
             EXPECT_EQ(heads[0].method, "POST");
             EXPECT_FALSE(heads[0].encrypted);
             EXPECT_EQ(heads[1].method, "OPTIONS");
             EXPECT_EQ(heads[1].path, "*");
             EXPECT_NE(heads[1].field("Upgrade").find("TLS/"), std::string::npos);
             EXPECT_TRUE(heads[2].encrypted);
             EXPECT_EQ(heads[2].path, heads[0].path) << "the refused request was not asked again";
             int upgrades = 0;
             for (std::size_t i = 1; i < heads.size(); ++i) {
                 const bool upgrade = heads[i].method == "OPTIONS";
                 upgrades += upgrade ? 1 : 0;
                 EXPECT_NE(heads[i].encrypted, upgrade) << heads[i].number;
             }
             EXPECT_EQ(tlsSessions, upgrades);
         }},
        {"TLS from the first byte",
         Encryption::Required,
         "Always",
         {},
         [](const Heads& heads, int tlsSessions) {
             EXPECT_EQ(tlsSessions, static_cast<int>(heads.size()));
             for (const PrintRequestHead& head : heads) {
                 EXPECT_TRUE(head.encrypted) << head.number;
                 EXPECT_NE(head.method, "OPTIONS") << head.number;
             }
         }},
        // Redirected once with "Connection: close", libcups sends the same
        // request again on a new connection (redirected each time, it would
        // send it without end).
        {"the printer redirected once", Encryption::IfRequested, nullptr,
         [&moved, &printer](const PrintRequestHead& head) {
             int none = -1;
             if (head.path != printer || !moved.compare_exchange_strong(none, head.number))
                 return FrontAnswer::fromScheduler();
             return FrontAnswer::scripted("HTTP/1.1 301 Moved Permanently\r\n"
                                          "Location: https://127.0.0.1/printers/office-a4\r\n"
                                          "Connection: close\r\n"
                                          "Content-Length: 0\r\n\r\n");
         },
         [&moved, &printer](const Heads& heads, int) {
             ASSERT_GE(moved.load(), 0) << "nothing was redirected";
             ASSERT_LT(static_cast<std::size_t>(moved.load()), heads.size());
             EXPECT_TRUE(
                 std::any_of(heads.begin() + moved.load() + 1, heads.end(),
                             [&printer](const PrintRequestHead& head) { return head.path == printer; }))
                 << "the redirected request was not sent again";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto front = std::make_unique<FrontPrintServer>(cups->socketPath(), c.rule, c.encryption);
        ASSERT_TRUE(front->listen());
        const std::size_t before = cups->documents().size();
        const std::optional<LibcupsAnswers> answers =
            askedOfLibcups(front->address(), c.clientEncryption, pdf, [&front] { front.reset(); });
        ASSERT_TRUE(answers.has_value());
        EXPECT_EQ(answers->queues, queueNames(CupsScheduler::QUEUES));
        EXPECT_GT(answers->job, 0) << answers->printError;
        const std::filesystem::path document = cups->jobSince(before);
        ASSERT_FALSE(document.empty());
        EXPECT_EQ(readFile(document), ONE_PAGE_PDF);
        EXPECT_EQ(cups->queueOf(document), CupsScheduler::OFFICE_A4);
        EXPECT_EQ(cups->jobAttribute(document, "number-up"), "2");
        EXPECT_EQ(cups->jobAttribute(document, "sides"), "two-sided-long-edge");
        EXPECT_GE(front->requests("/"), 1) << "the printers were not asked through the front";
        EXPECT_GE(front->requests(printer), 1) << "the print did not go through the front";
        c.check(front->heads(), front->tlsSessions());
        // Each connection ends with its one request.
        EXPECT_TRUE(waitedFor([&front] { return front->openConnections() == 0; }))
            << front->openConnections() << " connections still open";
    }
}

// On its socket libcups signs in by itself as the user (cupsd offers
// "PeerCred" there); over TCP it can only ask for a password, which is
// refused here, and the scheduler lists nothing.
TEST(FrontPrintServerTest, TheSchedulerThatAsksToSignInLetsTheUserInOnItsSocketOnly) {
    CupsScheduler* cups = CupsScheduler::signInStarted();
    ASSERT_NE(cups, nullptr);
    const struct {
        const char* name;
        bool throughFront;
        std::vector<std::string> listed;
        ipp_status_t status;
    } cases[] = {
        {"on its socket", false, queueNames(CupsScheduler::SIGN_IN_QUEUES), IPP_STATUS_OK},
        {"over TCP through a front server", true, {}, IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrontPrintServer front(cups->socketPath());
        ASSERT_TRUE(front.listen());
        const std::optional<LibcupsAnswers> answers =
            askedOfLibcups(c.throughFront ? front.address() : cups->socketPath().string(), nullptr, {},
                           [cups] { cups->end(); });
        ASSERT_TRUE(answers.has_value());
        EXPECT_EQ(answers->queues, c.listed);
        EXPECT_EQ(answers->listStatus, c.status) << ippErrorString(answers->listStatus);
        EXPECT_EQ(answers->passwordAsks > 0, c.throughFront) << answers->passwordAsks;
        EXPECT_EQ(front.requests("/") > 0, c.throughFront);
    }
}

// A server that takes a connection and never says a word (a TLS handshake
// it never answers) holds it for as long as the client does.
TEST(FrontPrintServerTest, AServerThatNeverAnswersCountsTheConnectionsItsClientsHold) {
    ScriptedPrintServer server("", ScriptedPrintServer::After::KeepOpen);
    ASSERT_TRUE(server.listen());
    const std::string address = server.address();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(std::atoi(address.substr(address.find(':') + 1).c_str())));
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    // The first bytes of a TLS ClientHello.
    const char hello[] = {0x16, 0x03, 0x01, 0x00, 0x40, 0x01};
    EXPECT_EQ(::send(client, hello, sizeof hello, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof hello));
    EXPECT_TRUE(waitedFor([&server] { return server.openConnections() == 1; }));
    EXPECT_EQ(server.requests(), 0);
    ::close(client);
    EXPECT_TRUE(waitedFor([&server] { return server.openConnections() == 0; }))
        << "the server still counts the connection the client closed";
}

} // namespace
} // namespace Norvak::Test
