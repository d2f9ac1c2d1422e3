#pragma once
// Widget tests on real users: an application manager, its record and a user
// manager of their own on a temporary data folder, and the popup messages
// recorded instead of shown.
#include "common/tempfolder.h"
#include "fakepresenter.h"
#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/presentationmanager.h"
#include "managers/usermanager/usermanager.h"
#include "storage/applicationdata.h"
#include "toolkit/singleton.h"
#include "uitestapp.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Test {

class UserFolderTest : public UiTest {
protected:
    void SetUp() override {
        root = makeTestFolder();
        std::filesystem::create_directories(root / "data");
        Storage::ApplicationPath::set((root / "data").string());
        dataFolder = Storage::ApplicationPath::get();
        Training::ApplicationData::setDataFolder(dataFolder);
        userManager = std::make_unique<Training::UserManager>();
        data = std::make_unique<Training::ApplicationData>();
        users = std::make_unique<Training::AppManager>(*data, userManager.get(), dataFolder);
        mainView()->set(Training::PresentationManager::Splash);
    }

    void TearDown() override {
        // The caller destroys its widgets first.
        users.reset();
        data.reset();
        userManager.reset();
        Training::ApplicationData::setDataFolder("");
        Storage::ApplicationPath::set("");
        std::filesystem::remove_all(root);
        mainView()->set(Training::PresentationManager::Training);
    }

    static ModelToolkit::IValueModel<Training::PresentationManager::MainVStat>* mainView() {
        return SwToolkit::TSingleton<Training::PresentationManager>::instance()->getMainView();
    }

    void create(const std::string& name) { (*users->getCreateUser())(name, dataFolder); }

    // The users' names, without the "New User" entry.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        const auto list = users->getUsers()->get();
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            out.push_back(list[i].nameText());
        return out;
    }

    std::filesystem::path root;
    std::string dataFolder;
    std::unique_ptr<Training::UserManager> userManager;
    std::unique_ptr<Training::ApplicationData> data;
    std::unique_ptr<Training::AppManager> users;
    FakePresenter popups;
};

} // namespace Norvak::Test
