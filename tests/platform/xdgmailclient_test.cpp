#include "common/erroroutput.h"
#include "exchange/emailmanager.h"
#include "handoverwait.h"
#include "managers/popupmessagemanager.h"
#include "managers/viewevents.h"
#include "platform/qttestapp.h"
#include "platform/xdgmailclient.h"
#include "toolkit/valueevent.h"

#include <QByteArray>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak::Training;
using Norvak::Platform::mailAttachmentName;
using Norvak::Platform::XdgMailClient;
using Norvak::SwToolkit::TValueEvent;
using Norvak::Test::processUntil;

const std::string NOT_HANDED = "The e-mail could not be handed to the mail client.";
// Says plainly until when the folder it names is there.
const std::string NO_MAIL_PROGRAM =
    "No mail program was found to send the e-mail. Its attachments are in this "
    "folder until the program is closed:\n";

class RecordingPresenter : public IPopupPresenter {
public:
    void present(const std::string& text) override {
        shown.push_back(text);
        cursors.push_back(Norvak::Test::overridingCursor());
    }
    std::vector<std::string> shown;
    // The cursor over the program while each message showed.
    std::vector<Qt::CursorShape> cursors;
};

// Every byte value, many times: a copy that is not byte for byte the file
// shows at once.
std::string binaryContent(int seed) {
    std::string bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.push_back(static_cast<char>((i * 7 + seed) % 256));
    return bytes;
}

