/*
 * Drives a BackupManager over user folders in a temporary test folder, packing a user's folder
 * into a zip and turning a zip back into a new user. A fixture builds the managers over one data
 * folder and puts a message recorder and fake dialogs where a person would be. A test sets the
 * answers, calls the manager, and then compares the messages, the user list and the files on disk.
 * Later tests run the same calls under a file size limit, with a kill at successive points, on a
 * small disk, or traced so that the order of writes, syncs and renames can be checked.
 */
#include "common/answeringhttp.h"
#include "common/killpoints.h"
#include "common/smalldisk.h"
#include "common/synctrace.h"
#include "common/tempfolder.h"
#include "exchange/backupmanager.h"
#include "exchange/exchangedialogs.h"
#include "exchange/fakeexchangedialogs.h"
#include "exchange/httpclient.h"
#include "exchange/ndffilemanager.h"
#include "exchange/userarchive.h"
#include "exchange/webvomanager.h"
#include "exchange/webvosettings.h"
#include "exchange/xmlfilemanager.h"
#include "exchange/zipbuilder.h"
#include "managers/actionswitch.h"
#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/exchangeevents.h"
#include "managers/popupmessagemanager.h"
#include "managers/userevents.h"
#include "managers/userfolder.h"
#include "managers/usermanager/usermanager.h"
#include "storage/applicationdata.h"
#include "storage/logmanager.h"
#include "storage/secretprotector.h"
#include "storage/temporaryfile.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/valueevent.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::readFile;
using SwToolkit::StringManager;

// Collects what the command writes to standard output. Error output is caught only where the
// command itself redirects it, and the exit status is dropped, so callers judge by the text alone.
// If the shell cannot be started the result is empty.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // fread gives 0 at the end of the output, which ends the loop. Appending by count keeps
        // zero bytes, so a binary file printed by unzip -p can be compared whole.
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// Writes by length, not as a C string, so zip data with zero bytes arrives entire, and whatever
// the file held before is dropped. The stream closes on return, so a reader that follows finds the
// bytes in the file.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Maps each file name to its bytes, without going into sub-folders. symlink_status looks at the
// link itself, so a link to a regular file is left out. Dot files are included, which is why
// callers erase ".hidden" before comparing with a backup.
std::map<std::string, std::string> filesOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (fs::is_regular_file(e.symlink_status()))
            files[e.path().filename().string()] = readFile(e.path());
    return files;
}

// Unlike filesOf, this takes links, folders and dot files too. Tests use the two together: one for
// the contents, this one to show that nothing else lies beside them.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The umask of a usual desktop session, while it lives.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one in the same call. With 022 a folder asked
    // for as 0777 becomes 0755 and a file asked for as 0666 becomes 0644, the modes the restore
    // test expects.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    // A copy would put the old mask back when it dies, while the first object still counts on its
    // own mask being in force.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

fs::perms modeOf(const fs::path& p) {
    return fs::symlink_status(p).permissions();
}

// Starts disabled, so a true in `enabled` can only have come from a call of setEnabled.
struct Switch final : IActionSwitch {
    void setVisible(bool) override {}
    void setEnabled(bool e) override { enabled = e; }
    bool enabled = false;
};

// Gives each test a root of its own. Archives go to "out", files built on the way to "scratch",
// and log and keys to folders of their own, so "data" holds just what the managers and the test
// put there and its entries can be compared exactly.
class BackupManagerTest : public ::testing::Test {
protected:
    // The static folders are set before any manager is made, so that a constructor that reads or
    // writes files already works inside the test's root.
    void SetUp() override {
        root = Norvak::Test::makeTestFolder();
        for (const char* sub : {"data", "log", "out", "config", "scratch"})
            fs::create_directories(root / sub);
        // The slash at the end is needed because paths are made by plain appending: dataFolder +
        // "Anna(1)/" must name a folder inside it.
        dataFolder = (root / "data").string() + "/";
        ErrorLog::setFolder((root / "log").string());
        Storage::SecretProtector::setKeyFolder((root / "config").string());
        Storage::ApplicationPath::set(dataFolder);
        ApplicationData::setDataFolder(dataFolder);
        messages.setPresenter(&shown);
        // The order follows the constructor arguments: AppManager takes the application data and
        // the user manager, and BackupManager takes the user manager and the AppManager.
        users = std::make_unique<UserManager>();
        appData = std::make_unique<ApplicationData>();
        apps = std::make_unique<AppManager>(*appData, users.get(), dataFolder);
        backups = std::make_unique<BackupManager>(*users, *apps, messages, dataFolder);
        backups->setDialogs(&dialogs);
    }

    // Takes the objects down in the reverse order of their making, as the later ones were handed
    // the earlier ones, and removes the folder last. The static settings outlive the fixture, so
    // they are reset here and do not carry a removed folder into the next test of the process.
    void TearDown() override {
        backups.reset();
        apps.reset();
        appData.reset();
        users.reset();
        ApplicationData::setDataFolder("");
        Storage::ApplicationPath::set("");
        Storage::SecretProtector::setKeyFolder("");
        ErrorLog::setFolder("");
        fs::remove_all(root);
    }

    void create(const std::string& name) { (*apps->getCreateUser())(name, dataFolder); }

    // Keeps the list's own order, on which the tests rely: users stand in the order they were
    // registered and "New User" comes last. The user restored most recently is therefore the last
    // but one, names[size - 2].
    std::vector<std::string> userNames() {
        std::vector<std::string> names;
        for (const auto& u : apps->getUsers()->get())
            names.push_back(u.nameText());
        return names;
    }

    // Anna with three logs, a sub-folder, a dot file and a link beside them.
    void makeAnna() {
        create("Anna");
        for (int i = 0; i < 3; ++i) {
            // The logs differ in day, note and number of laps, so a backup that mixed up their
            // files would show. For i = 2 the log starts on 3 January, is noted "log 2" and has
            // three laps. They end up as 1.dat, 2.dat and 3.dat.
            NewLogHeader header;
            header.startTime = SwToolkit::time_type{2020, 1, static_cast<int16_t>(i + 1), 8, 0, 0, 0};
            auto log = users->createLog(header);
            ASSERT_TRUE(log);
            log->logNotes()->setText(("log " + std::to_string(i)).c_str());
            std::vector<TrainingLapData> laps(i + 1);
            log->laps()->set(laps);
            ASSERT_TRUE(log->save());
        }
        const fs::path anna = root / "data" / "Anna";
        // These are the things a backup has to pass over. The file in the sub-folder and the link
        // both end in ".dat" like a log, so the name alone does not tell them apart, and following
        // the link would pack a file from outside the user's folder.
        fs::create_directories(anna / "sub");
        writeBytes((anna / "sub" / "9.dat").string(), "inside");
        writeBytes((anna / ".hidden").string(), "dot");
        fs::create_symlink("/etc/hostname", anna / "link.dat");
    }

