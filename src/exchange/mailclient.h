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

// The desktop's mail program as the e-mail manager sees it. The user
// interface supplies it; tests use a real mail process or their own.
class IMailClient {
public:
    virtual ~IMailClient() = default;

    // Hands the message over without waiting for the mail program. Every
    // attachment is copied before this returns, so the caller may remove its
    // files afterwards. False when nothing was handed over (an attachment
    // could not be copied, no mail program); `refused` runs later, on this
    // thread, when the mail program says it could not take the message. It
    // never runs once the client is gone.
    virtual bool send(const MailMessage& message, std::function<void()> refused) = 0;
};

} // namespace Norvak::Training