// The e-mail manager with the real mail client, and a stand-in `xdg-email`
// first on the path that writes its arguments into a file, one a line, and
// ends with the exit code the test chose.
class XdgMailClientTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        bin = dir / "bin";
        fs::create_directories(bin);
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + m_oldPath);
        messages.setPresenter(&presenter);
        manager.emplace(messages);
        auto owned = std::make_unique<XdgMailClient>();
        client = owned.get();
        manager->setMailClient(std::move(owned));
    }
    void TearDown() override {
        manager.reset();
        messages.setPresenter(nullptr);
        qputenv("PATH", m_oldPath);
        QtAppTest::TearDown();
    }

    void installMailProgram(int exitCode) {
        const fs::path script = bin / "xdg-email";
        const std::string partial = (dir / "record.part").string();
        std::ofstream(script) << "#!/bin/sh\n"
                              << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << partial << "'\n"
                              << "mv '" << partial << "' '" << record().string() << "'\n"
                              << "exit " << exitCode << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    fs::path record() const { return dir / "record.txt"; }

    // The arguments of the mail program's run, once it has ended; the record
    // goes, so the next run writes a new one.
    std::vector<std::string> arguments() {
        EXPECT_TRUE(processUntil([&] { return fs::exists(record()) && !client->busy(); }));
        std::vector<std::string> lines;
        std::istringstream in(readBytes(record().string()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        fs::remove(record());
        return lines;
    }

    std::string original(const std::string& name, int seed) {
        const fs::path folder = dir / "view";
        fs::create_directories(folder);
        const std::string file = (folder / name).string();
        writeBytes(file, binaryContent(seed));
        return file;
    }

    static void publish(const SendEmailData& mail) { TValueEvent<SendEmailData> send(mail); }

    static std::vector<fs::path> filesUnder(const QString& folder) {
        std::vector<fs::path> files;
        if (folder.isEmpty())
            return files;
        for (const auto& entry : fs::recursive_directory_iterator(folder.toStdString()))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        return files;
    }

    fs::path bin;
    RecordingPresenter presenter;
    PopupMessageManager messages;
    std::optional<EmailManager> manager;
    XdgMailClient* client = nullptr;

private:
    QByteArray m_oldPath;
};

TEST_F(XdgMailClientTest, WithoutRecipientsTheMailProgramGetsPrivateCopiesAndTheSubject) {
    installMailProgram(0);
    const std::string xml = original("report.xml", 1);
    const std::string jpg = original("report.jpg", 2);
    publish({{xml, jpg}, "Norvak Kelvado Zolt - Report", {}});
    // The view removes its files as soon as the publication returns.
    fs::remove(xml);
    fs::remove(jpg);

    const std::vector<std::string> args = arguments();
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "--utf8");
    EXPECT_EQ(args[1], "--subject");
    EXPECT_EQ(args[2], "Norvak Kelvado Zolt - Report");
    EXPECT_EQ(args[3], "--attach");
    EXPECT_EQ(args[5], "--attach"); // and no address: the "To" line stays empty
    EXPECT_EQ(fs::path(args[4]).filename(), "report.xml");
    EXPECT_EQ(fs::path(args[6]).filename(), "report.jpg");
    EXPECT_EQ(readBytes(args[4]), binaryContent(1));
    EXPECT_EQ(readBytes(args[6]), binaryContent(2));

    // The copies lie in the client's private folder, readable by nobody else.
    const fs::path folder = client->folder().toStdString();
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    for (const std::string& copy : {args[4], args[6]}) {
        EXPECT_EQ(fs::path(copy).string().rfind(folder.string() + "/", 0), 0u) << copy;
        EXPECT_EQ(fs::status(fs::path(copy).parent_path()).permissions(), fs::perms::owner_all);
        EXPECT_EQ(fs::status(copy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_TRUE(presenter.shown.empty());

    // The copies live as long as the client: until the program ends.
    manager.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(XdgMailClientTest, TwoMessagesInARowCarryOnlyTheirOwnAttachments) {
    installMailProgram(0);
    publish({{original("grid.txt", 3)}, "first", {"anna@example.org"}});
    const std::vector<std::string> first = arguments();
    publish({{original("grid.txt", 4)}, "second", {}});
    const std::vector<std::string> second = arguments();

    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[5], "anna@example.org");
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second[2], "second");
    EXPECT_EQ(second[3], "--attach");
    EXPECT_NE(second[4], first[4]);
    // The first message's copy is still what the first message had.
    EXPECT_EQ(readBytes(first[4]), binaryContent(3));
    EXPECT_EQ(readBytes(second[4]), binaryContent(4));
}

// Code 3 says why: no mail program was found.
TEST_F(XdgMailClientTest, ExitCodesOneToFiveOfTheMailProgramAreToldOthersAreNot) {
    for (const auto& [code, told] : std::vector<std::pair<int, bool>>{
             {0, false}, {1, true}, {2, true}, {4, true}, {5, true}, {6, false}, {9, false}}) {
        SCOPED_TRACE(code);
        presenter.shown.clear();
        installMailProgram(code);
        publish({{original("log.ndf", code)}, "Log", {}});
        EXPECT_EQ(arguments().size(), 5u);
        EXPECT_EQ(presenter.shown, told ? std::vector<std::string>{NOT_HANDED} : std::vector<std::string>{});
    }
}

// xdg-email finds no mail program (code 3), saying so on its error output
// line after line: the person learns that, and where the attachments are;
// what it said stays off the terminal, and the error log keeps its end.
TEST_F(XdgMailClientTest, NoMailProgramIsToldWithTheFolderOfTheAttachments) {
    {
        std::ofstream(bin / "xdg-email")
            << "#!/bin/sh\n"
            << "for i in 1 2 3; do echo 'xdg-mime: no method available' >&2; done\n"
            << "echo 'xdg-email: no mail program found' >&2\nexit 3\n";
        fs::permissions(bin / "xdg-email", fs::perms::owner_all);
    }
    std::string terminal;
    {
        Norvak::Test::ErrorOutputCapture errorOutput;
        publish({{original("log.ndf", 12)}, "Log", {}});
        EXPECT_TRUE(processUntil([this] { return !client->busy(); }));
        terminal = errorOutput.take();
    }
    ASSERT_EQ(presenter.shown.size(), 1u);
    const std::string& told = presenter.shown[0];
    ASSERT_EQ(told.rfind(NO_MAIL_PROGRAM, 0), 0u) << told;
    const fs::path folder = told.substr(NO_MAIL_PROGRAM.size());
    EXPECT_EQ(readBytes((folder / "log.ndf").string()), binaryContent(12));
    EXPECT_EQ(folder.parent_path(), fs::path(client->folder().toStdString()));
    EXPECT_EQ(terminal.find("no method available"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("no mail program found"), std::string::npos) << terminal;
    EXPECT_NE(errorLog().find("xdg-email ended with 3: "), std::string::npos) << errorLog();
    EXPECT_NE(errorLog().find("xdg-email: no mail program found"), std::string::npos) << errorLog();
}

// Without xdg-email there is no way to a mail program either: the person
// learns so, and where the copies of the attachments wait.
TEST_F(XdgMailClientTest, NoMailProgramOnThePathIsTold) {
    const std::string file = original("log.ndf", 5);
    qputenv("PATH", QByteArray::fromStdString(bin.string()));
    const auto toldFolder = [this]() -> fs::path {
        if (presenter.shown.size() != 1u || presenter.shown[0].rfind(NO_MAIL_PROGRAM, 0) != 0) {
            ADD_FAILURE() << "told: " << (presenter.shown.empty() ? "nothing" : presenter.shown[0]);
            return {};
        }
        return presenter.shown[0].substr(NO_MAIL_PROGRAM.size());
    };
    publish({{file}, "Log", {}});
    fs::path folder = toldFolder();
    EXPECT_EQ(readBytes((folder / "log.ndf").string()), binaryContent(5));
    EXPECT_EQ(folder.parent_path(), fs::path(client->folder().toStdString()));

    // One that cannot be run counts as none.
    presenter.shown.clear();
    installMailProgram(0);
    fs::permissions(bin / "xdg-email", fs::perms::owner_read | fs::perms::owner_write);
    publish({{file}, "Log", {}});
    folder = toldFolder();
    EXPECT_EQ(readBytes((folder / "log.ndf").string()), binaryContent(5));
    Norvak::Test::processFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record()));
}

// The person may take the attachments from the folder named, and leave a
// file of their own there: at the end the copies go, and folders that are
// then empty, never the person's file.
TEST_F(XdgMailClientTest, TheToldFolderKeepsTheCopiesUntilTheEndAndThePersonsOwnFilesAfterIt) {
    qputenv("PATH", QByteArray::fromStdString(bin.string()));
    publish({{original("log.ndf", 13)}, "Log", {}});
    publish({{original("report.xml", 14)}, "Report", {}});
    ASSERT_EQ(presenter.shown.size(), 2u);
    for (const std::string& told : presenter.shown)
        ASSERT_EQ(told.rfind(NO_MAIL_PROGRAM, 0), 0u) << told;
    const fs::path kept = presenter.shown[0].substr(NO_MAIL_PROGRAM.size());
    const fs::path emptied = presenter.shown[1].substr(NO_MAIL_PROGRAM.size());
    ASSERT_NE(kept, emptied);
    const fs::path root = client->folder().toStdString();
    EXPECT_EQ(kept.parent_path(), root);
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_all);
    EXPECT_EQ(readBytes((kept / "log.ndf").string()), binaryContent(13));
    writeBytes((kept / "mine.txt").string(), "my notes");

    manager.reset();
    EXPECT_FALSE(fs::exists(kept / "log.ndf"));
    EXPECT_FALSE(fs::exists(emptied));
    EXPECT_EQ(readBytes((kept / "mine.txt").string()), "my notes");
    fs::remove_all(root);
}

TEST_F(XdgMailClientTest, AnAttachmentThatCannotBeCopiedStopsTheWholeMessage) {
    installMailProgram(0);
    const std::string good = original("first.txt", 6);
    for (const std::string& bad : {(dir / "view" / "gone.txt").string(), (dir / "view").string()}) {
        SCOPED_TRACE(bad);
        presenter.shown.clear();
        publish({{good, bad}, "Log", {}});
        EXPECT_EQ(presenter.shown, std::vector<std::string>{NOT_HANDED});
        // Nothing half-sent: no mail program ran, no copy stays.
        EXPECT_FALSE(client->busy());
        EXPECT_TRUE(filesUnder(client->folder()).empty());
    }
    Norvak::Test::processFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record()));
}

