#include "exchange/backupmanager.h"

#include "exchange/exchangedialogs.h"
#include "exchange/userarchive.h"
#include "managers/actionswitch.h"
#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "managers/userfolder.h"
#include "managers/usermanager/usermanager.h"
#include "os/functorthread.h"
#include "storage/temporaryfile.h"
#include "storage/userdata.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textencoding.h"
#include "toolkit/textids.h"
#include "toolkit/textmodel.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Norvak::Training {

namespace fs = std::filesystem;
using SwToolkit::StringManager;
using Result = UserArchive::Result;

namespace {

// UserFolder's limit for a user name that becomes a folder.
constexpr std::size_t MAX_NAME_BYTES = 30;
// A message names this many files at most, each cut to this many bytes.
constexpr std::size_t LISTED_FILES = 5;
constexpr std::size_t LISTED_NAME_BYTES = 60;

std::string textOf(const ModelToolkit::IText* model) {
    if (!model)
        return {};
    std::vector<char> buffer(1024);
    model->getText(buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

std::size_t utf8Length(unsigned char c) {
    return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// At most `room` bytes of UTF-8 text, cut on a character boundary.
std::string cutUtf8(const std::string& text, std::size_t room) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t len = utf8Length(static_cast<unsigned char>(text[end]));
        if (end + len > room)
            break;
        end += len;
    }
    return text.substr(0, end);
}

// A file's name as a message shows it: readable whatever bytes an archive
// gave it, and cut when long.
std::string shownName(const std::string& stored) {
    std::string name = SwToolkit::toUtf8FromUtf8OrCp1252(stored);
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    if (name.size() > LISTED_NAME_BYTES)
        name = cutUtf8(name, LISTED_NAME_BYTES - 3) + "...";
    return name;
}

// The files a message names: one a line, the first few of them.
std::string fileList(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < LISTED_FILES; ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    if (lines.size() > LISTED_FILES)
        text +=
            "\n" + StringManager::getString(TEXT_MORE_FILES, static_cast<int>(lines.size() - LISTED_FILES));
    return text;
}

// The entries a restore passed over. One whose name another entry bears is
// named by its place too: the file of that name may well have been restored.
std::string skippedList(const std::vector<UserArchive::SkippedEntry>& skipped) {
    std::vector<std::string> lines;
    for (const UserArchive::SkippedEntry& entry : skipped)
        lines.push_back(entry.nameShared ? StringManager::getString(TEXT_NAME_SHARED, shownName(entry.name),
                                                                    static_cast<int>(entry.position))
                                         : shownName(entry.name));
    return fileList(lines);
}

std::string trimBlanks(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// A backed-up name as a folder may carry it: every character a user name
// may not hold becomes '_', blanks at the ends go.
std::string cleanUserName(const std::string& stored) {
    const std::string text = SwToolkit::toUtf8FromUtf8OrCp1252(stored);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = std::min(utf8Length(c), text.size() - i);
        const std::string ch = text.substr(i, len);
        i += len;
        bool refused = false;
        if (len == 1)
            refused = c < 0x20 || c == 0x7F || c == '/' || c == '\\' ||
                      (c < 0x80 && std::strchr(ModelToolkit::USER_NAME_FORBIDDEN_CHARS, c) != nullptr);
        else
            refused = ch == "\xC2\xA4";
        out += refused ? "_" : ch;
    }
    return trimBlanks(out);
}

// The name with "(n)" for n > 0, cut on a character boundary so that it fits.
std::string numberedName(const std::string& name, int n) {
    const std::string suffix = n > 0 ? "(" + std::to_string(n) + ")" : "";
    return trimBlanks(cutUtf8(name, MAX_NAME_BYTES - suffix.size())) + suffix;
}

std::string folderNameOf(const std::string& folderText) {
    std::string name = folderText;
    if (!name.empty() && name.back() == '\\')
        name.pop_back();
    return name;
}

// Moves the finished folder into place; never over anything that exists.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    return ::lstat(to.c_str(), &st) != 0 && errno == ENOENT && ::rename(from.c_str(), to.c_str()) == 0;
}

bool createMark(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd >= 0 && ::close(fd) == 0;
}

void removeTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec)
        DebugTrace() << "Not removed: " << path.c_str() << "\n";
}

