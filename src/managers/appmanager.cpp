/*
 * Keeps the user list, the selection shown for it and the folders on disk in step while users are
 * created, added, deleted, renamed and switched. AppManager only forwards to AppManagerImp, which
 * holds the models and commands. A command changes the list, stores the current index, saves, and
 * calls rebuildUserChoices; the selection made there sets m_currentUser, whose observer
 * onCurrentUserChanged closes the open data and opens the chosen user's folder. The last list
 * entry stands for "New User", so an index i is a real user only while i + 1 is less than the
 * list's size.
 */
#include "managers/appmanager.h"

#include "managers/applicationpath.h"
#include "managers/userevents.h"
#include "managers/userfolder.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "storage/fixedtext.h"
#include "storage/userdata.h"
#include "toolkit/debugtrace.h"
#include "toolkit/observer.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/valueevent.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace Norvak::Training {

namespace fs = std::filesystem;
using SwToolkit::StringManager;
using SwToolkit::TValueEvent;

namespace {

// Cut as the 32-byte fields of the users list cut: 31 bytes, whole characters.
std::string cut31(const std::string& text) {
    std::array<char, 32> field{};
    Storage::setFixedText(field, text);
    return Storage::fixedText(field);
}

// The folder a stored folder text names: the text without its closing backslash.
std::string folderName(const std::string& folderText) {
    std::string name = folderText;
    // Takes off one backslash at most: "Anna\" gives "Anna", and a text without one comes back
    // unchanged.
    if (!name.empty() && name.back() == '\\')
        name.pop_back();
    return name;
}

// A folder path without its trailing '/': with it, the file system would
// follow a link in the last component.
fs::path withoutDelimiter(const std::string& path) {
    std::string p = path;
    // The size check keeps a lone "/" whole, which would otherwise become an empty path.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return fs::path(p);
}

} // namespace

class AppManagerImp {
public:
    using Users = AppManager::Users;
    using Choices = std::vector<std::pair<int, std::string>>;
    using CurrentUserEvent = ModelToolkit::IValueModel<int>::Event;
    using EditUserNameEvent = TValueEvent<EditUserName>;

    AppManagerImp(ApplicationData& data, UserManager* userManager, std::string dataFolder);
    ~AppManagerImp();
    AppManagerImp(const AppManagerImp&) = delete;
    AppManagerImp& operator=(const AppManagerImp&) = delete;

    void createUser(const std::string& name, const std::string& dataFolder);
    void addUser(const std::string& name, const std::string& dataFolder);
    void deleteUser(const std::string& dataFolder);
    void rebuild() { rebuildUserChoices(); }
    void rebuildUserChoices();
    void onCurrentUserChanged(const CurrentUserEvent& e);
    void onEditUserName(const EditUserNameEvent& e);

    // The disk folder (ending with '/') of a stored folder text; false when the
    // text names no valid folder directly inside the data folder.
    bool userFolderPath(const std::string& folderText, std::string& path) const;
    // Checks a name for a new entry; false (with a trace line) when it is no
    // valid folder name or its folder is reserved or already registered.
    bool acceptNewName(const std::string& name, const Users& users, std::string& path) const;
    // Makes the last entry the new user and appends a fresh "New User" entry;
    // gives the new user's index.
    static int appendUser(Users& users, const std::string& name);
    void checkDataFolder(const std::string& dataFolder, const char* command) const;
    // Registers the users of restored folders that a kill left unregistered.
    void finishRestores();
    // 0, or the errno of the failed write.
    int saveData(const char* after);
    static void removeFolderTree(const std::string& path);

    ApplicationData& m_data;
    // Points to the model the application data hands out, not to a copy, so getUsers gives callers
    // the same list that the commands change.
    ModelToolkit::IValueModel<Users>* m_users;
    // Must be declared before m_userSelection, as must m_userChoices, because the selection is
    // constructed with the addresses of both.
    ModelToolkit::TValueModel<int> m_currentUser;
    ModelToolkit::TValueModel<Choices> m_userChoices;
    ModelToolkit::TMutableValueSelectionModel<int> m_userSelection;
    // The stored index read at the start or at the last switch to a real user. Choosing "New User"
    // leaves it alone, which lets a rename still find its user.
    int m_currentUserId = 0;
    // Reset by each createUser. A refusal for the name or an existing folder leaves it 0; a failed
    // save, or an error reported while the folder is made, puts its number here.
    int m_lastCreateError = 0;
    std::string m_currentFolder;
    SwToolkit::TMemberFunction2<AppManagerImp, void, const std::string&, const std::string&> m_createUser;
    SwToolkit::TMemberFunction2<AppManagerImp, void, const std::string&, const std::string&> m_addUser;
    SwToolkit::TMemberFunction1<AppManagerImp, void, const std::string&> m_deleteUser;
    SwToolkit::TMemberFunction0<AppManagerImp, void> m_rebuild;
    std::string m_dataFolder;
    UserManager* m_userManager;
    SwToolkit::TMemberObserverProxy<AppManagerImp, const CurrentUserEvent&> m_currentUserObserver;
    SwToolkit::TValueEventObserverProxy<AppManagerImp, EditUserNameEvent> m_editUserNameObserver;
};