TEST(MailAttachmentName, KeepsLettersDigitsDotUnderscoreAndDash) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.xml", "report.xml"},
        {"Log_2026-12-14.ndf", "Log_2026-12-14.ndf"},
        {"Mein Lauf.txt", "Mein_Lauf.txt"},
        {"L\xc3\xa4ufe \xc3\x9c.jpg", "L_ufe__.jpg"},                  // umlauts: one "_" each
        {"\xe2\x82\xac M\xc3\xbcller \xce\xa9.xml", "__M_ller__.xml"}, // three-byte euro sign
        {"\xf0\x9f\x8f\x83.txt", "_.txt"},                             // four bytes, one character
        {"a;rm -rf $HOME`x`.txt", "a_rm_-rf__HOME_x_.txt"},
        {"tab\there\nnew", "tab_here_new"},
    };
    for (const auto& [name, kept] : cases)
        EXPECT_EQ(mailAttachmentName(name), kept) << name;
}

TEST_F(XdgMailClientTest, CopiesGetPlainNamesAndNamesThatMeetStayApart) {
    installMailProgram(0);
    fs::create_directories(dir / "other");
    const std::string spaced = original("Mein Lauf \xc3\xbc.txt", 7);
    const std::string plain = original("Mein_Lauf__.txt", 8);
    const std::string again = (dir / "other" / "Mein Lauf \xc3\xbc.txt").string();
    writeBytes(again, binaryContent(9));
    publish({{spaced, plain, again}, "Log", {}});
    const std::vector<std::string> args = arguments();
    ASSERT_EQ(args.size(), 9u);
    const std::vector<std::string> copies{args[4], args[6], args[8]};
    for (const std::string& copy : copies)
        EXPECT_EQ(fs::path(copy).filename(), "Mein_Lauf__.txt");
    EXPECT_EQ(readBytes(copies[0]), binaryContent(7));
    EXPECT_EQ(readBytes(copies[1]), binaryContent(8));
    EXPECT_EQ(readBytes(copies[2]), binaryContent(9));

    // An attachment named like a folder that a later one of a taken name
    // could be put in.
    publish({{spaced, original("3", 10), plain}, "Log", {}});
    ASSERT_TRUE(presenter.shown.empty()) << presenter.shown[0];
    const std::vector<std::string> second = arguments();
    ASSERT_EQ(second.size(), 9u);
    EXPECT_EQ(fs::path(second[6]).filename(), "3");
    EXPECT_EQ(readBytes(second[4]), binaryContent(7));
    EXPECT_EQ(readBytes(second[6]), binaryContent(10));
    EXPECT_EQ(readBytes(second[8]), binaryContent(8));
}

