#pragma once
#include <memory>
#include <string>

namespace Norvak::Training {

class IActionSwitch;
class IExchangeDialogs;
class PopupMessageManager;
class UserManager;
class NDFFileManagerImp;

// Turns stored logs into text data files and data files into new logs of the
// current user. Reach it through TSingleton<NDFFileManager>.
class NDFFileManager {
public:
    // Works on the user manager and popup message singletons.
    NDFFileManager();
    // Works on these; both must outlive the manager.
    NDFFileManager(UserManager& users, PopupMessageManager& messages);
    ~NDFFileManager();
    NDFFileManager(const NDFFileManager&) = delete;
    NDFFileManager& operator=(const NDFFileManager&) = delete;

    // Not owned; null asks nobody (every dialog counts as cancelled).
    void setDialogs(IExchangeDialogs* dialogs);

    // Writes the log as a data file. With an empty file name one is made from
    // the log's descriptive name, or from its start when it has none. With
    // ask on the Save-As dialog chooses the target (cancel writes nothing);
    // with it off the file goes into `folder` under the name made bare.
    void exportLog(int logId, const std::string& folder, bool ask, const std::string& fileName);

    // Keeps the action (not owned), enables it; the user interface calls
    // importFiles() when it is triggered. Null lets go of it.
    void setImportAction(IActionSwitch* action);
    // Asks for a data file and imports it as a new log of the current user.
    void importFiles();
    // Imports one file without asking for it.
    void importFile(const std::string& path);

private:
    std::unique_ptr<NDFFileManagerImp> m_pimpl;
};

} // namespace Norvak::Training