    // The bytes of a user data file whose USERNAME is the given text.
    std::string userFileNamed(const std::string& name) {
        const std::string path = (root / "scratch" / "User.nud").string();
        // Every call uses the same path, so the file of the call before goes first and the new one
        // is not built on top of it.
        fs::remove(path);
        {
            // The inner block ends the UserData before the file is read, so nothing it does on its
            // way out can come after the reading.
            UserData user(path);
            user.userName()->setText(name.c_str());
            // The ASSERT macros return without a value and so cannot stand in a function that
            // returns a string; EXPECT records the failure and goes on.
            EXPECT_TRUE(user.save());
        }
        return readFile(path);
    }

    // Without a name the archive is "a.zip" and replaces the one before it. Tests that need
    // several archives at the same time pass names of their own.
    std::string writeArchive(const std::vector<Norvak::Test::ZipEntry>& entries,
                             const std::string& name = "a.zip") {
        const std::string path = (root / "out" / name).string();
        writeBytes(path, Norvak::Test::buildZip(entries));
        return path;
    }

    // The data folder's entries; the error log lives elsewhere.
    std::set<std::string> dataNames() { return namesIn(root / "data"); }

    fs::path root;
    std::string dataFolder;
    // The recorder and the dialogs are handed to the managers by address, so they are declared
    // first: members are destroyed in reverse order, and these then outlive the managers.
    PopupMessageManager messages;
    Norvak::Test::MessageRecorder shown;
    Norvak::Test::FakeExchangeDialogs dialogs;
    std::unique_ptr<UserManager> users;
    std::unique_ptr<ApplicationData> appData;
    std::unique_ptr<AppManager> apps;
    std::unique_ptr<BackupManager> backups;
};

// No user is created first, so being attached is enough for both actions to become enabled.
TEST_F(BackupManagerTest, TheActionsAreEnabled) {
    Switch backupAction;
    Switch importAction;
    backups->setBackupAction(&backupAction);
    backups->setImportBackupAction(&importAction);
    EXPECT_TRUE(backupAction.enabled);
    EXPECT_TRUE(importAction.enabled);
    // The switches are locals while the manager lives on in the fixture, so they are detached
    // before they go out of scope.
    backups->setBackupAction(nullptr);
    backups->setImportBackupAction(nullptr);
}

TEST_F(BackupManagerTest, CancellingTheSaveDialogWritesNothing) {
    makeAnna();
    backups->backup();
    // The whole list is compared: the name offered comes from the current user, and no progress
    // entry follows the cancelled dialog.
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"backup Anna.zip"});
    EXPECT_TRUE(namesIn(root / "out").empty());
    EXPECT_TRUE(shown.shown.empty());
}

TEST_F(BackupManagerTest, ABackupHoldsTheRegularFilesOfTheFolderUnderBareNames) {
    makeAnna();
    dialogs.backupAnswer = (root / "out" / "Anna.zip").string();
    backups->backup();
    EXPECT_TRUE(shown.shown.empty());
    EXPECT_EQ(dialogs.asked.back(), "progress " + StringManager::getString(1916));
    const std::string zip = dialogs.backupAnswer;
    ASSERT_TRUE(fs::exists(zip));
    // Nothing but the archive may be in the folder, so a work file left beside it would fail here.
    EXPECT_EQ(namesIn(root / "out"), std::set<std::string>{"Anna.zip"});
    EXPECT_NE(run("unzip -tq '" + zip + "' 2>&1").find("No errors detected"), std::string::npos);
    const std::string listing = run("unzip -l '" + zip + "'");
    // The blank before the name and the line break after it keep a longer name from matching:
    // "sub/1.dat" or "11.dat" would not count as "1.dat".
    for (const char* name : {"User.nud", "1.dat", "2.dat", "3.dat"})
        EXPECT_NE(listing.find(std::string(" ") + name + "\n"), std::string::npos) << name << "\n" << listing;
    // unzip -Z1 prints bare names in archive order. The exact text therefore shows the files
    // sorted by name, and shows that the sub-folder, the link and the dot file stayed out.
    EXPECT_EQ(run("unzip -Z1 '" + zip + "'"), "1.dat\n2.dat\n3.dat\nUser.nud\n");
    // Deflated, and byte for byte what the folder holds.
    EXPECT_NE(run("unzip -v '" + zip + "'").find("Defl:N"), std::string::npos);
    // filesOf has already left out the link and the sub-folder. The dot file is the one regular
    // file that a backup omits, so it is taken off by hand.
    std::map<std::string, std::string> files = filesOf(root / "data" / "Anna");
    files.erase(".hidden");
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(run("unzip -p '" + zip + "' '" + name + "'"), bytes) << name;
}

TEST_F(BackupManagerTest, ARestoreBecomesANumberedUserWithTheSameFiles) {
    // Fixes the mask for the test, so that the modes checked below do not depend on the shell the
    // tests were started from.
    const ScopedUmask umask(022);
    makeAnna();
    const std::string zip = (root / "out" / "Anna.zip").string();
    // writeBackup takes the path directly, so the save dialog plays no part and only the restore
    // below goes through a dialog.
    ASSERT_TRUE(backups->writeBackup(zip));
    std::map<std::string, std::string> original = filesOf(root / "data" / "Anna");
    original.erase(".hidden");

    dialogs.restoreAnswer = zip;
    backups->importBackup();
    EXPECT_TRUE(shown.shown.empty());
    EXPECT_EQ(userNames(), (std::vector<std::string>{"Anna", "Anna(1)", "New User"}));
    EXPECT_EQ(filesOf(root / "data" / "Anna(1)"), original);
    // The folder and its files as the program makes them for a new user.
    EXPECT_EQ(modeOf(root / "data" / "Anna(1)"), modeOf(root / "data" / "Anna"));
    // The line before only shows that both folders agree; this one pins the value, so that a
    // change of both at once is noticed too.
    EXPECT_EQ(modeOf(root / "data" / "Anna(1)"), static_cast<fs::perms>(0755));
    for (const auto& [name, bytes] : original) {
        EXPECT_EQ(modeOf(root / "data" / "Anna(1)" / name), modeOf(root / "data" / "Anna" / name)) << name;
        EXPECT_EQ(modeOf(root / "data" / "Anna(1)" / name), static_cast<fs::perms>(0644)) << name;
    }
    // The restored user is the current one; its file keeps the stored name.
    EXPECT_EQ(users->getUserFolder(), dataFolder + "Anna(1)/");
    char name[64];
    users->getUserName()->getText(name, sizeof name);
    EXPECT_STREQ(name, "Anna");

    // With "Anna" and "Anna(1)" taken the count goes on to "Anna(2)". The exact set of entries
    // also shows that neither restore left a work folder behind in the data folder.
    EXPECT_TRUE(backups->restore(zip));
    EXPECT_EQ(userNames(), (std::vector<std::string>{"Anna", "Anna(1)", "Anna(2)", "New User"}));
    EXPECT_EQ(dataNames(), (std::set<std::string>{"Anna", "Anna(1)", "Anna(2)", ApplicationData::FILE_NAME}));
}

