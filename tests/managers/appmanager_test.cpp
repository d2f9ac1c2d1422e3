/*
 * Tests how AppManager keeps the users list, the current user and the user folders in step. The
 * fixture builds a real folder tree and a real UserManager, and a Recorder notes the events of
 * each switch with the folder open at that moment. A test calls start(), works the manager through
 * create, add, removeCurrent or the selection, then compares the list in memory, the list read
 * back from disk, the events and the folders. ErrorLog, ApplicationPath and ApplicationData hold
 * program-wide folders, which SetUp points into the test folder and TearDown clears.
 */
#include "common/tempfolder.h"
#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/userevents.h"
#include "managers/userfolder.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "storage/applicationdata.h"
#include "storage/userdata.h"
#include "toolkit/errorlog.h"
#include "toolkit/valueevent.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::TValueEvent;
using SwToolkit::TValueEventObserverProxy;
using Test::readFile;

using Entry = std::tuple<int, std::string, std::string>;
using Entries = std::vector<Entry>;

Entries entriesOf(const std::vector<ApplicationDataStruct>& users) {
    Entries out;
    for (const auto& u : users)
        out.emplace_back(u.id, u.nameText(), u.folderText());
    return out;
}

ApplicationDataStruct entry(int id, const std::string& name, const std::string& folder) {
    ApplicationDataStruct u;
    u.id = id;
    u.setName(name);
    u.setFolder(folder);
    return u;
}

// The events of a user switch, in the order they arrive, each with the folder
// the user manager has open at that moment (relative to the data folder).
struct Recorder {
    // The proxies are declared after data and events, so they are built last and destroyed first:
    // an event that arrives finds the fields its callback writes to.
    Recorder(UserManager& users, std::string dataFolder)
        : userManager(users), data(std::move(dataFolder)), closeProxy(this, &Recorder::onClose),
          showProxy(this, &Recorder::onShow), changeProxy(this, &Recorder::onChange),
          createProxy(this, &Recorder::onCreate) {}

    // Cuts the data folder off the front, so that an open user reads as "Ann/" whatever the test
    // folder is called. A folder elsewhere stays whole and so shows up in the comparison.
    std::string openFolder() const {
        if (!userManager.isUserOpen())
            return "none";
        std::string folder = userManager.getUserFolder();
        return folder.starts_with(data) ? folder.substr(data.size()) : folder;
    }
    void onClose(const TValueEvent<CloseAllData>&) { events.push_back("close @" + openFolder()); }
    void onShow(const TValueEvent<ShowNewUser>&) { events.push_back("show new user"); }
    void onChange(const TValueEvent<ChangeUser>& e) {
        events.push_back("change " + e.value.name + " @" + openFolder());
    }
    void onCreate(const TValueEvent<CreateNewUser>& e) {
        events.push_back("create " + e.value.name + (e.value.basePath == data ? " in data" : " elsewhere"));
    }

    UserManager& userManager;
    std::string data;
    std::vector<std::string> events;
    TValueEventObserverProxy<Recorder, TValueEvent<CloseAllData>> closeProxy;
    TValueEventObserverProxy<Recorder, TValueEvent<ShowNewUser>> showProxy;
    TValueEventObserverProxy<Recorder, TValueEvent<ChangeUser>> changeProxy;
    TValueEventObserverProxy<Recorder, TValueEvent<CreateNewUser>> createProxy;
};

