#pragma once
#include "exchange/exchangedialogs.h"

#include <QString>

namespace Norvak::Platform {

// The data exchange's questions as the person at the screen sees them:
// non-native file dialogs, a Yes/No box without caption and a modal progress
// dialog with Cancel that looks at the job 20 times a second, each over the
// window that asked (the managers do not know it) and modal.
class QtExchangeDialogs final : public Training::IExchangeDialogs {
public:
    // dataFolder: where exports start when none was remembered (or it is
    // gone); settingsFile: the program's INI file that remembers it.
    QtExchangeDialogs(QString dataFolder, QString settingsFile);

    std::string askExportFile(const std::string& proposedName, bool zipped) override;
    std::string askImportFile() override;
    std::string askBackupFile(const std::string& proposedName) override;
    std::string askRestoreFile() override;
    bool askYesNo(const std::string& text) override;
    void showProgress(const std::string& title, Training::ExchangeProgress& progress,
                      const std::function<void()>& start) override;

    // The folder an export dialog opens in.
    QString exportFolder() const;

    static constexpr int PROGRESS_INTERVAL_MS = 50;

private:
    QString m_dataFolder;
    QString m_settingsFile;
};

// Gives the data-file and backup managers dialogs that live until exit.
void installExchangeDialogs(const QString& dataFolder);

} // namespace Norvak::Platform