AppManagerImp::AppManagerImp(ApplicationData& data, UserManager* userManager, std::string dataFolder)
    : m_data(data), m_users(data.allUsers()), m_currentUser(0),
      m_userSelection(&m_currentUser, &m_userChoices), m_createUser(this, &AppManagerImp::createUser),
      m_addUser(this, &AppManagerImp::addUser), m_deleteUser(this, &AppManagerImp::deleteUser),
      m_rebuild(this, &AppManagerImp::rebuild), m_dataFolder(std::move(dataFolder)),
      m_userManager(userManager), m_currentUserObserver(this, &AppManagerImp::onCurrentUserChanged),
      m_editUserNameObserver(this, &AppManagerImp::onEditUserName) {
    // Comes before the choices are built, so that a user registered here already appears in them
    // and the stored index is already adjusted.
    finishRestores();
    // Selects the stored user without switching: the observer comes next.
    rebuildUserChoices();
    m_currentUser.attach(&m_currentUserObserver);
    m_currentUserId = m_data.currentUser()->get();

    const Users users = m_users->get();
    const int position = m_currentUser.get();
    // The last entry stands for no user: with nothing else in the list there
    // is nobody to open.
    if (position < 0 || position + 1 >= static_cast<int>(users.size()))
        return;
    m_currentFolder = users[position].folderText();
    std::string path;
    if (!userFolderPath(m_currentFolder, path)) {
        DebugTrace() << "User not opened, the stored folder is not valid: " << m_currentFolder.c_str()
                     << "\n";
        return;
    }
    // The start opens the user directly, without the CloseAllData and ChangeUser events that a
    // switch sends.
    if (m_userManager)
        m_userManager->openUser(path, true);
}

AppManagerImp::~AppManagerImp() {
    // The observer proxy is declared after m_currentUser and so is destroyed first; without this
    // the model would be left with a pointer to a dead observer.
    m_currentUser.detach(&m_currentUserObserver);
}

bool AppManagerImp::userFolderPath(const std::string& folderText, std::string& path) const {
    return UserFolder::folderPath(m_dataFolder, folderName(folderText), path);
}

// Runs its checks from the name alone to the disk path and stops at the first that fails. The path
// is for use only when the answer is true.
bool AppManagerImp::acceptNewName(const std::string& name, const Users& users, std::string& path) const {
    if (!UserFolder::isValidName(name)) {
        DebugTrace() << "User refused, the name cannot be a folder: " << name.c_str() << "\n";
        return false;
    }
    if (AppManager::isReservedName(name)) {
        DebugTrace() << "User refused, the name is reserved: " << name.c_str() << "\n";
        return false;
    }
    for (const ApplicationDataStruct& entry : users) {
        // Folders are compared, not display names: a rename changes only the name, so a user's old
        // name can still be taken as a folder.
        if (folderName(entry.folderText()) == name) {
            DebugTrace() << "User refused, the folder is already registered: " << name.c_str() << "\n";
            return false;
        }
    }
    if (!UserFolder::folderPath(m_dataFolder, name, path)) {
        DebugTrace() << "User refused, no folder inside the data folder: " << name.c_str() << "\n";
        return false;
    }
    return true;
}

// The new user takes over the slot of the "New User" entry, and a fresh one follows it. With Anna
// at 0 and "New User" at 1, k is 1: the new user gets id 1 and "New User" moves to id 2. An empty
// list gives k = 0 and ends with two entries. The caller still has to set the list into the model
// and save it.
int AppManagerImp::appendUser(Users& users, const std::string& name) {
    ApplicationDataStruct user;
    user.setName(name);
    user.setFolder(name + "\\");
    int k = 0;
    if (users.empty()) {
        users.push_back(user);
    } else {
        k = static_cast<int>(users.size()) - 1;
        user.id = k;
        users[k] = user;
    }
    ApplicationDataStruct newUser;
    newUser.id = k + 1;
    newUser.setName(cut31(StringManager::getString(TEXT_NEW_USER)));
    newUser.setFolder(AppManager::NEW_USER_FOLDER);
    users.push_back(newUser);
    return k;
}

