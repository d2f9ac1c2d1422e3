#pragma once
#include <memory>
#include <string>

namespace Norvak::Training {

class AppManager;
class IActionSwitch;
class IExchangeDialogs;
class PopupMessageManager;
class UserManager;
class BackupManagerImp;

// Saves the current user's folder as one zip archive and restores such an
// archive as a new user. Reach it through TSingleton<BackupManager>.
class BackupManager {
public:
    // Works on the user, application and popup message singletons and the
    // data folder of ApplicationPath.
    BackupManager();
    // Works on these; all must outlive the manager. dataFolder ends with '/'.
    BackupManager(UserManager& users, AppManager& apps, PopupMessageManager& messages,
                  std::string dataFolder);
    ~BackupManager();
    BackupManager(const BackupManager&) = delete;
    BackupManager& operator=(const BackupManager&) = delete;

    // Not owned; null asks nobody (every dialog counts as cancelled).
    void setDialogs(IExchangeDialogs* dialogs);

    // Keep the action (not owned) and enable it; the user interface calls
    // backup() or importBackup() when it is triggered. Null lets go of it.
    void setBackupAction(IActionSwitch* action);
    void setImportBackupAction(IActionSwitch* action);

    // Asks where to save the current user's backup and writes it.
    void backup();
    // Asks for a backup and restores it as a new user.
    void importBackup();

    // The same without the file dialogs. True when the archive was written,
    // or when a user was registered.
    bool writeBackup(const std::string& archive);
    bool restore(const std::string& archive);

private:
    std::unique_ptr<BackupManagerImp> m_pimpl;
};

} // namespace Norvak::Training