// root holds three folders: data for the users, log for the error log, and outside as the place no
// operation may touch. userManager and recorder exist from SetUp on; data and manager are null
// until start(), so the helpers that go through manager need it called first.
class AppManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = Norvak::Test::makeTestFolder();
        fs::create_directories(root / "data");
        fs::create_directories(root / "log");
        fs::create_directories(root / "outside");
        dataFolder = (root / "data").string() + "/";
        ErrorLog::setFolder((root / "log").string());
        Storage::ApplicationPath::set((root / "data").string());
        ApplicationData::setDataFolder(dataFolder);
        userManager = std::make_unique<UserManager>();
        recorder = std::make_unique<Recorder>(*userManager, dataFolder);
    }

    // Takes down in the reverse order of use: the manager was given the record and the user
    // manager, and the recorder refers to the user manager, so both go before what they use. The
    // program-wide folders are cleared before the tree is removed, so that the next test starts
    // without them.
    void TearDown() override {
        manager.reset();
        data.reset();
        recorder.reset();
        userManager.reset();
        ApplicationData::setDataFolder("");
        Storage::ApplicationPath::set("");
        ErrorLog::setFolder("");
        fs::remove_all(root);
    }

    // Writes a users list and current user as an earlier run left them.
    void seed(const std::vector<ApplicationDataStruct>& users, int current) {
        ApplicationData stored;
        stored.allUsers()->set(users);
        stored.currentUser()->set(current);
        ASSERT_TRUE(stored.save());
    }

    // Stands for a program start: a new record reads the stored file, and the manager is built on
    // it. Assigning data destroys the previous record, so a test that starts again resets the
    // manager first. userManager may be null here, and one test relies on that.
    AppManager& start() {
        data = std::make_unique<ApplicationData>();
        manager = std::make_unique<AppManager>(*data, userManager.get(), Storage::ApplicationPath::get());
        return *manager;
    }

    void create(const std::string& name) { (*manager->getCreateUser())(name, dataFolder); }
    void add(const std::string& name) { (*manager->getAddUser())(name, dataFolder); }
    void removeCurrent() { (*manager->getDeleteUser())(dataFolder); }

    Entries users() { return entriesOf(manager->getUsers()->get()); }

    // The file as a fresh record reads it.
    std::pair<Entries, int> stored() {
        ApplicationData fresh;
        return {entriesOf(fresh.allUsers()->get()), fresh.currentUser()->get()};
    }

    std::vector<std::string> choices() {
        std::vector<std::string> out;
        auto* selection = manager->getUserSelection();
        for (int i = 0; i < selection->count(); ++i) {
            char text[64];
            selection->getText(i, text, sizeof text);
            out.push_back(text);
        }
        return out;
    }

    std::string openUserName() {
        auto* name = userManager->getUserName();
        if (!name)
            return "none";
        char text[64];
        name->getText(text, sizeof text);
        return text;
    }

    std::string errorLog() { return readFile(root / "log" / ErrorLog::FILE_NAME); }

    // Hands over the events so far and leaves the list empty, so each check sees only what came
    // since the last one. It needs the recorder, so it is not for use after recorder.reset().
    std::vector<std::string> takeEvents() { return std::exchange(recorder->events, {}); }

    fs::path root;
    std::string dataFolder;
    std::unique_ptr<UserManager> userManager;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<ApplicationData> data;
    std::unique_ptr<AppManager> manager;
};

const std::string NU = "New User";
const std::string NU_FOLDER = "New User\\";

// The delimiter is added once and not doubled. An empty path stays empty, since a lone "/" would
// name the root of the file system; this last call also leaves the program-wide path clear for the
// tests that follow.
TEST(ApplicationPathTest, KeepsTheFolderWithItsDelimiter) {
    Storage::ApplicationPath::set("/srv/zolt");
    EXPECT_EQ(Storage::ApplicationPath::get(), "/srv/zolt/");
    Storage::ApplicationPath::set("/srv/zolt/");
    EXPECT_EQ(Storage::ApplicationPath::get(), "/srv/zolt/");
    Storage::ApplicationPath::set("");
    EXPECT_EQ(Storage::ApplicationPath::get(), "");
}

// Creation registers Ann and appends the "New User" entry behind her, so the list has two entries
// after one call. Five events arrive, because the switch runs twice: the first closes with nobody
// open, the second with Ann already open.
TEST_F(AppManagerTest, FirstRunCreatesTheUserAndSwitchesToItTwice) {
    start();
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_FALSE(userManager->isUserOpen());

    create("Ann");

    EXPECT_EQ(users(), (Entries{{0, "Ann", "Ann\\"}, {1, NU, NU_FOLDER}}));
    EXPECT_EQ(manager->getCurrentUser()->get(), 0);
    EXPECT_EQ(manager->getCurrentUserId(), 0);
    // The folder is made before the first switch; each switch closes the
    // details windows while the old user is still open.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"create Ann in data", "close @none", "change Ann @Ann/",
                                                      "close @Ann/", "change Ann @Ann/"}));
    EXPECT_TRUE(fs::is_regular_file(root / "data" / "Ann" / UserData::FILE_NAME));
    EXPECT_EQ(openUserName(), "Ann");
    EXPECT_EQ(choices(), (std::vector<std::string>{"Ann", NU}));
    EXPECT_EQ(manager->getUserSelection()->selected(), 0);
    EXPECT_EQ(stored(), std::make_pair(Entries{{0, "Ann", "Ann\\"}, {1, NU, NU_FOLDER}}, 0));
}