TEST_F(BackupManagerTest, RestoredNamesAreMadeUniqueAndFitAFolder) {
    // The numbered name is taken before the plain one, so the first case below cannot stop at (1)
    // and has to count on to "Anna(2)".
    create("Anna(1)");
    create("Anna");
    // This folder belongs to no registered user. A name must be free on the disk as well as in the
    // user list, so a stored "Bob" becomes "Bob(1)" and the folder stays untouched.
    fs::create_directories(root / "data" / "Bob");
    writeBytes((root / "data" / "Bob" / "keep.txt").string(), "Bob's own");
    struct Case {
        std::string stored;
        std::string registered;
    };
    const std::string fortyNine(49, 'x');
    // The cases run in order and build on each other. The limit is 30 bytes: the first long name
    // takes 30 x's, so the second keeps 27 and adds "(1)", again 30. In "../../x" six characters
    // become underscores. The umlaut name has 8 + 24 = 32 bytes and loses one whole two-byte
    // letter, which leaves 8 + 22 = 30 and no half character at the end.
    const Case cases[] = {
        {"Anna", "Anna(2)"},
        {"New User", "New User(1)"},
        {"Bob", "Bob(1)"},
        {"../../x", "______x"},
        {"a/b", "a_b"},
        {"  Eve  ", "Eve"},
        {fortyNine, std::string(30, 'x')},
        {fortyNine, std::string(27, 'x') + "(1)"},
        {"J\xC3\xBCrgen "
         "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC",
         "J\xC3\xBCrgen "
         "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string zip = writeArchive({Norvak::Test::storedEntry("User.nud", userFileNamed(c.stored))},
                                             "n" + std::to_string(n++) + ".zip");
        EXPECT_TRUE(backups->restore(zip)) << c.stored;
        const std::vector<std::string> names = userNames();
        // Guards the index size - 2 in the next check, which would run below zero on a list with a
        // single entry.
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[names.size() - 2], c.registered) << c.stored;
        EXPECT_TRUE(fs::is_directory(root / "data" / c.registered)) << c.stored;
    }
    // A Windows-made backup: the stored name is Windows-1252.
    std::string windows = userFileNamed("Jxrgen");
    // One byte replaces one byte, so the rest of the file stays where it was. 0xFC is the u umlaut
    // in Windows-1252 and is not valid UTF-8 here, so the registered name must come out as the two
    // bytes C3 BC.
    windows.replace(windows.find("Jxrgen"), 6, "J\xFCrgen");
    EXPECT_TRUE(backups->restore(writeArchive({Norvak::Test::storedEntry("User.nud", windows)}, "w.zip")));
    EXPECT_EQ(userNames()[userNames().size() - 2], "J\xC3\xBCrgen");

    EXPECT_EQ(readFile(root / "data" / "Bob" / "keep.txt"), "Bob's own");
    EXPECT_EQ(namesIn(root / "data" / "Bob"), std::set<std::string>{"keep.txt"});
    // All restores so far were silent, so the single message expected below belongs to the last
    // archive alone.
    EXPECT_TRUE(shown.shown.empty());

    // Nothing left of a name: one message, nothing made.
    const std::set<std::string> before = dataNames();
    const std::size_t count = userNames().size();
    EXPECT_FALSE(backups->restore(writeArchive({Norvak::Test::storedEntry("User.nud", userFileNamed(""))})));
    EXPECT_EQ(shown.shown, std::vector<std::string>{StringManager::getString(4167)});
    EXPECT_EQ(dataNames(), before);
    EXPECT_EQ(userNames().size(), count);
}

// The message here is 4168, for files in which no User.nud can be found at the top level or which
// do not open as a zip. Archives that do hold a User.nud but cannot be restored get 4167 in the
// other tests.
TEST_F(BackupManagerTest, ArchivesThatAreNoBackupChangeNothing) {
    create("Anna");
    const std::string user = userFileNamed("Eve");
    const std::string valid = Norvak::Test::buildZip(
        {Norvak::Test::storedEntry("1.dat", "log"), Norvak::Test::storedEntry("User.nud", user)});
    struct Case {
        const char* what;
        std::string bytes;
    };
    // A zip keeps its directory at the end, so the truncated half has lost it although its first
    // entries are still there. The User.nud inside "x/" shows that the name must stand at the top
    // level to count.
    const Case cases[] = {
        {"no User.nud", Norvak::Test::buildZip({Norvak::Test::storedEntry("1.dat", "log")})},
        {"User.nud only in a folder",
         Norvak::Test::buildZip({Norvak::Test::storedEntry("x/User.nud", user)})},
        {"not a zip", "[HEADER]\r\nTYPE=0\r\n"},
        {"empty", ""},
        {"truncated", valid.substr(0, valid.size() / 2)},
    };
    // Taken once for all cases: as none may change anything, the state before the first must still
    // hold after the last.
    const std::set<std::string> before = dataNames();
    for (const Case& c : cases) {
        shown.shown.clear();
        const std::string zip = (root / "out" / "x.zip").string();
        writeBytes(zip, c.bytes);
        EXPECT_FALSE(backups->restore(zip)) << c.what;
        EXPECT_EQ(shown.shown, std::vector<std::string>{StringManager::getString(4168)}) << c.what;
        EXPECT_EQ(dataNames(), before) << c.what;
        EXPECT_EQ(userNames(), (std::vector<std::string>{"Anna", "New User"})) << c.what;
    }
}

