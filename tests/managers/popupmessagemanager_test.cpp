/*
 * Checks where PopupMessageManager sends a text: to its presenter if one is set, else to the error
 * log. tellUser is checked on top of it, with a manager handed in, with the program's single one,
 * and with none left. The single instance is shared by the tests of a process, so a test that sets
 * a local presenter on it puts nullptr back before that presenter is destroyed.
 */
#include "common/tempfolder.h"
#include "managers/popupmessagemanager.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"

#include <cstdio>
#include <cstdlib>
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
using Norvak::Training::tellUser;

namespace {

// A modal box stand-in: notes when each box opens and closes, and whether a
// second one ever opened while another was still up.
class RecordingPresenter : public IPopupPresenter {
public:
    // Opens and closes within one call, as a modal box would, so each text leaves two neighbouring
    // events. m_open reaches 2 only if present is entered again before the decrement.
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
    // The process id keeps runs that go on at the same time out of each other's folder.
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

TEST(TellUser, GoesThroughTheManagerGivenElseThroughTheProgramsOwn) {
    Norvak::Test::TempFolder folder;
    RecordingPresenter programs;
    RecordingPresenter owns;
    // A second manager beside the single instance, so the two presenters show which manager
    // tellUser used.
    PopupMessageManager given;
    given.setPresenter(&owns);
    popup().setPresenter(&programs);
    tellUser("The file was not written.");
    tellUser("The mail was not handed over.", &given);
    popup().setPresenter(nullptr);
    EXPECT_EQ(programs.events, (std::vector<std::string>{"open The file was not written.",
                                                         "close The file was not written."}));
    EXPECT_EQ(owns.events, (std::vector<std::string>{"open The mail was not handed over.",
                                                     "close The mail was not handed over."}));
    // Both texts found a presenter, so nothing may be logged as well.
    EXPECT_EQ(folder.errorLog(), "");
}

// Runs in a fresh child process, where the program's manager is gone for good,
// as it is once the program has shut it down. Exits 0 when the error log holds
// the text under a VERIFY line that names this caller; else prints the log.
void tellWithTheManagerGone() {
    std::string log;
    int line = 0;
    {
        Norvak::Test::TempFolder folder;
        TSingleton<PopupMessageManager>::exitCleanup();
        // The expected number is that of the next line, so the tellUser call has to stay directly
        // below this one.
        line = __LINE__ + 1;
        tellUser("The log could not be stored.");
        // Copied out inside the block, because folder ends with it.
        log = folder.errorLog();
    }
    const std::string verify = std::string("VERIFY(messages != nullptr) failed: file: ") + __FILE__ +
                               ", line: " + std::to_string(line) + "\n";
    // The text is searched for from this match onwards, so one logged before the VERIFY line does
    // not count.
    const std::size_t at = log.find(verify);
    const bool kept =
        at != std::string::npos && log.find("The log could not be stored.\n", at) != std::string::npos;
    if (!kept)
        std::fprintf(stderr, "%s", log.c_str());
    // _Exit leaves at once, without running static destructors or atexit handlers after the
    // manager is already gone.
    std::_Exit(kept ? 0 : 1);
}

TEST(TellUser, WithoutAManagerTheTextReachesTheErrorLogUnderAVerifyLineNamingTheCaller) {
    // In this style the child starts the test program anew, so the cleanup in it does not touch
    // this process's manager.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern asks for an empty stderr, where the child prints the log if its check fails.
    EXPECT_EXIT(tellWithTheManagerGone(), ::testing::ExitedWithCode(0), "^$");
}

} // namespace
