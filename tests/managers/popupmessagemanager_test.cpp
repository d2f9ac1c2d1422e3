#include "managers/popupmessagemanager.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using Norvak::SwToolkit::TSingleton;
using Norvak::Training::IPopupPresenter;
using Norvak::Training::PopupMessageManager;

namespace {

// A modal box stand-in: notes when each box opens and closes, and whether a
// second one ever opened while another was still up.
class RecordingPresenter : public IPopupPresenter {
public:
    void present(const std::string& text) override {
        ++m_open;
        maxOpen = std::max(maxOpen, m_open);
        events.push_back("open " + text);
        events.push_back("close " + text);
        --m_open;
    }

    std::vector<std::string> events;
    int maxOpen = 0;

private:
    int m_open = 0;
};

PopupMessageManager& popup() {
    return *TSingleton<PopupMessageManager>::instance();
}

TEST(PopupMessageManager, TwoMessagesShowTwoBoxesOneAfterTheOther) {
    RecordingPresenter presenter;
    popup().setPresenter(&presenter);
    EXPECT_EQ(popup().showMessage("User cannot be removed."), 0);
    EXPECT_EQ(popup().showMessage(""), 0); // an empty text shows an empty box
    popup().setPresenter(nullptr);
    EXPECT_EQ(presenter.events,
              (std::vector<std::string>{"open User cannot be removed.", "close User cannot be removed.",
                                        "open ", "close "}));
    EXPECT_EQ(presenter.maxOpen, 1);
}

TEST(PopupMessageManager, IsOneManagerForTheWholeProgram) {
    EXPECT_EQ(TSingleton<PopupMessageManager>::instance(), TSingleton<PopupMessageManager>::instance());
    RecordingPresenter presenter;
    popup().setPresenter(&presenter);
    EXPECT_EQ(TSingleton<PopupMessageManager>::instance()->presenter(), &presenter);
    popup().setPresenter(nullptr);
    EXPECT_EQ(popup().presenter(), nullptr);
}

TEST(PopupMessageManager, WithoutAPresenterTheTextGoesToTheErrorLog) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zolt-popup-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Norvak::ErrorLog::setFolder(dir.string());

    popup().setPresenter(nullptr);
    EXPECT_EQ(popup().showMessage("Import failed"), 0);

    std::ifstream in(Norvak::ErrorLog::path());
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_NE(content.str().find("Import failed"), std::string::npos) << content.str();

    Norvak::ErrorLog::setFolder(dir.string()); // closes the log
    fs::remove_all(dir);
}

} // namespace
