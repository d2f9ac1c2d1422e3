#include "platform/xdgmailclient.h"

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

// The private folder of the copies: made with mode 0700 under a name nobody
// can guess, one folder of its own for each message. It keeps a list of the
// files and folders it made, and removes those alone: a person told to take
// the attachments from there may have left a file of their own beside them.
class MailCopies {
public:
    // Null when the folder cannot be made.
    static std::unique_ptr<MailCopies> make() {
        auto copies = std::unique_ptr<MailCopies>(new MailCopies);
        if (!copies->m_root.isValid()) {
            DebugTrace() << "Mail: no private folder: " << copies->m_root.errorString().toStdString() << "\n";
            return nullptr;
        }
        return copies;
    }

    ~MailCopies() {
        removeFrom(0, 0);
        QDir().rmdir(m_root.path());
    }
    MailCopies(const MailCopies&) = delete;
    MailCopies& operator=(const MailCopies&) = delete;

    QString path() const { return m_root.path(); }

    // Copies the attachments into `folder`, a new folder of this message's
    // own; the copies' paths, or nothing (and nothing left of them) when
    // one failed.
    bool copy(const std::vector<std::string>& attachments, QStringList& copies, QString& folder) {
        const qsizetype files = m_files.size();
        const qsizetype folders = m_folders.size();
        folder = newFolder(m_root.path());
        bool copied = !folder.isEmpty();
        for (std::size_t i = 0; copied && i < attachments.size(); ++i) {
            const QString source = QString::fromStdString(attachments[i]);
            const QString name =
                QString::fromStdString(mailAttachmentName(QFileInfo(source).fileName().toStdString()));
            // Two attachments of one name: the later one in a folder of its own.
            QString into = folder;
            if (!name.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + name))
                into = newFolder(folder);
            const QString target = into + QLatin1Char('/') + name;
            copied = !into.isEmpty() && !name.isEmpty() && QFileInfo(source).isFile() &&
                     QFile::copy(source, target);
            if (copied) {
                m_files.push_back(target);
                copies.push_back(target);
                copied = QFile::setPermissions(target, PRIVATE_FILE);
            }
        }
        if (!copied) {
            DebugTrace() << "Mail: an attachment could not be copied; nothing handed over\n";
            // Nothing half-sent: the copies made so far go.
            removeFrom(files, folders);
            copies.clear();
        }
        return copied;
    }

private:
    MailCopies() { m_root.setAutoRemove(false); }

    // A new private folder in `parent` under the first free number; empty
    // when none can be made.
    QString newFolder(const QString& parent) {
        for (int n = 1; n <= MAX_FOLDERS; ++n) {
            const QString folder = parent + QLatin1Char('/') + QString::number(n);
            if (QFileInfo::exists(folder))
                continue;
            if (!QDir().mkdir(folder, PRIVATE_FOLDER))
                break;
            m_folders.push_back(folder);
            return folder;
        }
        DebugTrace() << "Mail: the message folder could not be made\n";
        return {};
    }

    // Removes the files and folders made from those positions of the lists
    // on, folders only once empty and the newest first.
    void removeFrom(qsizetype files, qsizetype folders) {
        for (qsizetype i = m_files.size(); i-- > files;)
            QFile::remove(m_files[i]);
        for (qsizetype i = m_folders.size(); i-- > folders;)
            QDir().rmdir(m_folders[i]);
        m_files.resize(files);
        m_folders.resize(folders);
    }

    // More folders than messages and attachments a person sends in a run.
    static constexpr int MAX_FOLDERS = 100000;

    QTemporaryDir m_root;
    QStringList m_files;
    QStringList m_folders;
};

XdgMailClient::XdgMailClient() = default;

XdgMailClient::~XdgMailClient() = default;

QString XdgMailClient::folder() const {
    return m_copies ? m_copies->path() : QString();
}

bool XdgMailClient::busy() const {
    return m_programs.busy();
}

bool XdgMailClient::send(const Training::MailMessage& message, Training::MailRefusal& why, Refused refused) {
    // Copied first: without a mail program the person may attach the copies by hand.
    if (!m_copies)
        m_copies = MailCopies::make();
    QStringList copies;
    QString attachments;
    if (!m_copies || !m_copies->copy(message.attachments, copies, attachments))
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
