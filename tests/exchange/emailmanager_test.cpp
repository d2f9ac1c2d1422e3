/*
 * Drives an EmailManager from the outside: a test publishes a SendEmailData event, the manager
 * turns it into a MailMessage for its mail client, and the test looks at what the fake client got
 * and which popup texts came up. Delivery is synchronous, so results are checked right after
 * publishing. Failures reach the person through PopupMessageManager, whose presenter is replaced
 * by a recorder. A refusal can come back in two ways, as the result of send or later through the
 * callback, and both are played here.
 */
#include "exchange/emailmanager.h"
#include "exchange/mailclient.h"
#include "managers/popupmessagemanager.h"
#include "managers/viewevents.h"
#include "toolkit/valueevent.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak::Training;
using Norvak::SwToolkit::TValueEvent;

// Compared as a whole with the popup text, so it must match the manager's wording to the letter.
const std::string NOT_HANDED = "The e-mail could not be handed to the mail client.";

class RecordingPresenter : public IPopupPresenter {
public:
    void present(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

// A mail program that takes what it is given, or refuses at once when told.
class FakeMailClient : public IMailClient {
public:
    // Records the message even when it refuses, and fills in why only then.
    bool send(const MailMessage& message, MailRefusal& why, Refused refused) override {
        sent.push_back(message);
        // Kept whatever the answer, so that a test can play a refusal that arrives after send has
        // returned true.
        later = std::move(refused);
        if (!accepts)
            why = refusal;
        return accepts;
    }
    std::vector<MailMessage> sent;
    Refused later;
    bool accepts = true;
    // Why it refuses at once.
    MailRefusal refusal;
};

class EmailManagerTest : public ::testing::Test {
protected:
    // The manager takes ownership of the fake; the raw pointer is fetched before the move because
    // owned is empty afterwards.
    EmailManagerTest() : manager(messages) {
        messages.setPresenter(&presenter);
        auto owned = std::make_unique<FakeMailClient>();
        client = owned.get();
        manager.setMailClient(std::move(owned));
    }
    // Runs before the members are destroyed, so messages lets go of the presenter while it still
    // exists.
    ~EmailManagerTest() override { messages.setPresenter(nullptr); }

    // Constructing the event is what publishes it; no further call is needed.
    static void publish(const SendEmailData& mail) { TValueEvent<SendEmailData> send(mail); }

    // Declaration order matters: manager is built with messages, so it must come after it and is
    // destroyed before it.
    RecordingPresenter presenter;
    PopupMessageManager messages;
    EmailManager manager;
    // Not owned; valid only as long as the manager keeps this client.
    FakeMailClient* client = nullptr;
};

TEST_F(EmailManagerTest, HandsAttachmentsSubjectAndRecipientsOverInOrder) {
    publish({{"/tmp/a/one.xml", "/tmp/a/two.jpg"}, "Report", {"anna@example.org", "ben@example.org"}});
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(client->sent[0].attachments, (std::vector<std::string>{"/tmp/a/one.xml", "/tmp/a/two.jpg"}));
    EXPECT_EQ(client->sent[0].subject, "Report");
    EXPECT_EQ(client->sent[0].recipients, (std::vector<std::string>{"anna@example.org", "ben@example.org"}));
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(EmailManagerTest, ARecipientTheMailProgramWouldReadAsSomethingElseIsRefused) {
    // First "-": an option of the mail program; "mailto:": a whole address
    // line whose fields could attach other files.
    for (const std::string recipient :
         {"-x@y", "--attach=/etc/passwd", "-", "mailto:x@y?attach=/etc/passwd", "MAILTO:x@y"}) {
        SCOPED_TRACE(recipient);
        presenter.shown.clear();
        client->sent.clear();
        // The good address comes first, which shows that one bad recipient stops the whole mail
        // instead of being left out.
        publish({{"/tmp/a/one.xml"}, "Report", {"anna@example.org", recipient}});
        EXPECT_TRUE(client->sent.empty()) << "nothing is handed over";
        EXPECT_EQ(presenter.shown, std::vector<std::string>{NOT_HANDED});
    }
    // An address with a "-" further on is an address.
    presenter.shown.clear();
    // The last round of the loop left sent empty, so the one message counted here is this one.
    publish({{}, "Report", {"x-y@example.org"}});
    EXPECT_EQ(client->sent.size(), 1u);
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(EmailManagerTest, ControlCharactersAreDroppedFromTheSubject) {
    struct Case {
        std::string subject;
        std::string handed;
    };
    // Bytes are UTF-8. C1 controls are 0xC2 followed by 0x80 to 0x9F, so "\xc2\x85" goes while the
    // no-break space "\xc2\xa0", just past that range, stays, as does the 0x82 inside the euro
    // sign. The string with a NUL needs its explicit length 3, or it would end after "a". Of an
    // escape sequence only the ESC byte goes, leaving "[31m".
    const std::vector<Case> cases = {
        {"Log 2026-12-14", "Log 2026-12-14"},
        {"Log\r\nBcc: eve@example.org", "LogBcc: eve@example.org"},
        {std::string("a\0b", 3) + "\tc\x1b[31m\x7f", "abc[31m"},
        {"C1\xc2\x85next\xc2\x9f", "C1next"}, // NEL and APC
        {"M\xc3\xbcller \xe2\x82\xac \xc2\xa0\xce\xa9",
         "M\xc3\xbcller \xe2\x82\xac \xc2\xa0\xce\xa9"}, // kept
        {"\n", ""},
    };
    for (const Case& c : cases) {
        client->sent.clear();
        // Neither attachments nor recipients are needed for a hand-over, nor is a subject that
        // ends up empty.
        publish({{}, c.subject, {}});
        ASSERT_EQ(client->sent.size(), 1u);
        EXPECT_EQ(client->sent[0].subject, c.handed);
    }
    EXPECT_TRUE(presenter.shown.empty());
}

// Comparing the whole list, not just its last entry, also catches a message shown twice.
TEST_F(EmailManagerTest, AMessageThatDoesNotReachTheMailProgramIsToldOnce) {
    client->accepts = false;
    publish({{"/tmp/a/one.xml"}, "Report", {}});
    EXPECT_EQ(presenter.shown, std::vector<std::string>{NOT_HANDED});

    // Taken at first and refused later: told when the refusal comes.
    presenter.shown.clear();
    client->accepts = true;
    publish({{"/tmp/a/one.xml"}, "Report", {}});
    EXPECT_TRUE(presenter.shown.empty());
    ASSERT_TRUE(client->later);
    client->later({});
    EXPECT_EQ(presenter.shown, std::vector<std::string>{NOT_HANDED});
}

// Without a mail program the person learns so, and where and until when the
// attachments wait to be sent by hand; any other refusal, at once or later,
// says only that the hand-over failed.
TEST_F(EmailManagerTest, NoMailProgramIsToldWithTheFolderOfTheAttachments) {
    const std::string noMailProgram = "No mail program was found to send the e-mail. Its attachments are in "
                                      "this folder until the program is closed:\n/tmp/mail/1";
    // The folder is named only if there is no mail program and the folder is not empty; the second
    // row has the first without the second and gets the general text.
    const struct {
        const char* what;
        bool noMailProgram;
        const char* folder;
        const std::string& told;
    } cases[] = {
        {"no mail program", true, "/tmp/mail/1", noMailProgram},
        {"no mail program, no copies", true, "", NOT_HANDED},
        {"a failed hand-over", false, "/tmp/mail/1", NOT_HANDED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MailRefusal why{c.noMailProgram, c.folder};
        presenter.shown.clear();
        client->accepts = false;
        client->refusal = why;
        publish({{"/tmp/a/one.xml"}, "Report", {}});
        EXPECT_EQ(presenter.shown, std::vector<std::string>{c.told});

        // The same refusal again, now through the callback after send accepted, must give the same
        // text.
        presenter.shown.clear();
        client->accepts = true;
        publish({{"/tmp/a/one.xml"}, "Report", {}});
        ASSERT_TRUE(client->later);
        client->later(why);
        EXPECT_EQ(presenter.shown, std::vector<std::string>{c.told});
    }
}

TEST_F(EmailManagerTest, WithoutAMailProgramTheUserIsTold) {
    // From here on client must not be used, since the manager has given up the fake it points to.
    manager.setMailClient(nullptr);
    publish({{"/tmp/a/one.xml"}, "Report", {}});
    EXPECT_EQ(presenter.shown, std::vector<std::string>{NOT_HANDED});
}

TEST_F(EmailManagerTest, AGoneManagerHearsNothing) {
    std::vector<MailMessage> seen;
    {
        // While it lives, both managers hear each event, so "one" reaches both fakes.
        EmailManager second(messages);
        auto owned = std::make_unique<FakeMailClient>();
        FakeMailClient* other = owned.get();
        second.setMailClient(std::move(owned));
        publish({{}, "one", {}});
        // Copied out now because the fake behind other goes away with second at the end of the
        // block.
        seen = other->sent;
    }
    publish({{}, "two", {}});
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(client->sent.size(), 2u); // the first manager heard both
}

} // namespace