TEST_F(BackupManagerTest, HostileArchivesRestoreOnlyWhatIsSafeOrNothing) {
    using Norvak::Test::storedEntry;
    using Norvak::Test::ZipEntry;
    create("Anna");
    const std::string eve = userFileNamed("Eve");
    // An absolute name outside the test's root, which would exist only if an entry's path were
    // followed as it stands. The process number keeps test runs side by side from sharing it.
    const std::string outside = "/tmp/zolt-restore-outside-" + std::to_string(::getpid());
    ZipEntry link = storedEntry("link.dat", "/etc/passwd");
    // The upper 16 bits of a zip entry's external attributes hold the Unix mode. S_IFLNK there
    // makes the entry a link, with its data as the target.
    link.external = (S_IFLNK | 0777u) << 16;
    ZipEntry folder = storedEntry("dir.dat/", "");
    folder.external = (S_IFDIR | 0755u) << 16;
    ZipEntry windowsName = storedEntry("M\x81ller.dat", "cp437");
    // No flag marks the name as UTF-8 and system 0 stands for DOS, so the name is read in code
    // page 437. There 0x81 is the u umlaut, which must become C3 BC in the restored file name.
    windowsName.flags = 0;
    windowsName.system = 0;
    windowsName.external = 0x20;
    ZipEntry encrypted = storedEntry("2.dat", "secret");
    // Bit 0 of the flags marks an entry as encrypted. The data itself is plain, so the flag alone
    // has to lead to the refusal.
    encrypted.flags |= 1;
    std::vector<ZipEntry> badCrc;
    for (int i = 0; i < 50; ++i)
        badCrc.push_back(storedEntry(i == 0 ? "User.nud" : std::to_string(i) + ".dat", i == 0 ? eve : "log"));
    // Flipping one bit is certain to make the checksum wrong. Index 29 is the thirtieth entry, so
    // 29 good ones come before it, User.nud among them, and none of their files may stay.
    badCrc[29].crc ^= 1;
    const ZipEntry gigabyte = Norvak::Test::zerosEntry("big.dat", 1ull << 30);
    ZipEntry lying = gigabyte;
    // The same stream as the gigabyte entry, but stating 100 bytes: looking at the stated sizes
    // before unpacking is not enough to catch it.
    lying.size = 100;
    // The entries after User.nud hold no bytes, so their sizes add up to next to nothing and it is
    // their number that has to be limited.
    std::vector<ZipEntry> many{storedEntry("User.nud", eve)};
    for (int i = 0; i < 200000; ++i)
        many.push_back(storedEntry(std::to_string(i) + ".dat", ""));

    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        std::set<std::string> restored; // empty: the restore fails
        std::string passedOver;         // the files the message names, one a line
    };
    // In the first case seven entries are passed over: the message names five of them and counts
    // the other two through text 4171. In the next two cases text 4350 gives a name and the place
    // of the entry left out, counted from 1: the second User.nud is entry 2, the second 1.dat
    // entry 4, and the link entry 2.
    const std::vector<Case> cases = {
        {"paths, links and dot names are passed over",
         {storedEntry("../KelvadoZolt.nad", "EVIL"), storedEntry(outside, "EVIL"),
          storedEntry("sub/5.dat", "x"), storedEntry("a\\b.dat", "x"), link, folder,
          storedEntry(".profile", "x"), storedEntry("User.nud", eve), storedEntry("1.dat", "log")},
         {"User.nud", "1.dat"},
         "../KelvadoZolt.nad\n" + outside + "\nsub/5.dat\na\\b.dat\nlink.dat\n" +
             StringManager::getString(4171, 2)},
        // The message names the entries left out, not the files restored.
        {"the first of two entries counts",
         {storedEntry("User.nud", eve), storedEntry("User.nud", userFileNamed("Mallory")),
          storedEntry("1.dat", "a"), storedEntry("1.dat", "b")},
         {"User.nud", "1.dat"},
         StringManager::getString(4350, "User.nud", 2) + "\n" + StringManager::getString(4350, "1.dat", 4)},
        {"a link leaves its name to a file",
         {storedEntry("User.nud", eve), link, storedEntry("link.dat", "file")},
         {"User.nud", "link.dat"},
         StringManager::getString(4350, "link.dat", 2)},
        {"a Windows-made archive",
         {storedEntry("User.nud", eve), windowsName},
         {"User.nud", "M\xC3\xBCller.dat"},
         ""},
        {"an encrypted entry", {storedEntry("User.nud", eve), encrypted}, {}, ""},
        {"a bad checksum in entry 30 of 50", badCrc, {}, ""},
        {"1 GB of zeros", {storedEntry("User.nud", eve), gigabyte}, {}, ""},
        {"1 GB of zeros that claims 100 bytes", {storedEntry("User.nud", eve), lying}, {}, ""},
        {"200,000 entries", many, {}, ""},
    };
    for (const Case& c : cases) {
        shown.shown.clear();
        // Taken anew for each case, because a case that restores adds a user and a folder which
        // the next one must find unchanged.
        const std::set<std::string> before = dataNames();
        const std::string appFile = readFile(root / "data" / ApplicationData::FILE_NAME);
        const std::vector<std::string> usersBefore = userNames();
        const bool restored = backups->restore(writeArchive(c.entries));
        EXPECT_FALSE(fs::exists(outside)) << c.what;
        // From inside a user's folder, a name that starts with "../" would land among the data
        // folder's own files, so the application file is checked after every case.
        EXPECT_NE(readFile(root / "data" / ApplicationData::FILE_NAME), "EVIL") << c.what;
        if (c.restored.empty()) {
            EXPECT_FALSE(restored) << c.what;
            EXPECT_EQ(shown.shown, std::vector<std::string>{StringManager::getString(4167)}) << c.what;
            EXPECT_EQ(dataNames(), before) << c.what;
            EXPECT_EQ(userNames(), usersBefore) << c.what;
            EXPECT_EQ(readFile(root / "data" / ApplicationData::FILE_NAME), appFile) << c.what;
            continue;
        }
        ASSERT_TRUE(restored) << c.what;
        // The restore says which entries it passed over.
        if (c.passedOver.empty())
            EXPECT_TRUE(shown.shown.empty()) << c.what;
        else
            EXPECT_EQ(shown.shown, std::vector<std::string>{StringManager::getString(4170, c.passedOver)})
                << c.what;
        // The name is read from the list because the cases store the same user again and again:
        // the first becomes "Eve", the next "Eve(1)", and so on.
        const std::string registered = userNames()[userNames().size() - 2];
        std::set<std::string> after = before;
        after.insert(registered);
        EXPECT_EQ(dataNames(), after) << c.what;
        std::set<std::string> files;
        for (const auto& [name, bytes] : filesOf(root / "data" / registered))
            files.insert(name);
        EXPECT_EQ(files, c.restored) << c.what;
        // filesOf counts regular files only, so this second count makes sure that no link,
        // sub-folder or marker lies beside them.
        EXPECT_EQ(namesIn(root / "data" / registered).size(), c.restored.size()) << c.what;
    }
    // The first of two User.nud made the user.
    EXPECT_EQ(readFile(root / "data" / "Eve(1)" / "User.nud"), eve);
    // "Eve(1)" comes from the second case, as the first had taken "Eve". The "a" shows that the
    // earlier of the two 1.dat entries was written and not overwritten by the later "b".
    EXPECT_EQ(readFile(root / "data" / "Eve(1)" / "1.dat"), "a");
}