TEST_F(AppManagerTest, TheWelcomeViewsFirstUserAndTheTypedOne) {
    start();
    create("Norvak");
    create("Ann");
    // A later user goes in before the "New User" entry, which stays last and moves from id 1 to 2;
    // ids are the positions in the list.
    EXPECT_EQ(users(), (Entries{{0, "Norvak", "Norvak\\"}, {1, "Ann", "Ann\\"}, {2, NU, NU_FOLDER}}));
    EXPECT_EQ(manager->getCurrentUserId(), 1);
    EXPECT_EQ(openUserName(), "Ann");
    EXPECT_EQ(stored().second, 1);
}

// The main window hands its views the data folder as the start found it,
// without the closing '/': the same folder, which the log does not call
// ignored. Another folder is noted once, and the user is made in the data
// folder all the same.
TEST_F(AppManagerTest, TheDataFolderWithOrWithoutItsDelimiterIsTheSameFolder) {
    start();
    const std::string other = (root / "outside").string() + "/";
    const struct {
        std::string name;
        std::string folder;
        bool noted;
    } cases[] = {
        {"Ann", dataFolder, false},
        {"Bob", (root / "data").string(), false},
        {"Cid", (root / "data").string() + "//", false},
        {"Dan", other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Only the text behind this mark belongs to the case, since the log keeps the lines of the
        // cases before it.
        const std::size_t before = errorLog().size();
        (*manager->getCreateUser())(c.name, c.folder);
        EXPECT_TRUE(fs::is_regular_file(root / "data" / c.name / UserData::FILE_NAME));
        const std::string written = errorLog().substr(before);
        if (c.noted) {
            EXPECT_NE(written.find("Create user: folder " + other + " ignored, using " + dataFolder + "\n"),
                      std::string::npos)
                << written;
        } else {
            EXPECT_EQ(written.find("ignored"), std::string::npos) << written;
        }
    }
    EXPECT_TRUE(fs::is_empty(root / "outside"));
}

TEST_F(AppManagerTest, CreateRenameSwitchAndRemove) {
    start();
    create("Ann");
    create("Bob");
    create("Cid");
    EXPECT_EQ(users(),
              (Entries{{0, "Ann", "Ann\\"}, {1, "Bob", "Bob\\"}, {2, "Cid", "Cid\\"}, {3, NU, NU_FOLDER}}));
    EXPECT_EQ(manager->getCurrentUserId(), 2);
    takeEvents();

    // Switching through the selection opens the user and stores the choice.
    manager->getUserSelection()->select(1);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"close @Cid/", "change Bob @Bob/"}));
    EXPECT_EQ(stored().second, 1);
    EXPECT_EQ(manager->getCurrentUserId(), 1);

    // The user manager stores the new name and announces it; the folder stays.
    userManager->renameUser("Robert");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"close @Bob/", "change Robert @Bob/"}));
    ASSERT_EQ(users().size(), 4u);
    EXPECT_EQ(users()[1], (Entry{1, "Robert", "Bob\\"}));
    EXPECT_EQ(choices(), (std::vector<std::string>{"Ann", "Robert", "Cid", NU}));
    EXPECT_EQ(stored().first, users());
    EXPECT_TRUE(fs::is_directory(root / "data" / "Bob"));
    EXPECT_FALSE(fs::exists(root / "data" / "Robert"));

    // Removing the current user takes its folder with everything in it and
    // renumbers the rest.
    std::ofstream(root / "data" / "Bob" / "1.dat") << "log";
    fs::create_directories(root / "data" / "Bob" / "sub");
    std::ofstream(root / "data" / "Bob" / "sub" / "x") << "x";
    removeCurrent();
    // Cid moves from id 2 to 1 and the "New User" entry from 3 to 2, since ids follow positions.
    // The first user left, Ann, becomes current.
    EXPECT_EQ(users(), (Entries{{0, "Ann", "Ann\\"}, {1, "Cid", "Cid\\"}, {2, NU, NU_FOLDER}}));
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"close @Bob/", "change Ann @Ann/"}));
    EXPECT_EQ(manager->getCurrentUserId(), 0);
    EXPECT_FALSE(fs::exists(root / "data" / "Bob"));
    EXPECT_TRUE(fs::is_regular_file(root / "data" / "Ann" / UserData::FILE_NAME));
    EXPECT_TRUE(fs::is_regular_file(root / "data" / "Cid" / UserData::FILE_NAME));
    EXPECT_EQ(stored(),
              std::make_pair(Entries{{0, "Ann", "Ann\\"}, {1, "Cid", "Cid\\"}, {2, NU, NU_FOLDER}}, 0));
}