// The folder a restore extracts into: removed unless moved into place.
class Staging {
public:
    explicit Staging(const std::string& dataFolder) {
        if (!Storage::TemporaryFile::createFolder(dataFolder + ".restore", m_path, 0777))
            m_path.clear();
    }
    ~Staging() {
        if (m_path.empty())
            return;
        removeTree(m_path);
        Storage::TemporaryFile::release(m_path);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const std::string& path() const { return m_path; }
    bool moveTo(const std::string& folder) {
        if (!renameNoReplace(m_path, folder))
            return false;
        Storage::TemporaryFile::release(m_path);
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
};

// The job the worker runs; the dialog waits for progress.finish().
class ArchiveJob final : public SwToolkit::FunctorAbs {
public:
    ArchiveJob(const std::function<Result(ExchangeProgress&)>* work, ExchangeProgress* progress,
               Result* result)
        : m_work(work), m_progress(progress), m_result(result) {}
    void operator()() override {
        try {
            *m_result = (*m_work)(*m_progress);
        } catch (const std::exception& e) {
            DebugTrace() << "Archive job failed: " << e.what() << "\n";
            *m_result = Result::Failed;
        }
        m_progress->finish();
    }

private:
    const std::function<Result(ExchangeProgress&)>* m_work;
    ExchangeProgress* m_progress;
    Result* m_result;
};

} // namespace

class BackupManagerImp {
public:
    BackupManagerImp(UserManager* users, AppManager* apps, PopupMessageManager* messages,
                     std::string dataFolder)
        : m_users(users), m_apps(apps), m_messages(messages), m_dataFolder(std::move(dataFolder)) {}

    UserManager* users() const { return m_users ? m_users : SwToolkit::TSingleton<UserManager>::instance(); }
    AppManager* apps() const { return m_apps ? m_apps : SwToolkit::TSingleton<AppManager>::instance(); }
    std::string dataFolder() const {
        std::string folder = m_dataFolder.empty() ? Storage::ApplicationPath::get() : m_dataFolder;
        if (!folder.empty() && folder.back() != '/')
            folder.push_back('/');
        return folder;
    }
    void show(int id) const { showText(StringManager::getString(id)); }
    void showText(std::string text) const {
        PopupMessageManager* messages =
            m_messages ? m_messages : SwToolkit::TSingleton<PopupMessageManager>::instance();
        if (VERIFY(messages != nullptr))
            messages->showMessage(std::move(text));
    }

    // Runs the work on a worker thread behind the progress dialog.
    Result run(int title, const std::function<Result(ExchangeProgress&)>& work) const;
    // A name no user and no folder has yet; empty when there is none.
    std::string uniqueName(const std::string& name, const std::string& dataFolder) const;

