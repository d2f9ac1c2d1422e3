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

private:
    std::unique_ptr<EmailManagerImp> m_pimpl;
};

} // namespace Norvak::Training