// Each refused name must leave no trace: no list entry, no event, no byte changed in the stored
// file and no folder. Carl's folder stands for a user's data that the list does not know, which a
// creation would otherwise write into.
TEST_F(AppManagerTest, NamesThatCannotBeFoldersOrClashAreRefused) {
    start();
    create("Ann");
    fs::create_directories(root / "data" / "Carl");
    std::ofstream(root / "data" / "Carl" / UserData::FILE_NAME) << "someone's settings";
    takeEvents();
    const std::string fileBefore = readFile(dataFolder + ApplicationData::FILE_NAME);

    const std::string refused[] = {
        "../x",
        "",
        "a/b",
        "Ann",                // registered already
        std::string(40, 'x'), // would be cut to a folder the user manager does not make
        std::string(31, 'x'),
        NU,     // the folder of the "New User" entry
        "Carl", // a folder that exists but is no user of the list
        " Ann",
        "..",
    };
    for (const std::string& name : refused) {
        create(name);
        EXPECT_EQ(users(), (Entries{{0, "Ann", "Ann\\"}, {1, NU, NU_FOLDER}})) << name;
        EXPECT_TRUE(takeEvents().empty()) << name;
    }
    EXPECT_EQ(readFile(dataFolder + ApplicationData::FILE_NAME), fileBefore);
    EXPECT_EQ(readFile(root / "data" / "Carl" / UserData::FILE_NAME), "someone's settings");
    // "../x" joined to the data folder would end up in root/x, and "a/b" would first make data/a.
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_FALSE(fs::exists(root / "data" / "a"));
    EXPECT_NE(errorLog().find("User refused"), std::string::npos);

    // The longest name that is accepted keeps its backslash in the folder text.
    const std::string longest(30, 'y');
    // Thirty letters and the backslash make 31 characters of folder text; a name of 31 letters,
    // which would make 32, is refused above.
    create(longest);
    ASSERT_EQ(users().size(), 3u);
    EXPECT_EQ(users()[1], (Entry{1, longest, longest + "\\"}));
    EXPECT_TRUE(fs::is_regular_file(root / "data" / longest / UserData::FILE_NAME));
    EXPECT_EQ(openUserName(), longest);
}

TEST_F(AppManagerTest, AddingTakesOnlyAnUnregisteredFolderThatExists) {
    start();
    create("Ann");
    // What a restore leaves: the folder and its data file.
    fs::create_directories(root / "data" / "Dora");
    {
        // The block ends the life of this record before the manager opens the same file.
        UserData restored((root / "data" / "Dora").string() + "/" + UserData::FILE_NAME);
        restored.userName()->setText("Dora");
        ASSERT_TRUE(restored.save());
    }
    fs::create_directory_symlink(root / "outside", root / "data" / "Link");
    takeEvents();

    // One reason each: Eve has no folder, Ann is registered, Link is a symbolic link, the empty
    // name would be the data folder itself, and "../outside" exists but lies outside the data
    // folder.
    for (const std::string name : {"Eve", "Ann", "Link", "", "../outside"}) {
        add(name);
        EXPECT_EQ(users(), (Entries{{0, "Ann", "Ann\\"}, {1, NU, NU_FOLDER}})) << name;
        EXPECT_TRUE(takeEvents().empty()) << name;
    }
    EXPECT_FALSE(fs::exists(root / "data" / "Eve"));

    add("Dora");
    EXPECT_EQ(users(), (Entries{{0, "Ann", "Ann\\"}, {1, "Dora", "Dora\\"}, {2, NU, NU_FOLDER}}));
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"close @Ann/", "change Dora @Dora/"}));
    EXPECT_EQ(openUserName(), "Dora");
    EXPECT_EQ(stored().second, 1);
}