    UserManager* m_users;
    AppManager* m_apps;
    PopupMessageManager* m_messages;
    std::string m_dataFolder;
    IExchangeDialogs* m_dialogs = nullptr;
    IActionSwitch* m_backupAction = nullptr;
    IActionSwitch* m_importBackupAction = nullptr;
};

Result BackupManagerImp::run(int title, const std::function<Result(ExchangeProgress&)>& work) const {
    ExchangeProgress progress;
    Result result = Result::Failed;
    if (!m_dialogs) {
        ArchiveJob(&work, &progress, &result)();
        return result;
    }
    Os::FunctorThread<2> worker;
    if (!worker.start()) {
        DebugTrace() << "Archive worker not started\n";
        return Result::Failed;
    }
    bool posted = false;
    m_dialogs->showProgress(StringManager::getString(title), progress, [&] {
        posted = posted || worker.postCopy(ArchiveJob(&work, &progress, &result));
        if (!posted)
            progress.finish();
    });
    // A dialog that never started the job leaves it failed.
    if (!posted)
        result = Result::Failed;
    worker.terminate();
    worker.join();
    return result;
}

std::string BackupManagerImp::uniqueName(const std::string& name, const std::string& dataFolder) const {
    AppManager* manager = apps();
    if (!VERIFY(manager != nullptr))
        return {};
    const AppManager::Users users = manager->getUsers()->get();
    for (int n = 0; n <= 100000; ++n) {
        const std::string candidate = numberedName(name, n);
        if (!UserFolder::isValidName(candidate) || AppManager::isReservedName(candidate))
            continue;
        bool taken = false;
        for (const ApplicationDataStruct& user : users)
            taken = taken || user.nameText() == candidate || folderNameOf(user.folderText()) == candidate;
        // A folder already there is somebody's: it is never reused.
        struct stat st {};
        if (taken || ::lstat((dataFolder + candidate).c_str(), &st) == 0)
            continue;
        return candidate;
    }
    return {};
}

BackupManager::BackupManager() : m_pimpl(std::make_unique<BackupManagerImp>(nullptr, nullptr, nullptr, "")) {}

BackupManager::BackupManager(UserManager& users, AppManager& apps, PopupMessageManager& messages,
                             std::string dataFolder)
    : m_pimpl(std::make_unique<BackupManagerImp>(&users, &apps, &messages, std::move(dataFolder))) {}

BackupManager::~BackupManager() = default;

void BackupManager::setDialogs(IExchangeDialogs* dialogs) {
    m_pimpl->m_dialogs = dialogs;
}

void BackupManager::setBackupAction(IActionSwitch* action) {
    m_pimpl->m_backupAction = action;
    if (action)
        action->setEnabled(true);
}

void BackupManager::setImportBackupAction(IActionSwitch* action) {
    m_pimpl->m_importBackupAction = action;
    if (action)
        action->setEnabled(true);
}

void BackupManager::backup() {
    UserManager* users = m_pimpl->users();
    if (!users || !users->isUserOpen() || !m_pimpl->m_dialogs)
        return;
    const std::string name = textOf(users->getUserName());
    const std::string archive = m_pimpl->m_dialogs->askBackupFile(name + ".zip");
    if (!archive.empty())
        writeBackup(archive);
}

bool BackupManager::writeBackup(const std::string& archive) {
    UserManager* users = m_pimpl->users();
    if (!users || !users->isUserOpen())
        return false;
    const std::string folder = users->getUserFolder();
    std::vector<std::string> names = UserArchive::listUserFiles(folder);
    // A backup saved into the user's folder does not hold its own older copy.
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(archive, ec);
    std::erase_if(names, [&](const std::string& name) {
        std::error_code e;
        return !ec && fs::weakly_canonical(fs::path(folder) / name, e) == target;
    });
    // Only what a restore takes back goes in, so that the backup restores.
    const std::vector<std::string> leftOut = UserArchive::keepRestorable(folder, names);
    if (names.empty() && leftOut.empty())
        return false;
    if (std::find(leftOut.begin(), leftOut.end(), UserArchive::USER_FILE) != leftOut.end()) {
        DebugTrace() << "Backup not written, the user file cannot be restored\n";
        m_pimpl->show(TEXT_BACKUP_NOT_WRITTEN);
        return false;
    }
    const Result result = m_pimpl->run(TEXT_CREATE_BACKUP, [&](ExchangeProgress& progress) {
        return UserArchive::write(archive, folder, names, progress);
    });
    if (result != Result::Done) {
        m_pimpl->show(TEXT_BACKUP_NOT_WRITTEN);
        return false;
    }
    if (!leftOut.empty()) {
        std::vector<std::string> lines;
        for (const std::string& name : leftOut)
            lines.push_back(shownName(name));
        m_pimpl->showText(StringManager::getString(TEXT_LEFT_OUT, fileList(lines)));
    }
    return true;
}

void BackupManager::importBackup() {
    if (!m_pimpl->m_dialogs)
        return;
    const std::string archive = m_pimpl->m_dialogs->askRestoreFile();
    if (!archive.empty())
        restore(archive);
}

bool BackupManager::restore(const std::string& archive) {
    const std::string dataFolder = m_pimpl->dataFolder();
    if (!VERIFY(!dataFolder.empty()))
        return false;
    // Everything is extracted into a folder of its own first; only a
    // complete restore is moved into place and registered. It is made as a
    // new user's folder is, and a kill leaves it to the next start.
    Staging staging(dataFolder);
    if (staging.path().empty()) {
        DebugTrace() << "Restore failed, no folder for it in " << dataFolder.c_str() << "\n";
        m_pimpl->show(TEXT_NOT_RESTORED);
        return false;
    }
    const UserArchive::DiskRoom room = UserArchive::roomFor(dataFolder);
    std::vector<UserArchive::SkippedEntry> skipped;
    const Result result = m_pimpl->run(TEXT_IMPORT_BACKUP, [&](ExchangeProgress& progress) {
        return UserArchive::extract(archive, staging.path(), progress, room, skipped);
    });
    if (result != Result::Done) {
        m_pimpl->show(result == Result::NotABackup ? TEXT_NOT_A_BACKUP
                      : result == Result::NoRoom   ? TEXT_NO_ROOM
                                                   : TEXT_NOT_RESTORED);
        return false;
    }

    std::string stored;
    {
        UserData user(staging.path() + "/" + UserArchive::USER_FILE);
        stored = textOf(user.userName());
    }
    const std::string name = cleanUserName(stored);
    const std::string candidate = name.empty() ? std::string() : m_pimpl->uniqueName(name, dataFolder);
    if (candidate.empty()) {
        DebugTrace() << "Restore refused, no folder name for the user " << stored.c_str() << "\n";
        m_pimpl->show(TEXT_NOT_RESTORED);
        return false;
    }
    const std::string folder = dataFolder + candidate;
    // The folder takes its place marked: a kill before its user is
    // registered leaves the registration to the next start. Its files and
    // its entries are on the disk before it moves, and the move is before the
    // user is registered, so a power cut never leaves a counted user with
    // empty or missing files.
    const std::string mark = std::string("/") + UserFolder::RESTORE_MARK;
    if (!UserFolder::isDirectChild(dataFolder, folder) || !createMark(staging.path() + mark) ||
        Storage::TemporaryFile::syncFolder(staging.path()) != 0 || !staging.moveTo(folder)) {
        DebugTrace() << "Restore failed, the folder cannot take its place: " << folder.c_str() << "\n";
        m_pimpl->show(TEXT_NOT_RESTORED);
        return false;
    }
    if (Storage::TemporaryFile::syncFolder(dataFolder) != 0) {
        DebugTrace() << "Restore failed, the folder's move cannot be synced: " << folder.c_str() << "\n";
        removeTree(folder);
        m_pimpl->show(TEXT_NOT_RESTORED);
        return false;
    }
    AppManager* manager = m_pimpl->apps();
    if (VERIFY(manager != nullptr))
        (*manager->getAddUser())(candidate, dataFolder);
    if (!manager || !manager->hasUser(candidate)) {
        removeTree(folder);
        m_pimpl->show(TEXT_NOT_RESTORED);
        return false;
    }
    if (::unlink((folder + mark).c_str()) != 0)
        DebugTrace() << "Restore mark not removed: " << folder.c_str() << "\n";
    if (!skipped.empty())
        m_pimpl->showText(StringManager::getString(TEXT_SKIPPED, skippedList(skipped)));
    return true;
}

} // namespace Norvak::Training