// An archive may make a few bytes inflate many times over, by entries that
// share their bytes or by an entry that states a size far below what it
// holds: nothing is written and no user appears. (Entries that state more
// than may be written are weighed against known rooms in the archive's own
// tests, and on a small disk below.)
TEST_F(BackupManagerTest, ArchivesThatWouldWriteTooMuchAreRefusedWhole) {
    using Norvak::Test::storedEntry;
    using Norvak::Test::ZipEntry;
    create("Anna");
    const std::string eve = userFileNamed("Eve");
    // 8 entries that share one stream of 60 MiB of zeros: about 60 KB that
    // would write 480 MiB.
    std::vector<ZipEntry> shared{storedEntry("User.nud", eve),
                                 Norvak::Test::zerosEntry("1.dat", 60ull << 20)};
    for (int i = 2; i <= 8; ++i) {
        // Entry 1 holds the stream. A copy brings just a name of its own and points back at index
        // 1, so the archive hardly grows while 8 times 60 MiB would be written.
        ZipEntry copy = shared[1];
        copy.name = std::to_string(i) + ".dat";
        copy.sharesWith = 1;
        shared.push_back(copy);
    }
    // 10 MiB of zeros, with their right checksum, that state 1,000 bytes.
    ZipEntry lying = Norvak::Test::zerosEntry("1.dat", 10ull << 20);
    // The checksum still fits the full 10 MiB, so a checksum test alone would let the entry pass;
    // the bytes that come out have to be counted against the stated 1,000.
    lying.size = 1000;
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
    };
    const Case cases[] = {
        {"entries that share their bytes", shared},
        {"1,000 bytes stated that inflate to 10 MiB", {storedEntry("User.nud", eve), lying}},
    };
    for (const Case& c : cases) {
        shown.shown.clear();
        const std::set<std::string> before = dataNames();
        const std::string appFile = readFile(root / "data" / ApplicationData::FILE_NAME);
        const std::string zip = writeArchive(c.entries);
        // Shows that the case is what it claims to be: under 1 MiB as an archive, so the file's
        // own size gives no hint of what it would unpack to.
        EXPECT_LT(fs::file_size(zip), 1u << 20) << c.what;
        EXPECT_FALSE(backups->restore(zip)) << c.what;
        EXPECT_EQ(shown.shown, std::vector<std::string>{StringManager::getString(4167)}) << c.what;
        EXPECT_EQ(dataNames(), before) << c.what;
        EXPECT_EQ(readFile(root / "data" / ApplicationData::FILE_NAME), appFile) << c.what;
        EXPECT_EQ(userNames(), (std::vector<std::string>{"Anna", "New User"})) << c.what;
    }
}