TEST_F(AppManagerTest, RemovalNeverReachesOutsideTheUsersFolder) {
    start();
    create("Ann");
    create("Bob");
    std::ofstream(root / "outside" / "keep.txt") << "keep";

    // A link inside a user's folder goes with the folder; its target stays.
    fs::create_directory_symlink(root / "outside", root / "data" / "Bob" / "link");
    removeCurrent();
    EXPECT_FALSE(fs::exists(root / "data" / "Bob"));
    EXPECT_EQ(readFile(root / "outside" / "keep.txt"), "keep");
    EXPECT_EQ(users(), (Entries{{0, "Ann", "Ann\\"}, {1, NU, NU_FOLDER}}));

    // A user's folder that is itself a link, outside or to another user: refused.
    const std::pair<std::string, fs::path> planted[] = {{"Out", root / "outside"},
                                                        {"Twin", root / "data" / "Ann"}};
    // Out points away from the data folder. Twin points to a folder inside it, so a check that
    // only asks whether the target lies in the data folder would let Ann's files be deleted.
    for (const auto& [name, target] : planted) {
        create(name);
        ASSERT_EQ(manager->getCurrentUserId(), 1) << name;
        // The user is created properly first, so that the list entry and the open user are
        // genuine; only then is the folder swapped for a link.
        fs::remove_all(root / "data" / name);
        fs::create_directory_symlink(target, root / "data" / name);
        takeEvents();
        const Entries before = users();
        removeCurrent();
        EXPECT_EQ(users(), before) << name;
        EXPECT_TRUE(takeEvents().empty()) << name;
        EXPECT_TRUE(fs::is_symlink(root / "data" / name)) << name;
        // fs::remove takes the link itself and leaves its target alone.
        fs::remove(root / "data" / name);
        // Leave Ann current again for the next round.
        std::vector<ApplicationDataStruct> list = manager->getUsers()->get();
        // Drops the planted user by hand, because its removal was refused. The "New User" entry
        // moves up to position 1 and needs the matching id. Without the drop the next name would
        // get id 2 and fail the check at the top of the round.
        list.erase(list.begin() + 1);
        list[1].id = 1;
        manager->getUsers()->set(list);
        manager->getUserSelection()->select(0);
    }
    EXPECT_EQ(readFile(root / "outside" / "keep.txt"), "keep");
    EXPECT_TRUE(fs::is_regular_file(root / "data" / "Ann" / UserData::FILE_NAME));
    EXPECT_NE(errorLog().find("Delete user refused"), std::string::npos);
}

// With an empty folder text the user's folder works out as the data folder itself, so a removal
// that went by the list alone would delete every user and the list file.
TEST_F(AppManagerTest, AStoredEmptyFolderNeverDeletesTheDataFolder) {
    std::ofstream(root / "data" / "other.txt") << "stay";
    // What an old list with an empty name holds: the folder text "\".
    seed({entry(0, "", "\\"), entry(1, NU, NU_FOLDER)}, 0);
    start();
    EXPECT_FALSE(userManager->isUserOpen());
    removeCurrent();
    EXPECT_EQ(users(), (Entries{{0, "", "\\"}, {1, NU, NU_FOLDER}}));
    EXPECT_EQ(readFile(root / "data" / "other.txt"), "stay");
    EXPECT_TRUE(fs::exists(dataFolder + ApplicationData::FILE_NAME));
}

