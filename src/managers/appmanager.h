#pragma once
#include "storage/applicationdata.h"
#include "toolkit/function.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/valuemodel.h"

#include <memory>
#include <string>
#include <vector>

namespace Norvak::Training {

class AppManagerImp;
class UserManager;

// The users of the installation: the list that always ends with the "New User"
// entry, the selected entry, and the commands that create, add and delete
// users. Every selection switches the open user.
class AppManager {
public:
    using Users = std::vector<ApplicationDataStruct>;
    // (name, data folder)
    using UserCommand = SwToolkit::IFunction2<void, const std::string&, const std::string&>;
    // (data folder)
    using DeleteCommand = SwToolkit::IFunction1<void, const std::string&>;

    // The stored folder text of the "New User" entry; it stands for no folder.
    static constexpr const char* NEW_USER_FOLDER = "New User\\";
    // True for the folder name of the "New User" entry: no user may take it.
    static bool isReservedName(const std::string& name);

    // Works on the application data and user manager singletons and the
    // data folder of ApplicationPath.
    AppManager();
    // Works on the given record, user manager (may be null) and data folder
    // (ending with '/'); all must outlive the manager.
    AppManager(ApplicationData& data, UserManager* userManager, const std::string& dataFolder);
    ~AppManager();
    AppManager(const AppManager&) = delete;
    AppManager& operator=(const AppManager&) = delete;

    ModelToolkit::ISelectionModel* getUserSelection();
    ModelToolkit::IValueModel<int>* getCurrentUser();
    ModelToolkit::IValueModel<Users>* getUsers();
    UserCommand* getCreateUser();
    // The second argument is not used: the folder was made by the restore.
    UserCommand* getAddUser();
    DeleteCommand* getDeleteUser();
    int getCurrentUserId() const;
    // True when a user of exactly this name is listed.
    bool hasUser(const std::string& name);
    // Why the last create command could not store its user (an errno
    // value); 0 when it stored it or refused the name.
    int lastCreateError() const;

private:
    std::unique_ptr<AppManagerImp> m_pimpl;
};

} // namespace Norvak::Training
