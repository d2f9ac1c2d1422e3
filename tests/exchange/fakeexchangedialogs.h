#pragma once
#include "exchange/exchangedialogs.h"
#include "managers/popupmessagemanager.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Norvak::Test {

// The person at the screen as the data exchange asks them: every question is
// noted and answered as the test set it.
class FakeExchangeDialogs final : public Training::IExchangeDialogs {
public:
    std::string askExportFile(const std::string& proposedName, bool zipped) override {
        asked.push_back("export " + proposedName + (zipped ? " zipped" : ""));
        return exportAnswer;
    }
    std::string askImportFile() override {
        asked.push_back("import");
        return importAnswer;
    }
    std::string askBackupFile(const std::string& proposedName) override {
        asked.push_back("backup " + proposedName);
        return backupAnswer;
    }
    std::string askRestoreFile() override {
        asked.push_back("restore");
        return restoreAnswer;
    }
    bool askYesNo(const std::string& text) override {
        asked.push_back("yes/no " + text);
        return yes;
    }
    // Waits for the worker as the modal dialog does; cancels once the job
    // has come as far as cancelAt.
    void showProgress(const std::string& title, Training::ExchangeProgress& progress,
                      const std::function<void()>& start) override {
        asked.push_back("progress " + title);
        if (cancelAt <= 0)
            progress.cancel();
        start();
        while (!progress.finished()) {
            if (progress.fraction() >= cancelAt)
                progress.cancel();
            fractions.push_back(progress.fraction());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string exportAnswer;
    std::string importAnswer;
    std::string backupAnswer;
    std::string restoreAnswer;
    bool yes = false;
    double cancelAt = 2; // never
    std::vector<std::string> asked;
    std::vector<double> fractions;
};

// Notes every message instead of showing it.
class MessageRecorder final : public Training::IPopupPresenter {
public:
    void present(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

} // namespace Norvak::Test