TEST_F(AppManagerTest, ACreationThatMakesNoFolderRegistersNobody) {
    // Without a user manager nobody answers CreateNewUser, so no folder appears.
    recorder.reset();
    // The recorder holds a reference to the user manager, so it goes first. start() then passes a
    // null pointer for the user manager.
    userManager.reset();
    start();
    create("Ann");
    // The list stays wholly empty: even the "New User" entry comes only with a user that was
    // really made.
    EXPECT_TRUE(users().empty());
    EXPECT_TRUE(stored().first.empty());
    EXPECT_FALSE(fs::exists(root / "data" / "Ann"));
    EXPECT_EQ(manager->getUserSelection()->count(), 0);
    EXPECT_NE(errorLog().find("User not created"), std::string::npos);
}

TEST_F(AppManagerTest, RemovingTheOnlyUserAsksForANewOne) {
    start();
    create("Ann");
    takeEvents();
    removeCurrent();
    // The "New User" entry is all that is left and takes id 0; the stored current user 0 now means
    // this entry, that is nobody.
    EXPECT_EQ(users(), (Entries{{0, NU, NU_FOLDER}}));
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"close @Ann/", "show new user"}));
    EXPECT_FALSE(fs::exists(root / "data" / "Ann"));
    EXPECT_EQ(stored(), std::make_pair(Entries{{0, NU, NU_FOLDER}}, 0));

    // The "New User" entry is no user: removing it is refused.
    removeCurrent();
    EXPECT_EQ(users(), (Entries{{0, NU, NU_FOLDER}}));
    EXPECT_TRUE(takeEvents().empty());

    // A new start with only that entry opens nobody.
    manager.reset();
    // The old manager was given a raw pointer to the user manager replaced here, so it had to go
    // first. The recorder is built anew because it refers to that same object.
    userManager = std::make_unique<UserManager>();
    recorder = std::make_unique<Recorder>(*userManager, dataFolder);
    start();
    EXPECT_FALSE(userManager->isUserOpen());
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(choices(), (std::vector<std::string>{NU}));

    // The next user takes the place of the entry.
    create("Bea");
    EXPECT_EQ(users(), (Entries{{0, "Bea", "Bea\\"}, {1, NU, NU_FOLDER}}));
    EXPECT_EQ(openUserName(), "Bea");
}

TEST_F(AppManagerTest, ChoosingNewUserKeepsTheCurrentUser) {
    start();
    create("Ann");
    create("Bob");
    takeEvents();
    const std::string fileBefore = readFile(dataFolder + ApplicationData::FILE_NAME);

    // Position 2 is the "New User" entry. Choosing it only asks for the new-user view: the stored
    // choice, getCurrentUserId and the open user stay with Bob until a user is really made.
    manager->getUserSelection()->select(2);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"close @Bob/", "show new user"}));
    EXPECT_EQ(stored().second, 1);
    EXPECT_EQ(readFile(dataFolder + ApplicationData::FILE_NAME), fileBefore);
    EXPECT_EQ(manager->getCurrentUserId(), 1);
    EXPECT_EQ(openUserName(), "Bob");

    // Removing now would hit the "New User" entry: refused.
    removeCurrent();
    EXPECT_EQ(users().size(), 3u);
    EXPECT_TRUE(fs::is_directory(root / "data" / "Bob"));

    // A rename from the settings still reaches the open user's entry.
    userManager->renameUser("Bobby");
    ASSERT_EQ(users().size(), 3u);
    // The name went to the entry of the open user, not to the selected one; going by the selection
    // would have renamed the "New User" entry.
    EXPECT_EQ(users()[1], (Entry{1, "Bobby", "Bob\\"}));
    EXPECT_EQ(users()[2], (Entry{2, NU, NU_FOLDER}));
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"close @Bob/", "change Bobby @Bob/"}));
}