// A disk with little room left takes a backup that fits, with a margin that
// grows with the backup; one that does not fit is refused whole, and so is
// one whose entry inflates beyond the size it states, as a damaged archive.
// The disk keeps its room.
TEST_F(BackupManagerTest, ANearlyFullDiskTakesTheBackupsThatFitAndNoOther) {
    using Norvak::Test::storedEntry;
    using Norvak::Test::ZipEntry;
    makeAnna();
    const std::string anna = (root / "out" / "Anna.zip").string();
    ASSERT_TRUE(backups->writeBackup(anna));
    // Makes sure the archive is small enough to fit into the roughly 600 KiB left on the disk
    // below; otherwise its refusal would say nothing about the margin.
    ASSERT_LT(fs::file_size(anna), 8u * 1024);
    const std::string eve = userFileNamed("Eve");
    const ZipEntry threeMiB = Norvak::Test::zerosEntry("1.dat", 3ull << 20);
    ZipEntry lying = threeMiB;
    lying.size = 100;
    // The archives are made in "out", outside the small disk, so they use none of its room.
    const std::string declared = writeArchive({storedEntry("User.nud", eve), threeMiB}, "declared.zip");
    const std::string inflating = writeArchive({storedEntry("User.nud", eve), lying}, "inflating.zip");
    // 2,200 entries of one byte that each state 63 MiB: 145 GB in all.
    std::vector<ZipEntry> claims{storedEntry("User.nud", eve)};
    ZipEntry claiming = Norvak::Test::zerosEntry("", 1);
    // 2,200 times 63 MiB is 138,600 MiB, far more than 32 bits can count in bytes, while each
    // entry really holds a single byte. The sum of the stated sizes has to be weighed before
    // anything is unpacked.
    claiming.size = 63ull << 20;
    for (int i = 1; i <= 2200; ++i) {
        claiming.name = std::to_string(i) + ".dat";
        claims.push_back(claiming);
    }
    const std::string claimed = writeArchive(claims, "claimed.zip");

    const fs::path disk = root / "disk";
    fs::create_directories(disk);
    // What a restore on a disk of 2 MiB with about 600 KiB left gives: its
    // message, the users and what lies on the disk afterwards.
    const auto restoreOnSmallDisk = [&](const std::string& zip) {
        return Norvak::Test::onSmallDisk(disk.string(), 2u << 20, [&] {
            const std::string folder = disk.string() + "/";
            // 1,400 KiB of the 2,048 KiB are used up; 648 KiB remain, less what the file system
            // keeps for itself.
            writeBytes(folder + "filler", std::string(1400u << 10, 'f'));
            // The data folder is switched before the ApplicationData is made, and the managers are
            // new ones over the disk. The fixture's own user list and files therefore play no part
            // in the result.
            ApplicationData::setDataFolder(folder);
            ApplicationData data;
            AppManager diskApps(data, users.get(), folder);
            BackupManager diskBackups(*users, diskApps, messages, folder);
            shown.shown.clear();
            const bool restored = diskBackups.restore(zip);
            std::string text = restored ? "restored" : "refused";
            for (const std::string& message : shown.shown)
                text += "; " + message;
            text += "; users:";
            for (const auto& u : diskApps.getUsers()->get())
                text += " " + u.nameText();
            // Goes into sub-folders, so that a half-written work folder would show, and sorts by
            // name, as a folder is listed in no fixed order. The filler is the test's own and is
            // taken out again.
            std::set<std::string> onDisk;
            for (const auto& e : fs::recursive_directory_iterator(disk))
                onDisk.insert(fs::relative(e.path(), disk).string());
            onDisk.erase("filler");
            text += "; disk:";
            for (const std::string& name : onDisk)
                text += " " + name;
            return text;
        });
    };
    struct Case {
        const char* what;
        std::string zip;
        std::string result;
    };
    // A refusal leaves the user list and the disk empty. Not even "New User" or the application
    // file appears, as these come with the first registration.
    const std::string noRoom = "refused; " + StringManager::getString(4172) + "; users:; disk:";
    const Case cases[] = {
        {"a backup of a few kilobytes", anna,
         "restored; users: Anna New User; disk: Anna Anna/1.dat Anna/2.dat Anna/3.dat Anna/User.nud " +
             std::string(ApplicationData::FILE_NAME)},
        {"3 MiB declared", declared, noRoom},
        {"145 GB declared", claimed, noRoom},
        {"100 bytes declared that inflate to 3 MiB", inflating,
         "refused; " + StringManager::getString(4167) + "; users:; disk:"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> result = restoreOnSmallDisk(c.zip);
        // An empty optional leaves nothing to compare, so the test ends without trying the other
        // archives.
        if (!result)
            return;
        EXPECT_EQ(*result, c.result) << c.what;
    }
}

// Whatever lies in a user's folder, the backup the program writes restores:
// it leaves out what a restore would refuse and says so.
TEST_F(BackupManagerTest, TheProgramsOwnBackupAlwaysRestores) {
    create("Anna");
    const fs::path anna = root / "data" / "Anna";
    writeBytes((anna / "1.dat").string(), "log");
    // A name that is no UTF-8, as a Windows copy or an old tool leaves one.
    for (const char* name : {"a:b.dat", "c\\d.dat", "e\x01.dat", "M\xFCller.dat"})
        writeBytes((anna / name).string(), "x");
    {
        // Above the largest entry a restore takes; sparse, so it costs no disk.
        std::ofstream big(anna / "big.dat", std::ios::binary);
    }
    // One byte above the limit is the smallest size that has to be left out, so the test stays
    // right if the limit changes.
    fs::resize_file(anna / "big.dat", UserArchive::MAX_ENTRY_SIZE + 1);

    const std::string zip = (root / "out" / "Anna.zip").string();
    ASSERT_TRUE(backups->writeBackup(zip));
    // The names stand in byte order, so the capital M comes first. The byte FC is shown as the
    // letter it is in Windows-1252, and the control character as "?". All five are named, with no
    // count of further ones.
    EXPECT_EQ(shown.shown, std::vector<std::string>{StringManager::getString(
                               4169, std::string("M\xC3\xBCller.dat\na:b.dat\nbig.dat\nc\\d.dat\ne?.dat"))});
    EXPECT_EQ(run("unzip -Z1 '" + zip + "'"), "1.dat\nUser.nud\n");

    shown.shown.clear();
    ASSERT_TRUE(backups->restore(zip));
    EXPECT_TRUE(shown.shown.empty());
    EXPECT_EQ(namesIn(root / "data" / "Anna(1)"), (std::set<std::string>{"1.dat", "User.nud"}));
    EXPECT_EQ(readFile(root / "data" / "Anna(1)" / "1.dat"), "log");
}

// Runs the work in a child process that the kernel kills (SIGXFSZ) the
// moment it writes a file past `limit` bytes; true when it died so.
bool killedWhileWriting(rlim_t limit, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        ErrorLog::setTraceEnabled(false); // only the work writes
        // With the signal ignored, the write would merely fail with an error and the work could
        // tidy up after itself. The default action ends the process on the spot, so no cleanup
        // code runs.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        // Only the soft limit is lowered, and only in the child, so the tests' own process goes on
        // writing files of any size.
        small.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only for a death by SIGXFSZ. A child that finishes its work leaves through _exit and
    // gives false, and so does a fork that failed, through the check for child > 0.
    return child > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

// Everything under the folders.
std::set<fs::path> everythingIn(const std::vector<fs::path>& folders) {
    std::set<fs::path> found;
    for (const fs::path& folder : folders)
        for (const auto& e : fs::recursive_directory_iterator(folder))
            found.insert(e.path());
    return found;
}

// A kill in the middle of a restore, a backup or an export leaves work
// behind; the sweep the program makes at its next start clears all of it.
TEST_F(BackupManagerTest, AKillLeavesNothingTheNextStartDoesNotClear) {
    makeAnna();
    const fs::path anna = root / "data" / "Anna";
    fs::remove(anna / "link.dat");
    // 64 KB that do not compress: the archives outgrow every limit below.
    std::string noise(64 * 1024, '\0');
    // A simple congruential generator with a fixed start, so every run gets the same bytes. The
    // top byte is taken because the low bits of such a generator repeat after a short period and
    // would compress.
    std::uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    writeBytes((anna / "noise.bin").string(), noise);
    // Written to "scratch", which is not watched, so the restore has its archive and the
    // comparison of folders does not see it.
    const std::string zip = (root / "scratch" / "Anna.zip").string();
    ASSERT_TRUE(backups->writeBackup(zip));
    NDFFileManager exports(*users, messages);

    struct Case {
        const char* what;
        rlim_t limit;
        std::function<void()> work;
    };
    // Each limit lies below what the work writes. The 64 KB of noise go past 16 KiB both as a
    // restored file and inside an archive; the exported log is much smaller, so it gets 256 bytes.
    const Case cases[] = {
        {"restore", 16 * 1024, [&] { backups->restore(zip); }},
        {"backup", 16 * 1024, [&] { backups->writeBackup((root / "out" / "Anna.zip").string()); }},
        {"export", 256, [&] { exports.exportLog(1, (root / "out").string(), false, "run.ndf"); }},
    };
    const std::vector<fs::path> watched{root / "data", root / "out"};
    for (const Case& c : cases) {
        const std::set<fs::path> before = everythingIn(watched);
        ASSERT_TRUE(killedWhileWriting(c.limit, c.work)) << c.what;
        std::vector<fs::path> left;
        // set_difference needs both ranges sorted, which a std::set is. What remains are the paths
        // that the killed work added.
        std::ranges::set_difference(everythingIn(watched), before, std::back_inserter(left));
        // If the kill left nothing, the sweep below would pass without having cleared anything.
        ASSERT_FALSE(left.empty()) << c.what << " left nothing to clear";

        // The sweep is given the data folder alone, yet what a killed backup or export left in
        // "out" must be gone afterwards as well.
        Storage::TemporaryFile::removeStale(dataFolder);
        EXPECT_EQ(everythingIn(watched), before) << c.what;
    }
    // The killed work ran in a child process, so this process's user list must still be the one
    // from before.
    EXPECT_EQ(userNames(), (std::vector<std::string>{"Anna", "New User"}));
}

// However an upload is killed, no file holds the web password: the message
// and its container are made in memory, and only the reply is a work file,
// which the next start clears.
TEST_F(BackupManagerTest, AnUploadKilledAnywhereLeavesThePasswordInNoFile) {
    makeAnna();
    std::shared_ptr<TrainingLog> log = SwToolkit::TSingleton<LogManager>::instance()->getLog(1);
    ASSERT_TRUE(log);
    XMLFileManager xml;
    WebvoManager upload;
    WebvoSettings settings;
    settings.host = "127.0.0.1:9";
    // AnsweringHttp takes the place of the real client and gives a reply that is no container, so
    // the upload can run as far as its reply without a server.
    upload.setUp(std::make_unique<Norvak::Test::AnsweringHttp>("not a container"), settings, dataFolder);
    const std::string password = "p4ss-in-the-clear";
    const std::vector<fs::path> watched{root / "data"};
    const std::set<fs::path> before = everythingIn(watched);
    const std::size_t kills = Norvak::Test::killAtEveryPoint(
        [&] {
            SwToolkit::TValueEvent<SendLogToWebvoData> send(SendLogToWebvoData{log, "anna", password});
        },
        [&](std::size_t point) {
            // Searches the whole root, with log and config, not just the watched data folder. It
            // has to come before the sweep, which would remove a file that held the password.
            for (const fs::path& p : everythingIn({root}))
                EXPECT_FALSE(fs::is_regular_file(p) && readFile(p).find(password) != std::string::npos)
                    << p << " after a kill at point " << point;
            Storage::TemporaryFile::removeStale(dataFolder);
            EXPECT_EQ(everythingIn(watched), before) << "after a kill at point " << point;
        });
    RecordProperty("kills", static_cast<int>(kills));
    // Fewer kills would mean that the upload hardly touched the disk where it could be stopped,
    // and the checks above would then show little.
    EXPECT_GE(kills, 3u);
}

// Wherever a restore is killed, the next start lists every user folder the
// restore left, whole; the folders of unfinished restores are gone.
TEST_F(BackupManagerTest, ARestoreKilledAnywhereLeavesNoUserFolderNobodySees) {
    makeAnna();
    const std::string zip = (root / "out" / "Anna.zip").string();
    ASSERT_TRUE(backups->writeBackup(zip));
    std::map<std::string, std::string> original = filesOf(root / "data" / "Anna");
    original.erase(".hidden");
    const fs::path snapshot = root / "snapshot";
    const auto copyOptions = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    // A copy of the data folder before any restore. Links are copied as links; otherwise the copy
    // would hold the contents of the link's target instead.
    fs::copy(root / "data", snapshot, copyOptions);

    std::size_t registeredAtStart = 0;
    const std::size_t kills = Norvak::Test::killAtEveryPoint(
        [&] { backups->restore(zip); },
        [&](std::size_t point) {
            SCOPED_TRACE("killed at point " + std::to_string(point));
            // The next start.
            Storage::TemporaryFile::removeStale(dataFolder);
            // Both objects are new, so the user list comes from the files on the disk as it would
            // in a fresh process, not from the memory of this one.
            ApplicationData data;
            AppManager next(data, nullptr, dataFolder);
            std::set<std::string> listed;
            for (const auto& u : next.getUsers()->get())
                listed.insert(u.folderText().substr(0, u.folderText().size() - 1));
            for (const auto& e : fs::directory_iterator(root / "data")) {
                if (e.is_directory()) {
                    EXPECT_TRUE(listed.contains(e.path().filename().string())) << e.path();
                }
            }
            // Both outcomes are allowed: killed before the registration, no folder may remain;
            // killed after it, the user must have all files with the right bytes. Counting the
            // second kind shows at the end that it did occur.
            if (listed.contains("Anna(1)")) {
                ++registeredAtStart;
                EXPECT_EQ(filesOf(root / "data" / "Anna(1)"), original);
            }
            // Each round starts from the same state. Otherwise a restore that had got through
            // would make the next one "Anna(2)", and the check above would look at the wrong
            // folder.
            fs::remove_all(root / "data");
            fs::copy(snapshot, root / "data", copyOptions);
        });
    RecordProperty("kills", static_cast<int>(kills));
    RecordProperty("registeredAtStart", static_cast<int>(registeredAtStart));
    EXPECT_GT(kills, 10u);
    EXPECT_GT(registeredAtStart, 0u);
}

// A power cut never takes a backup that was reported written: the archive
// is synced before it takes its name, and its folder after the rename.
TEST_F(BackupManagerTest, ABackupIsOnTheDiskWhenItIsReported) {
    using Norvak::Test::DurableCall;
    using Kind = DurableCall::Kind;
    makeAnna();
    // Resolves links on the way to the test folder, so that the same file has the same path text
    // here and in the traced calls.
    const fs::path out = fs::canonical(root / "out");
    const fs::path zip = out / "Anna.zip";
    const std::optional<std::vector<DurableCall>> traced = Norvak::Test::traceDurableCalls([&] {
        // Ends the traced process with a failure, so a backup that did not succeed gives no trace
        // and is stopped by the assertion below.
        if (!backups->writeBackup(zip.string()))
            ::_exit(1);
    });
    ASSERT_TRUE(traced) << "the backup could not be traced, or it failed";
    const std::vector<DurableCall>& calls = *traced;
    const std::string trace = Norvak::Test::describe(calls, out.string());
    // The rename tells the work name the archive was written under: its target is the zip, and its
    // path is the name to look for in the writes and syncs.
    const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const DurableCall& c) {
        return c.kind == Kind::Rename && fs::path(c.target) == zip;
    });
    ASSERT_NE(renamed, calls.end()) << "the archive never took its name\n" << trace;
    std::uint64_t lastWrite = 0;
    for (const DurableCall& c : calls)
        if (c.kind == Kind::Write && c.path == renamed->path)
            lastWrite = std::max(lastWrite, c.ended);
    ASSERT_NE(lastWrite, 0u) << "no write of the archive seen\n" << trace;
    // The sync has to begin after the last write has returned and be over before the rename
    // begins. A sync running alongside a write need not cover it.
    EXPECT_TRUE(Norvak::Test::syncedBetween(calls, renamed->path, Norvak::Test::deviceOf(out), lastWrite,
                                            renamed->begun))
        << "the archive is not synced between its last write and its rename\n"
        << trace;
    // The rename changes an entry of the folder, so the folder itself needs a sync, in addition to
    // the archive's. NEVER sets no upper end: any time after the rename will do.
    EXPECT_TRUE(Norvak::Test::syncedBetween(calls, out, Norvak::Test::deviceOf(out), renamed->ended,
                                            DurableCall::NEVER))
        << "the archive's folder is not synced after the rename\n"
        << trace;
}

