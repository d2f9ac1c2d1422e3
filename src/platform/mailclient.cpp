#include "platform/mailclient.h"

#include "toolkit/debugtrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace Norvak::Platform {

namespace {

constexpr QFile::Permissions PRIVATE_FOLDER = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions PRIVATE_FILE = QFile::ReadOwner | QFile::WriteOwner;

bool isKept(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

std::string mailAttachmentName(const std::string& fileName) {
    std::string name;
    name.reserve(fileName.size());
    for (const char ch : fileName) {
        const auto c = static_cast<unsigned char>(ch);
        if (isKept(c))
            name.push_back(ch);
        else if ((c & 0xC0) != 0x80) // one "_" per UTF-8 character, none per continuation byte
            name.push_back('_');
    }
    return name;
}

XdgMailClient::XdgMailClient() = default;

XdgMailClient::~XdgMailClient() = default;

QString XdgMailClient::folder() const {
    return m_folder ? m_folder->path() : QString();
}

bool XdgMailClient::busy() const {
    return m_programs.busy();
}

bool XdgMailClient::copyAttachments(const std::vector<std::string>& attachments, QStringList& copies,
                                    QString& folder) {
    if (!m_folder) {
        // Made with mode 0700 under a name nobody can guess.
        auto folder = std::make_unique<QTemporaryDir>();
        if (!folder->isValid()) {
            DebugTrace() << "Mail: no private folder: " << folder->errorString().toStdString() << "\n";
            return false;
        }
        m_folder = std::move(folder);
    }
    // Each message has a folder of its own, so a later message never
    // overwrites a copy an earlier one still shows.
    const QString messageFolder = m_folder->filePath(QString::number(++m_messages));
    folder = messageFolder;
    if (!QDir().mkdir(messageFolder, PRIVATE_FOLDER)) {
        DebugTrace() << "Mail: the message folder could not be made\n";
        return false;
    }
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        const QString source = QString::fromStdString(attachments[i]);
        const std::string name = mailAttachmentName(QFileInfo(source).fileName().toStdString());
        QString target = messageFolder + QLatin1Char('/') + QString::fromStdString(name);
        if (QFileInfo::exists(target)) {
            // Two attachments of one name: the later one in a folder of its own.
            const QString own = messageFolder + QLatin1Char('/') + QString::number(i + 1);
            if (!QDir().mkdir(own, PRIVATE_FOLDER)) {
                QDir(messageFolder).removeRecursively();
                return false;
            }
            target = own + QLatin1Char('/') + QString::fromStdString(name);
        }
        if (name.empty() || !QFileInfo(source).isFile() || !QFile::copy(source, target) ||
            !QFile::setPermissions(target, PRIVATE_FILE)) {
            DebugTrace() << "Mail: an attachment could not be copied; nothing handed over\n";
            // Nothing half-sent: the copies made so far go.
            QDir(messageFolder).removeRecursively();
            return false;
        }
        copies.push_back(target);
    }
    return true;
}

bool XdgMailClient::send(const Training::MailMessage& message, Training::MailRefusal& why, Refused refused) {
    // Copied first: without a mail program the person may attach the copies by hand.
    QStringList copies;
    QString attachments;
    if (!copyAttachments(message.attachments, copies, attachments))
        return false;
    if (QStandardPaths::findExecutable(QString::fromLatin1(PROGRAM)).isEmpty()) {
        DebugTrace() << "Mail: " << PROGRAM << " is not on the path\n";
        why = {true, attachments.toStdString()};
        return false;
    }

    QStringList arguments{QStringLiteral("--utf8")};
    // xdg-email refuses an empty subject.
    if (!message.subject.empty())
        arguments << QStringLiteral("--subject") << QString::fromStdString(message.subject);
    for (const QString& copy : copies)
        arguments << QStringLiteral("--attach") << copy;
    for (const std::string& recipient : message.recipients)
        arguments << QString::fromStdString(recipient);

    // Codes 1 to 5: bad arguments, a file it cannot read, no mail program, a
    // failed hand-over, a file it may not read.
    return m_programs.start(PROGRAM, arguments, 5,
                            [folder = attachments.toStdString(), refused = std::move(refused)](int code) {
                                if (code == NO_MAIL_PROGRAM)
                                    refused({true, folder});
                                else
                                    refused({});
                            });
}

} // namespace Norvak::Platform
