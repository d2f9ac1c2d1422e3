#pragma once
#include <functional>
#include <string>
#include <vector>

namespace Norvak::Training {

// One message for the desktop's mail program to show for completing: the
// attachment files (full paths, in order), the subject and the "To" line.
struct MailMessage {
    std::vector<std::string> attachments;
    std::string subject;
    std::vector<std::string> recipients;
};

// Why a message did not reach a mail program.
struct MailRefusal {
    // No mail program was found; otherwise the hand-over itself failed.
    bool noMailProgram = false;
    // Where the copies of the attachments wait, for the person to attach
    // them by hand, until the client goes; empty when none were made.
    std::string attachmentsFolder;
};

// The desktop's mail program as the e-mail manager sees it. The user
// interface supplies it; tests use a real mail process or their own.
class IMailClient {
public:
    using Refused = std::function<void(const MailRefusal& why)>;

    virtual ~IMailClient() = default;

    // Hands the message over without waiting for the mail program. Every
    // attachment is copied before this returns, so the caller may remove its
    // files afterwards. False when nothing was handed over (an attachment
    // could not be copied, no mail program), with the reason in `why`;
    // `refused` runs later, on this thread, when the mail program says it
    // could not take the message. It never runs once the client is gone.
    virtual bool send(const MailMessage& message, MailRefusal& why, Refused refused) = 0;
};

} // namespace Norvak::Training
