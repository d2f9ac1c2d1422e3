#include "exchange/emailmanager.h"

#include "exchange/mailclient.h"
#include "managers/popupmessagemanager.h"
#include "managers/viewevents.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/valueevent.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace Norvak::Training {

namespace {

using SendEmailEvent = SwToolkit::TValueEvent<SendEmailData>;

// The mail program reads an argument that starts with "-" as one of its
// options, and one that starts with "mailto:" as a whole address line whose
// own fields could add any file of the user's as an attachment. Neither is
// an address for the "To" line.
bool isAddress(const std::string& recipient) {
    if (!recipient.empty() && recipient.front() == '-')
        return false;
    static constexpr std::string_view SCHEME = "mailto:";
    if (recipient.size() >= SCHEME.size() &&
        std::equal(SCHEME.begin(), SCHEME.end(), recipient.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        return false;
    return true;
}

// The subject without control characters (C0, DEL and, in UTF-8, C1): a line
// break would end the header line it goes into.
std::string cleanSubject(const std::string& subject) {
    std::string clean;
    clean.reserve(subject.size());
    for (std::size_t i = 0; i < subject.size(); ++i) {
        const auto c = static_cast<unsigned char>(subject[i]);
        if (c < 0x20 || c == 0x7F)
            continue;
        if (c == 0xC2 && i + 1 < subject.size()) {
            const auto next = static_cast<unsigned char>(subject[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        clean.push_back(static_cast<char>(c));
    }
    return clean;
}

} // namespace

class EmailManagerImp {
public:
    explicit EmailManagerImp(PopupMessageManager* messages)
        : m_messages(messages), m_sendEmail(this, &EmailManagerImp::onSendEmail) {}

    ~EmailManagerImp() {
        // The client's callbacks reach this object; it goes first.
        m_client.reset();
    }

    void setClient(std::unique_ptr<IMailClient> client) { m_client = std::move(client); }

private:
    // Runs within the view's publication, so the view may remove its files
    // as soon as the publication returns: the client has its copies then.
    void onSendEmail(const SendEmailEvent& event) {
        const SendEmailData& mail = event.value;
        for (const std::string& recipient : mail.recipients) {
            if (!isAddress(recipient)) {
                DebugTrace() << "Mail: a recipient is not an address; nothing handed over\n";
                tellNotHanded();
                return;
            }
        }
        if (!m_client) {
            DebugTrace() << "Mail: no mail program\n";
            tellNotHanded();
            return;
        }
        const MailMessage message{mail.attachments, cleanSubject(mail.subject), mail.recipients};
        MailRefusal why;
        if (!m_client->send(message, why, [this](const MailRefusal& later) { tellRefused(later); }))
            tellRefused(why);
    }

    void tellNotHanded() { tell(SwToolkit::StringManager::getString(TEXT_NOT_HANDED)); }

    // Without a mail program the person can still send the attachments by
    // hand: the message says where they are, and that they wait there only
    // until the program closes, as the mail client keeps its copies until it goes.
    void tellRefused(const MailRefusal& why) {
        if (why.noMailProgram && !why.attachmentsFolder.empty())
            tell(SwToolkit::StringManager::getString(TEXT_NO_MAIL_PROGRAM, why.attachmentsFolder));
        else
            tellNotHanded();
    }

    void tell(const std::string& text) {
        PopupMessageManager* messages =
            m_messages ? m_messages : SwToolkit::TSingleton<PopupMessageManager>::instance();
        if (messages)
            messages->showMessage(text);
    }

    PopupMessageManager* m_messages;
    std::unique_ptr<IMailClient> m_client;
    SwToolkit::TValueEventObserverProxy<EmailManagerImp, SendEmailEvent> m_sendEmail;
};

EmailManager::EmailManager() : m_pimpl(std::make_unique<EmailManagerImp>(nullptr)) {}

EmailManager::EmailManager(PopupMessageManager& messages)
    : m_pimpl(std::make_unique<EmailManagerImp>(&messages)) {}

EmailManager::~EmailManager() = default;

void EmailManager::setMailClient(std::unique_ptr<IMailClient> client) {
    m_pimpl->setClient(std::move(client));
}

} // namespace Norvak::Training