TEST_F(XdgMailClientTest, ARecipientThatWouldBeAnOptionIsRefusedAndNothingRuns) {
    installMailProgram(0);
    publish({{original("log.ndf", 10)}, "Log", {"-x@y"}});
    EXPECT_EQ(presenter.shown, std::vector<std::string>{NOT_HANDED});
    EXPECT_FALSE(client->busy());
    EXPECT_TRUE(filesUnder(client->folder()).empty());
    Norvak::Test::processFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record()));
}

TEST_F(XdgMailClientTest, ControlCharactersNeverReachTheMailProgram) {
    installMailProgram(0);
    publish({{}, "Log\r\nBcc: eve@example.org\x07", {"anna@example.org"}});
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--utf8", "--subject", "LogBcc: eve@example.org",
                                                     "anna@example.org"}));
    EXPECT_TRUE(presenter.shown.empty());
}

// Without a mail program xdg-email takes seconds before it gives up.
// Meanwhile the busy cursor shows and the program goes on drawing; the
// cursor is back before the failure is told, and after a success too.
TEST_F(XdgMailClientTest, WhileTheMailProgramIsSoughtTheCursorIsBusyAndTheWindowsKeepPainting) {
    const fs::path release = dir / "release";
    Norvak::Test::PaintCountingWindow window;
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto& [code, told] : {std::pair{3, true}, std::pair{0, false}}) {
        SCOPED_TRACE(code);
        presenter.shown.clear();
        presenter.cursors.clear();
        fs::remove(release);
        Norvak::Test::writeWaitingProgram(bin / XdgMailClient::PROGRAM, release, code);
        publish({{original("log.ndf", 11)}, "Log", {}});
        EXPECT_EQ(Norvak::Test::overridingCursor(), Qt::BusyCursor);

        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        const int paints = window.paints;
        window.update();
        EXPECT_TRUE(processUntil([&] { return fired && window.paints > paints; }));
        ASSERT_TRUE(client->busy()) << "the mail program was let go already";
        EXPECT_EQ(Norvak::Test::overridingCursor(), Qt::BusyCursor);

        writeBytes(release.string(), "");
        ASSERT_TRUE(processUntil([this] { return !client->busy(); }));
        ASSERT_EQ(presenter.shown.size(), told ? 1u : 0u);
        if (told) {
            EXPECT_EQ(presenter.shown[0].rfind(NO_MAIL_PROGRAM, 0), 0u) << presenter.shown[0];
        }
        EXPECT_EQ(presenter.cursors,
                  told ? std::vector<Qt::CursorShape>{Qt::ArrowCursor} : std::vector<Qt::CursorShape>{});
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

} // namespace
