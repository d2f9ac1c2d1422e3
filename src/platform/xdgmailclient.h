#pragma once
#include "exchange/mailclient.h"
#include "platform/watchedprograms.h"

#include <QString>
#include <memory>
#include <string>

namespace Norvak::Platform {

class MailCopies;

// The name an attachment's copy gets: ASCII letters, digits, ".", "_" and
// "-" stay, every other character becomes one "_".
std::string mailAttachmentName(const std::string& fileName);

// The desktop's mail program reached through `xdg-email`, found on PATH at
// each message and started with an argument vector, never through a shell.
// The attachments are copied into a private folder (mode 0700) that lives as
// long as the client, so the mail program can still read them after the view
// has removed its own files. The mail program is watched, never waited for.
class XdgMailClient final : public Training::IMailClient {
public:
    XdgMailClient();
    // Mail programs still running are ended; then the copies go, and the
    // folders made for them once they are empty: a file somebody else put
    // there stays.
    ~XdgMailClient() override;
    XdgMailClient(const XdgMailClient&) = delete;
    XdgMailClient& operator=(const XdgMailClient&) = delete;

    // Exit codes 1 to 5 of `xdg-email` (bad arguments, a file it cannot
    // read, no mail program, a failed hand-over, a file it may not read) and
    // a start that fails call `refused`. No `xdg-email` on the path, and its
    // code 3, say that no mail program was found, with the folder of the
    // attachments' copies.
    bool send(const Training::MailMessage& message, Training::MailRefusal& why, Refused refused) override;

    static constexpr int NO_MAIL_PROGRAM = 3;

    // The private folder of the copies; empty before the first message.
    QString folder() const;
    // True while a mail program it started is still running.
    bool busy() const;

    static constexpr const char* PROGRAM = "xdg-email";

private:
    // Made with the first message.
    std::unique_ptr<MailCopies> m_copies;
    // Declared after the copies, so the mail programs end before their copies go.
    WatchedPrograms m_programs;
};

} // namespace Norvak::Platform
