#pragma once
#include <memory>
#include <string>

namespace Norvak::Training {

class IMailClient;
class PopupMessageManager;
class EmailManagerImp;

// Hands the files the views publish with SendEmailData to the desktop's mail
// program, which shows a new message for the user to complete and send. It
// answers nothing back to the view; a message that could not be handed over
// is told to the user. Reach it through TSingleton<EmailManager>.
class EmailManager {
public:
    // Tells the user through the popup message singleton.
    EmailManager();
    // Tells the user through this manager, which must outlive this one.
    explicit EmailManager(PopupMessageManager& messages);
    ~EmailManager();
    EmailManager(const EmailManager&) = delete;
    EmailManager& operator=(const EmailManager&) = delete;

    // The mail program, owned from here on (its copies of the attachments
    // live as long as it does); null lets go of it, and then nothing can be
    // handed over.
    void setMailClient(std::unique_ptr<IMailClient> client);

    // What the user is told when a message does not reach the mail program,
    // and when no mail program was found, with where the attachments wait
    // and until when: the mail client keeps its copies until it goes.
    static constexpr int NOT_HANDED_TEXT = 4173;
    static constexpr int NO_MAIL_PROGRAM_TEXT = 4380;

private:
    std::unique_ptr<EmailManagerImp> m_pimpl;
};

} // namespace Norvak::Training