// Writes a trace line at most; the command goes on with m_dataFolder whatever folder it was given.
void AppManagerImp::checkDataFolder(const std::string& dataFolder, const char* command) const {
    // Users live in one folder only; checks and paths always use the data
    // folder. A trailing '/' or none names the same folder.
    if (withoutDelimiter(dataFolder) != withoutDelimiter(m_dataFolder))
        DebugTrace() << command << ": folder " << dataFolder.c_str() << " ignored, using "
                     << m_dataFolder.c_str() << "\n";
}

int AppManagerImp::saveData(const char* after) {
    if (m_data.save())
        return 0;
    DebugTrace() << "Application data not saved after " << after << "\n";
    const int error = m_data.lastSaveError();
    // A failed save that left no error number is answered as EIO, since 0 would read as success to
    // the callers.
    return error != 0 ? error : EIO;
}

// Looks for the restore mark in each folder directly inside the data folder. An unregistered user
// is first added to the list and saved, and only then is the mark removed; for a registered one
// just the mark goes. A data folder that cannot be read ends the loop at once through ec.
void AppManagerImp::finishRestores() {
    std::error_code ec;
    fs::directory_iterator it(withoutDelimiter(m_dataFolder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const fs::path mark = it->path() / UserFolder::RESTORE_MARK;
        std::error_code e;
        // The status is taken without following links, so neither a linked folder nor a linked
        // mark counts.
        if (!it->is_directory(e) || it->is_symlink(e) || !fs::is_regular_file(fs::symlink_status(mark, e)))
            continue;
        Users users = m_users->get();
        const bool registered = std::any_of(users.begin(), users.end(), [&](const ApplicationDataStruct& u) {
            return folderName(u.folderText()) == name;
        });
        if (!registered) {
            std::string path;
            if (!acceptNewName(name, users, path) ||
                !fs::is_regular_file(fs::symlink_status(it->path() / UserData::FILE_NAME, e)))
                continue;
            // The restore was complete when its folder took its place: the
            // user joins the list, and the user chosen before stays chosen.
            const int current = m_data.currentUser()->get();
            // appendUser puts the user where "New User" stood, so a stored index pointing there
            // has to move along. With Anna at 0 and "New User" at 1 stored as current, k is 1 and
            // the index becomes 2, which is "New User" again. An index below k still fits.
            const int k = appendUser(users, name);
            m_users->set(users);
            if (current >= k)
                m_data.currentUser()->set(current + 1);
            if (saveData("a restored user") != 0)
                continue;
            DebugTrace() << "Restored user registered at the start: " << name.c_str() << "\n";
        }
        // Reached only when the user is in the list and any new entry has been saved. After a
        // failed save the mark stays, so the next start can try again.
        fs::remove(mark, e);
    }
}

// Registers the user before the folder is made and takes the entry back if either step fails. The
// current index changes only after both have worked, so a failure leaves the previous user chosen.
void AppManagerImp::createUser(const std::string& name, const std::string& dataFolder) {
    m_lastCreateError = 0;
    checkDataFolder(dataFolder, "Create user");
    Users users = m_users->get();
    std::string path;
    if (!acceptNewName(name, users, path))
        return;
    std::error_code ec;
    // A folder already there belongs to somebody (or a restore): creating over
    // it would overwrite that user's settings.
    if (fs::exists(fs::symlink_status(withoutDelimiter(path), ec))) {
        DebugTrace() << "User refused, the folder exists already: " << name.c_str() << "\n";
        return;
    }
    // Kept for the rollback, because appendUser overwrites the "New User" slot and renumbers it.
    const Users before = users;
    const int k = appendUser(users, name);
    m_users->set(users);
    // A user missing from the stored list would be gone at the next start.
    if (const int error = saveData("a new user"); error != 0) {
        m_users->set(before);
        m_lastCreateError = error;
        return;
    }

    // The user manager makes the folder and the user's data file in it.
    int error = 0;
    { TValueEvent<CreateNewUser> created{CreateNewUser{name, m_dataFolder, &error}}; }
    // The error number alone is not enough: it stays 0 when nothing handled the event, so the
    // folder itself is checked too. A link in its place does not count as a folder.
    if (error != 0 || !fs::is_directory(fs::symlink_status(withoutDelimiter(path), ec))) {
        DebugTrace() << "User not created, no folder or file was made: " << name.c_str() << "\n";
        m_users->set(before);
        // The list with the new user was already written, so the restored list has to be saved
        // over it.
        saveData("a failed new user");
        m_lastCreateError = error;
        return;
    }

    // Has to be stored before rebuildUserChoices, which selects whatever index the application
    // data holds.
    m_data.currentUser()->set(k);
    saveData("a new user");
    rebuildUserChoices();
    m_userSelection.select(k);
}

// The counterpart of createUser for a folder that already exists: it requires the folder where
// createUser refuses it, and sends no CreateNewUser event.
void AppManagerImp::addUser(const std::string& name, const std::string& dataFolder) {
    checkDataFolder(dataFolder, "Add user");
    Users users = m_users->get();
    std::string path;
    if (!acceptNewName(name, users, path))
        return;
    std::error_code ec;
    // The restore made the folder; a link is not a user's folder.
    if (!fs::is_directory(fs::symlink_status(withoutDelimiter(path), ec))) {
        DebugTrace() << "User not added, there is no folder: " << name.c_str() << "\n";
        return;
    }
    const int k = appendUser(users, name);
    m_users->set(users);
    saveData("an added user");
    m_data.currentUser()->set(k);
    saveData("an added user");
    rebuildUserChoices();
}

// Deletes the user that m_currentUser names; the argument is only compared with the data folder.
// All refusals come before the first change, so a refused call leaves list and disk as they were.
void AppManagerImp::deleteUser(const std::string& dataFolder) {
    checkDataFolder(dataFolder, "Delete user");
    Users users = m_users->get();
    const int current = m_currentUser.get();
    std::size_t position = 0;
    while (position < users.size() && users[position].id != current)
        ++position;
    if (position == users.size())
        return;
    if (position + 1 == users.size()) {
        DebugTrace() << "Delete user refused, the New User entry is no user\n";
        return;
    }
    std::string path;
    const std::string folderText = users[position].folderText();
    std::error_code ec;
    // A link is refused here because the path is about to be removed as a tree.
    if (!userFolderPath(folderText, path) || fs::is_symlink(withoutDelimiter(path), ec)) {
        DebugTrace() << "Delete user refused, the folder is not a user's folder: " << folderText.c_str()
                     << "\n";
        return;
    }

    users.erase(users.begin() + static_cast<std::ptrdiff_t>(position));
    // Ids have to equal positions, since onCurrentUserChanged uses the current value as an index
    // while the search above compares it with ids. Removing the entry at 1 from ids 0, 1, 2 leaves
    // 0 and 2, which become 0 and 1.
    for (std::size_t i = 0; i < users.size(); ++i)
        users[i].id = static_cast<std::int32_t>(i);
    m_users->set(users);
    // Index 0 exists even after the only user is deleted: it is then the "New User" entry, and
    // selecting it below asks for a new user instead of opening one.
    m_data.currentUser()->set(0);
    saveData("a deleted user");
    removeFolderTree(path);
    rebuildUserChoices();
}

void AppManagerImp::removeFolderTree(const std::string& path) {
    // Links inside the tree are removed as links; their targets stay.
    std::error_code ec;
    // The error_code form reports a failure instead of throwing, so deleteUser still gets to
    // rebuild the choices.
    fs::remove_all(withoutDelimiter(path), ec);
    if (ec)
        DebugTrace() << "User folder not removed completely: " << path.c_str() << "\n";
}

void AppManagerImp::rebuildUserChoices() {
    const Users users = m_users->get();
    Choices choices;
    choices.reserve(users.size());
    for (std::size_t i = 0; i < users.size(); ++i) {
        const bool last = i + 1 == users.size();
        // The last entry's text is fetched anew rather than taken from the list, whose copy dates
        // from when the entry was appended.
        choices.emplace_back(users[i].id,
                             last ? cut31(StringManager::getString(TEXT_NEW_USER)) : users[i].nameText());
    }
    m_userChoices.set(choices);
    // Selecting always sets the current user, so this switches once observed.
    m_userSelection.select(m_data.currentUser()->get());
}

// Runs each time the selection sets m_currentUser, also when rebuildUserChoices picks the same
// user again. CloseAllData comes first, before either branch, so no user's data stays open behind
// the "New User" choice.
void AppManagerImp::onCurrentUserChanged(const CurrentUserEvent&) {
    TValueEvent<CloseAllData> close{CloseAllData{}};
    const int count = m_userSelection.count();
    // This branch leaves the stored index, m_currentUserId and m_currentFolder untouched, so the
    // user of the last switch is still known.
    if (count > 0 && m_userSelection.selected() == count - 1) {
        TValueEvent<ShowNewUser> show{ShowNewUser{}};
        return;
    }
    const Users users = m_users->get();
    const int i = m_currentUser.get();
    if (!VERIFY(i >= 0 && i + 1 < static_cast<int>(users.size())))
        return;
    char name[32];
    m_userSelection.getText(i, name, sizeof name);
    const std::string folderText = users[i].folderText();
    std::string path;
    if (!userFolderPath(folderText, path)) {
        DebugTrace() << "User not opened, the stored folder is not valid: " << folderText.c_str() << "\n";
        return;
    }

    // Stored and saved only after the folder text proved valid, so an entry that cannot be opened
    // does not become the stored user.
    m_data.currentUser()->set(i);
    saveData("a switch of user");
    m_currentUserId = m_data.currentUser()->get();
    m_currentFolder = folderText;
    if (m_userManager)
        m_userManager->openUser(path, true);
    // Sent after openUser, so listeners hear of the change when the manager has already been told
    // to open the new folder.
    TValueEvent<ChangeUser> changed{ChangeUser{name}};
}

void AppManagerImp::onEditUserName(const EditUserNameEvent& e) {
    Users users = m_users->get();
    // Leaves out the last entry: with three entries, only 0 and 1 are users.
    const auto isUser = [&users](int i) { return i >= 0 && i + 1 < static_cast<int>(users.size()); };
    // The open user is renamed; while "New User" is chosen that is the user
    // of the last switch.
    int position = m_currentUser.get();
    if (!isUser(position))
        position = m_currentUserId;
    if (!isUser(position)) {
        DebugTrace() << "Rename ignored, no user is current\n";
        return;
    }
    users[position].setName(e.value.name);
    m_users->set(users);
    // Does more than refresh the texts: it selects the stored user again, and the switch this sets
    // off saves the data, reopens the folder and sends ChangeUser with the new name.
    rebuildUserChoices();
}

namespace {
// The application data is required, but the user manager may be null, which is why each openUser
// call is guarded. The data folder is copied here, so a later ApplicationPath::set does not reach
// this object.
std::unique_ptr<AppManagerImp> makeFromSingletons() {
    ApplicationData* data = SwToolkit::TSingleton<ApplicationData>::instance();
    if (!VERIFY(data != nullptr))
        throw std::logic_error("The application data is gone");
    UserManager* users = SwToolkit::TSingleton<UserManager>::instance();
    return std::make_unique<AppManagerImp>(*data, users, Storage::ApplicationPath::get());
}
} // namespace

AppManager::AppManager() : m_pimpl(makeFromSingletons()) {}

AppManager::AppManager(ApplicationData& data, UserManager* userManager, const std::string& dataFolder)
    : m_pimpl(std::make_unique<AppManagerImp>(data, userManager, dataFolder)) {}

AppManager::~AppManager() = default;

// Keeps a user from taking the folder name that marks the "New User" entry. The comparison is
// exact, including upper and lower case.
bool AppManager::isReservedName(const std::string& name) {
    return name == folderName(NEW_USER_FOLDER);
}

ModelToolkit::ISelectionModel* AppManager::getUserSelection() {
    return &m_pimpl->m_userSelection;
}
ModelToolkit::IValueModel<int>* AppManager::getCurrentUser() {
    return &m_pimpl->m_currentUser;
}
ModelToolkit::IValueModel<AppManager::Users>* AppManager::getUsers() {
    return m_pimpl->m_users;
}
AppManager::UserCommand* AppManager::getCreateUser() {
    return &m_pimpl->m_createUser;
}
AppManager::UserCommand* AppManager::getAddUser() {
    return &m_pimpl->m_addUser;
}
AppManager::DeleteCommand* AppManager::getDeleteUser() {
    return &m_pimpl->m_deleteUser;
}
int AppManager::getCurrentUserId() const {
    return m_pimpl->m_currentUserId;
}

int AppManager::lastCreateError() const {
    return m_pimpl->m_lastCreateError;
}

// Compares display names, unlike acceptNewName, which compares folders; the two can differ after a
// rename. The "New User" entry is searched as well.
bool AppManager::hasUser(const std::string& name) {
    const Users users = m_pimpl->m_users->get();
    return std::any_of(users.begin(), users.end(),
                       [&name](const ApplicationDataStruct& user) { return user.nameText() == name; });
}

} // namespace Norvak::Training