// A power cut never leaves a registered user with empty or missing files.
// As the kernel sees the restore: every file it writes is covered by a sync
// that begins after its last write has returned, and its folder by one that
// begins after the last file is made in it, both over before the folder
// moves into place; the data folder is synced after the move and before the
// user is registered.
TEST_F(BackupManagerTest, ARestoreIsOnTheDiskBeforeItsUserIsRegistered) {
    using Norvak::Test::DurableCall;
    using Kind = DurableCall::Kind;
    makeAnna();
    const std::string zip = (root / "out" / "Anna.zip").string();
    ASSERT_TRUE(backups->writeBackup(zip));
    const std::optional<std::vector<DurableCall>> traced = Norvak::Test::traceDurableCalls([&] {
        if (!backups->restore(zip))
            ::_exit(1);
    });
    ASSERT_TRUE(traced) << "the restore could not be traced, or it failed";
    const std::vector<DurableCall>& calls = *traced;
    const fs::path data = fs::canonical(root / "data");
    const dev_t device = Norvak::Test::deviceOf(data);
    const std::string trace = Norvak::Test::describe(calls, data.string());
    // The first call of that kind on that path (or to that target), after `from`.
    const auto find = [&](const DurableCall* from, Kind kind, const fs::path& path) -> const DurableCall* {
        for (const DurableCall& c : calls)
            if (c.kind == kind && (!from || c.begun > from->begun) &&
                fs::path(kind == Kind::Rename ? c.target : c.path) == path)
                return &c;
        return nullptr;
    };
    // As with the backup, the move gives away the work folder: everything the restore wrote is
    // looked up under the path it was moved from.
    const DurableCall* moved = find(nullptr, Kind::Rename, data / "Anna(1)");
    ASSERT_TRUE(moved) << "the folder never moved into place\n" << trace;
    const fs::path staging = moved->path;

    // Each file made in the folder, with when its last change returned.
    std::map<std::string, std::uint64_t> lastChange;
    // Kept apart from the last change, because creating a file alters the folder's entries while
    // writing to it does not. The folder's sync is measured from the last creation.
    std::uint64_t lastMade = 0;
    for (const DurableCall& c : calls) {
        const fs::path path = c.path;
        // Leaves out calls that begin after the move, files in other folders, and calls that
        // neither create nor write.
        if (c.begun > moved->begun || path.parent_path() != staging ||
            (c.kind != Kind::Create && c.kind != Kind::Write))
            continue;
        // A name seen for the first time starts at 0, so the maximum becomes the end of its first
        // call and then moves on with each later one.
        std::uint64_t& last = lastChange[path.filename().string()];
        last = std::max(last, c.ended);
        if (c.kind == Kind::Create)
            lastMade = std::max(lastMade, c.ended);
    }
    std::set<std::string> made;
    for (const auto& [name, at] : lastChange)
        made.insert(name);
    // The marker is made in the work folder along with the files. It is gone from a finished
    // restore, as the exact listings in the other tests show.
    EXPECT_EQ(made, (std::set<std::string>{"1.dat", "2.dat", "3.dat", "User.nud", UserFolder::RESTORE_MARK}))
        << trace;
    for (const auto& [name, at] : lastChange) {
        // The mark holds nothing: its entry is the folder's to sync.
        if (name == UserFolder::RESTORE_MARK)
            continue;
        EXPECT_TRUE(Norvak::Test::syncedBetween(calls, staging / name, device, at, moved->begun))
            << name << " is not synced between its last write and the move\n"
            << trace;
    }
    EXPECT_TRUE(Norvak::Test::syncedBetween(calls, staging, device, lastMade, moved->begun))
        << "the folder is not synced between its last file and the move\n"
        << trace;

    // The registration shows as the application file being renamed into place. The search starts
    // after the move, so an earlier saving of that file is not taken for it.
    const DurableCall* registered = find(moved, Kind::Rename, data / ApplicationData::FILE_NAME);
    ASSERT_TRUE(registered) << "the user was never registered\n" << trace;
    EXPECT_TRUE(Norvak::Test::syncedBetween(calls, data, device, moved->ended, registered->begun))
        << "the data folder is not synced between the move and the registration\n"
        << trace;
}