TEST_F(AppManagerTest, StartUpOpensTheStoredUserWithoutSwitching) {
    fs::create_directories(root / "data" / "Ann");
    fs::create_directories(root / "data" / "Bob");
    const std::vector<ApplicationDataStruct> list = {entry(0, "Ann", "Ann\\"), entry(1, "Bob", "Bob\\"),
                                                     entry(2, NU, NU_FOLDER)};
    const struct {
        int stored;
        std::string opened;
        int selected;
    } cases[] = {
        {1, "Bob/", 1},
        {0, "Ann/", 0},
        {7, "Ann/", 0}, // outside the list: the first user is opened
        {2, "none", 2}, // the "New User" entry stands for nobody
    };
    for (const auto& c : cases) {
        manager.reset();
        data.reset();
        // Each case needs a user manager with nobody open, or the user of the case before would
        // pass for the one this start opened.
        userManager = std::make_unique<UserManager>();
        recorder = std::make_unique<Recorder>(*userManager, dataFolder);
        seed(list, c.stored);
        start();
        EXPECT_EQ(recorder->openFolder(), c.opened) << c.stored;
        EXPECT_EQ(manager->getUserSelection()->selected(), c.selected) << c.stored;
        // The start does not correct the id: with 7 stored, Ann is opened and position 0 is shown,
        // while getCurrentUserId still answers 7.
        EXPECT_EQ(manager->getCurrentUserId(), c.stored);
        EXPECT_TRUE(takeEvents().empty()) << c.stored;
    }
}

// A restore killed before its user was registered left its folder marked: the
// start registers that user and keeps the user chosen before. Marked folders
// that are no restored user's stay as they are.
TEST_F(AppManagerTest, TheStartRegistersTheUserOfARestoreThatWasCutShort) {
    // Makes a folder with a data file, as a restore leaves it; the mark file is what tells the
    // start to look at it.
    const auto makeUser = [this](const std::string& name, bool marked) {
        const fs::path folder = root / "data" / name;
        fs::create_directories(folder);
        UserData user(folder.string() + "/" + UserData::FILE_NAME);
        user.userName()->setText(name.c_str());
        ASSERT_TRUE(user.save());
        if (marked)
            std::ofstream(folder / UserFolder::RESTORE_MARK);
    };
    const struct {
        int stored; // the user chosen before
        std::string opened;
        int current;
    } cases[] = {
        {0, "Ann/", 0}, {1, "none", 2}, // "New User" stays chosen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        manager.reset();
        data.reset();
        fs::remove_all(root / "data");
        fs::create_directories(root / "data");
        userManager = std::make_unique<UserManager>();
        recorder = std::make_unique<Recorder>(*userManager, dataFolder);
        makeUser("Ann", false);
        makeUser("Dora", true);
        // Marked, but no restored user: a folder without its data file, and
        // a link to a user's folder outside.
        fs::create_directories(root / "data" / "Empty");
        std::ofstream(root / "data" / "Empty" / UserFolder::RESTORE_MARK);
        makeUser("Eve", true);
        fs::rename(root / "data" / "Eve", root / "outside" / "Eve");
        fs::create_directory_symlink(root / "outside" / "Eve", root / "data" / "Eve");
        seed({entry(0, "Ann", "Ann\\"), entry(1, NU, NU_FOLDER)}, c.stored);

        start();
        // Dora goes in before the "New User" entry, which moves from id 1 to 2. With 0 stored, Ann
        // stays current; with 1 stored, the current id must follow the entry to 2, or it would now
        // mean Dora.
        const Entries expected{{0, "Ann", "Ann\\"}, {1, "Dora", "Dora\\"}, {2, NU, NU_FOLDER}};
        EXPECT_EQ(users(), expected);
        EXPECT_EQ(stored(), std::make_pair(expected, c.current));
        EXPECT_EQ(recorder->openFolder(), c.opened);
        EXPECT_EQ(manager->getCurrentUserId(), c.current);
        EXPECT_FALSE(fs::exists(root / "data" / "Dora" / UserFolder::RESTORE_MARK));
        EXPECT_TRUE(fs::exists(root / "data" / "Empty" / UserFolder::RESTORE_MARK));
        EXPECT_TRUE(fs::exists(root / "outside" / "Eve" / UserFolder::RESTORE_MARK));
        // Only the data folder is emptied at the top of the loop; a leftover Eve would make the
        // rename of the next case fail, as its target would not be empty.
        fs::remove_all(root / "outside" / "Eve");
    }
}

} // namespace