// The restored folder takes its place only where nothing is: a folder that
// appears under its name between the check and the move stays as it was.
TEST_F(BackupManagerTest, AFolderThatAppearsUnderTheRestoredNameIsNeitherReplacedNorMerged) {
    makeAnna();
    const std::string zip = (root / "out" / "Anna.zip").string();
    ASSERT_TRUE(backups->writeBackup(zip));
    const fs::path taken = root / "data" / "Anna(1)";
    // The empty folder matters in its own right: a plain rename of a folder onto an empty one
    // silently replaces it, while onto one with files it fails. Both must be left as they are.
    const std::map<std::string, std::string> cases[] = {{}, {{"keep.txt", "somebody's"}}};
    for (const auto& files : cases) {
        SCOPED_TRACE(files.empty() ? "an empty folder" : "a folder with a file");
        bool appeared = false;
        const auto outcome = Norvak::Test::traceFileChanges(
            [&] { backups->restore(zip); },
            [&](std::size_t, const Norvak::Test::FileChange& change) {
                // Reacts to the rename whose target is the restored name, after the restore has
                // found that name free. The flag keeps the folder from being made again should the
                // rename be tried once more.
                if (change.isRename() && change.path == taken.string() && !appeared) {
                    fs::create_directory(taken);
                    for (const auto& [name, bytes] : files)
                        writeBytes((taken / name).string(), bytes);
                    appeared = true;
                }
                return Norvak::Test::AtCall::Go;
            });
        // The restore is not killed here; it must come to its own end with the name taken.
        EXPECT_EQ(outcome, Norvak::Test::KillOutcome::Finished);
        ASSERT_TRUE(appeared);
        EXPECT_EQ(filesOf(taken), files);
        EXPECT_EQ(namesIn(taken).size(), files.size());
        ApplicationData data;
        AppManager next(data, nullptr, dataFolder);
        EXPECT_FALSE(next.hasUser("Anna(1)"));
        // The work folder that could not be moved must be gone as well, so just the folder made by
        // the test stands beside Anna's.
        EXPECT_EQ(dataNames(), (std::set<std::string>{"Anna", "Anna(1)", ApplicationData::FILE_NAME}));
        // Frees the name again, so that the next case finds it unused when its restore begins.
        fs::remove_all(taken);
    }
}

TEST_F(BackupManagerTest, CancelAndAnUnwritableTargetLeaveNothing) {
    makeAnna();
    const std::string zip = (root / "out" / "Anna.zip").string();
    ASSERT_TRUE(backups->writeBackup(zip));
    // Kept to show below that a cancelled second backup to the same path leaves the first one byte
    // for byte as it was.
    const std::string good = readFile(zip);
    const std::set<std::string> before = dataNames();

    // Cancels at the start of the progress. The setting stays for the import below, so both
    // directions are tried: a cancelled backup reports 4166, a cancelled restore 4167.
    dialogs.cancelAt = 0;
    dialogs.backupAnswer = (root / "out" / "cancelled.zip").string();
    backups->backup();
    EXPECT_EQ(shown.shown, std::vector<std::string>{StringManager::getString(4166)});
    EXPECT_EQ(namesIn(root / "out"), std::set<std::string>{"Anna.zip"});

    shown.shown.clear();
    dialogs.restoreAnswer = zip;
    backups->importBackup();
    EXPECT_EQ(shown.shown, std::vector<std::string>{StringManager::getString(4167)});
    EXPECT_EQ(dataNames(), before);
    EXPECT_EQ(userNames(), (std::vector<std::string>{"Anna", "New User"}));

    // A folder that is not there, and an existing archive replaced only when the new one is whole.
    dialogs.cancelAt = 2;
    shown.shown.clear();
    EXPECT_FALSE(backups->writeBackup((root / "out" / "missing" / "x.zip").string()));
    EXPECT_EQ(shown.shown, std::vector<std::string>{StringManager::getString(4166)});
    EXPECT_EQ(namesIn(root / "out"), std::set<std::string>{"Anna.zip"});
    dialogs.cancelAt = 0;
    shown.shown.clear();
    // The same path as the good archive. Since the new one is cancelled, the old bytes must remain
    // and no work file may lie beside them.
    EXPECT_FALSE(backups->writeBackup(zip));
    EXPECT_EQ(readFile(zip), good);
    EXPECT_EQ(namesIn(root / "out"), std::set<std::string>{"Anna.zip"});
}

TEST_F(BackupManagerTest, AUserWithoutFilesWritesNoArchive) {
    create("Anna");
    // Removes what creating the user wrote but keeps the folder and the registered user, so the
    // backup finds a user with nothing to pack. It must fail without leaving an empty archive or a
    // work file.
    for (const auto& e : fs::directory_iterator(root / "data" / "Anna"))
        fs::remove(e.path());
    EXPECT_FALSE(backups->writeBackup((root / "out" / "x.zip").string()));
    EXPECT_TRUE(namesIn(root / "out").empty());
}

} // namespace
