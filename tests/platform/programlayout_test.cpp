// The upload's client and the help, run from copies of the program's files
// laid out as users keep them, load and open only what no other user could
// have put in their way, and say which file they refused and why.
#include "programfilestestutil.h"
#include "qttestapp.h"
#include "sim/webvoserver.h"

#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using Norvak::Sim::WebvoServer;
using Norvak::Test::copyFile;
using Norvak::Test::DriverReport;
using Norvak::Test::field;
using Norvak::Test::makeFile;
using Norvak::Test::makeFolder;
using Norvak::Test::makeLink;
using Norvak::Test::OtherUser;

// The cases compare paths as plain text, and the first one builds its expected module and page
// from BUILD, so BUILD has to be spelled the way the driver prints its own paths.
const fs::path BUILD = ZOLT_BUILD_DIR;
const fs::path DRIVER = ZOLT_PROGRAM_FILES_DRIVER;
// These names serve both to find the files in the build and to place them in the copies. The
// expected texts below also spell them out, so a new name has to be changed there too.
constexpr const char* MODULE = "kelvadozolt-http.so";
constexpr const char* PAGE = "KelvadoZolt_EN.html";

// The driver, the module and the help page in a program's folder of its own.
void copyOfTheProgram(const fs::path& folder, uid_t owner, gid_t group) {
    // The checks here are EXPECT, so a step that fails is recorded and the layout goes on; the
    // tests notice it afterwards by comparing failedParts() from before and after. The folder
    // comes first because copyFile does not create the folder it copies into.
    EXPECT_TRUE(makeFolder(folder, 0755, owner, group));
    EXPECT_TRUE(copyFile(DRIVER, folder / "programfilesdriver", 0755, owner, group));
    EXPECT_TRUE(copyFile(BUILD / MODULE, folder / MODULE, 0644, owner, group));
    EXPECT_TRUE(makeFolder(folder / "help", 0755, owner, group));
    EXPECT_TRUE(copyFile(BUILD / "help" / PAGE, folder / "help" / PAGE, 0644, owner, group));
}

// The driver and the help page as an install lays them out under `prefix`,
// the module too where `withModule`; all root's.
void installedCopy(const fs::path& prefix, bool withModule) {
    // makeFolder sets the mode of the last folder of a path alone. Parents created on the way,
    // such as the prefix itself, "lib" and "share", keep what the umask leaves.
    EXPECT_TRUE(makeFolder(prefix / "bin", 0755));
    EXPECT_TRUE(copyFile(DRIVER, prefix / "bin/programfilesdriver", 0755));
    if (withModule) {
        EXPECT_TRUE(makeFolder(prefix / "lib/kelvadozolt", 0755));
        EXPECT_TRUE(copyFile(BUILD / MODULE, prefix / "lib/kelvadozolt" / MODULE, 0644));
    }
    EXPECT_TRUE(makeFolder(prefix / "share/kelvadozolt/help", 0755));
    EXPECT_TRUE(copyFile(BUILD / "help" / PAGE, prefix / "share/kelvadozolt/help" / PAGE, 0644));
}

// Provides what both tests need before they run: a second user to plant files as, and a server in
// this process that answers the driver's upload. The skip comes before the server listens, and
// since it keeps the test body from running, the tests may dereference `other` without checking it
// again.
class ProgramLayoutTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        other = Norvak::Test::otherUser();
        if (::geteuid() != 0 || !other)
            GTEST_SKIP() << "planting files of another user needs root and the user nobody";
        ASSERT_TRUE(server.listen());
        // Status 200 is what a successful upload shows in the report as "answered 200".
        server.setReply(200, "reply");
    }

    std::optional<OtherUser> other;
    WebvoServer server;
};

// The failures the running test has had so far.
int failedParts() {
    // The count covers the whole test so far, mismatches of earlier cases included, so only a
    // difference says something about one layout. If the first case left two failures, the second
    // starts at 2, and its layout went well when the count is still 2 afterwards.
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        failed += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

// One layout and the exact report expected from it. A "-" must really be printed by the driver: a
// line it leaves out reads "(none)" and fails the comparison. Line breaks are written "\\n" in the
// expected texts because the report holds a backslash and an n there.
struct LayoutCase {
    const char* name;
    // Lays the files out under the test's folder; answers the driver to run.
    std::function<fs::path(const OtherUser&, const fs::path&)> layOut;
    // True runs the driver as nobody; false leaves it running as root. The cases about folders
    // that may not be entered need true, since modes such as 0700 do not hold root back.
    bool asOtherUser;
    // What the driver should say, "@" standing for the test's folder.
    std::string module;
    std::string upload;
    std::string page;
    std::string help;
};

TEST_F(ProgramLayoutTest, EachCopyUsesItsOwnFilesAndRefusesPlantedOnes) {
    const std::string built = BUILD.string();
    const LayoutCase cases[] = {
        {"run from the build", [](const OtherUser&, const fs::path&) { return DRIVER; }, false,
         built + "/" + MODULE, "answered 200", built + "/help/" + PAGE, "-"},
        {"a copy in a folder of the user's own",
         [](const OtherUser&, const fs::path& dir) {
             copyOfTheProgram(dir / "copy", 0, 0);
             return dir / "copy/programfilesdriver";
         },
         false, "@/copy/kelvadozolt-http.so", "answered 200", "@/copy/help/KelvadoZolt_EN.html", "-"},
        {"a user's own copy in a sticky folder, run by that user",
         [](const OtherUser& other, const fs::path& dir) {
             // The sticky bit lets users make entries here but not rename or remove those of
             // others. That is why a folder writable by all is accepted above the copy here, while
             // the plain 0777 folder of a later case is refused.
             EXPECT_TRUE(makeFolder(dir / "tmp", 01777));
             copyOfTheProgram(dir / "tmp/kz", other.uid, other.gid);
             return dir / "tmp/kz/programfilesdriver";
         },
         true, "@/tmp/kz/kelvadozolt-http.so", "answered 200", "@/tmp/kz/help/KelvadoZolt_EN.html", "-"},
        // Another user put a working module and a page where a copy alone in
        // a folder of a sticky folder looks for installed ones.
        {"a lone copy under files another user planted",
         [](const OtherUser& other, const fs::path& dir) {
             const uid_t u = other.uid;
             const gid_t g = other.gid;
             EXPECT_TRUE(makeFolder(dir / "tmp", 01777));
             EXPECT_TRUE(makeFolder(dir / "tmp/kz", 0755));
             // The driver stands alone in "kz", with no module or help beside it, so the search
             // goes on to the installed places next to that folder: "tmp/lib/kelvadozolt" and
             // "tmp/share/kelvadozolt/help".
             EXPECT_TRUE(copyFile(DRIVER, dir / "tmp/kz/programfilesdriver", 0755));
             // Each level is made and given away by its own call. Were "tmp/lib" created merely as
             // a parent of the next folder it would stay root's, and the refusal expected below
             // names "tmp/lib" itself.
             EXPECT_TRUE(makeFolder(dir / "tmp/lib", 0755, u, g));
             EXPECT_TRUE(makeFolder(dir / "tmp/lib/kelvadozolt", 0755, u, g));
             // A real module is planted, not a dummy, so a driver that wrongly accepted it could
             // complete the upload and the case would fail instead of passing on a load error.
             EXPECT_TRUE(copyFile(BUILD / MODULE, dir / "tmp/lib/kelvadozolt" / MODULE, 0644, u, g));
             for (const char* folder : {"tmp/share", "tmp/share/kelvadozolt", "tmp/share/kelvadozolt/help"})
                 EXPECT_TRUE(makeFolder(dir / folder, 0755, u, g));
             EXPECT_TRUE(makeFile(dir / "tmp/share/kelvadozolt/help" / PAGE, "<html></html>", 0644, u, g));
             return dir / "tmp/kz/programfilesdriver";
         },
         false, "-",
         "failed: @/tmp/lib/kelvadozolt/kelvadozolt-http.so is not used, because @/tmp/lib belongs to "
         "another "
         "user (nobody).",
         "@/tmp/share/kelvadozolt/help/KelvadoZolt_EN.html",
         "This help page is not opened, because @/tmp/share belongs to another user (nobody):\\n"
         "@/tmp/share/kelvadozolt/help/KelvadoZolt_EN.html"},
        {"a copy in a folder others may write, its files replaced by another user",
         [](const OtherUser& other, const fs::path& dir) {
             copyOfTheProgram(dir / "shared", 0, 0);
             // Opens the existing folder to all, without the sticky bit. This has to follow
             // copyOfTheProgram, which sets it to 0755. The expected messages blame this folder
             // and not the owner of the replaced files.
             EXPECT_TRUE(makeFolder(dir / "shared", 0777));
             EXPECT_TRUE(copyFile(BUILD / MODULE, dir / "shared" / MODULE, 0644, other.uid, other.gid));
             EXPECT_TRUE(makeFile(dir / "shared/help" / PAGE, "<html></html>", 0644, other.uid, other.gid));
             return dir / "shared/programfilesdriver";
         },
         false, "-",
         "failed: @/shared/kelvadozolt-http.so is not used, because all users may change @/shared.",
         "@/shared/help/KelvadoZolt_EN.html",
         "This help page is not opened, because all users may change @/shared:\\n"
         "@/shared/help/KelvadoZolt_EN.html"},
        // What the user may not look at is there all the same: it is named
        // with the system's reason, never as missing.
        {"a copy whose module links into a folder the user may not enter",
         [](const OtherUser&, const fs::path& dir) {
             copyOfTheProgram(dir / "copy", 0, 0);
             EXPECT_TRUE(makeFolder(dir / "closed", 0700));
             EXPECT_TRUE(copyFile(BUILD / MODULE, dir / "closed" / MODULE, 0644));
             // The copied module has to go first, because a link cannot be created over an
             // existing name.
             fs::remove(dir / "copy" / MODULE);
             // The relative target is resolved from the link's own folder, so it leads from "copy"
             // to "closed". The expected message names the link as the file not used and the
             // target as what could not be checked.
             EXPECT_TRUE(makeLink(dir / "copy" / MODULE, std::string("../closed/") + MODULE));
             return dir / "copy/programfilesdriver";
         },
         true, "-",
         "failed: @/copy/kelvadozolt-http.so is not used, because @/closed/kelvadozolt-http.so could not be "
         "checked (Permission denied).",
         "@/copy/help/KelvadoZolt_EN.html", "-"},
        {"an install whose lib and share folders the user may not enter",
         [](const OtherUser&, const fs::path& dir) {
             installedCopy(dir / "prefix", true);
             // The folders are closed only once they are filled. Mode 0700 on "lib" stops nobody
             // from looking at anything inside it, which is why the message names
             // "lib/kelvadozolt", the first entry that cannot be examined, and not "lib".
             EXPECT_TRUE(makeFolder(dir / "prefix/lib", 0700));
             EXPECT_TRUE(makeFolder(dir / "prefix/share", 0700));
             return dir / "prefix/bin/programfilesdriver";
         },
         true, "-",
         "failed: @/prefix/lib/kelvadozolt/kelvadozolt-http.so is not used, because @/prefix/lib/kelvadozolt "
         "could not be checked (Permission denied).",
         "@/prefix/share/kelvadozolt/help/KelvadoZolt_EN.html",
         "This help page is not opened, because @/prefix/share/kelvadozolt could not be checked (Permission "
         "denied):\\n@/prefix/share/kelvadozolt/help/KelvadoZolt_EN.html"},
        // Every place looked at is named.
        {"an install without its module",
         [](const OtherUser&, const fs::path& dir) {
             // With no module anywhere, the message lists both places in the order they are
             // searched: beside the driver, then under "lib".
             installedCopy(dir / "prefix", false);
             return dir / "prefix/bin/programfilesdriver";
         },
         false, "-",
         "failed: @/prefix/bin/kelvadozolt-http.so is not there, nor is "
         "@/prefix/lib/kelvadozolt/kelvadozolt-http.so",
         "@/prefix/share/kelvadozolt/help/KelvadoZolt_EN.html", "-"},
        {"an install without its help",
         [](const OtherUser&, const fs::path& dir) {
             installedCopy(dir / "prefix", true);
             // With the installed page gone too, the page reported is the first place searched,
             // "bin/help", and the help text lists both places.
             fs::remove_all(dir / "prefix/share");
             return dir / "prefix/bin/programfilesdriver";
         },
         false, "@/prefix/lib/kelvadozolt/kelvadozolt-http.so", "answered 200",
         "@/prefix/bin/help/KelvadoZolt_EN.html",
         "This help page cannot be found:\\n@/prefix/bin/help/KelvadoZolt_EN.html\\n"
         "@/prefix/share/kelvadozolt/help/KelvadoZolt_EN.html"},
    };
    int number = 0;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A numbered folder for each case keeps leftovers apart: the third and fourth cases both
        // make a "tmp/kz", but under "3" and "4".
        const fs::path folder = dir / std::to_string(++number);
        ASSERT_TRUE(makeFolder(folder, 0755));
        const auto fill = [&](std::string text) {
            // Replaces each "@" in turn, so a message naming two paths is filled in completely. In
            // the third case "@/tmp/kz" becomes the test's folder followed by "/3/tmp/kz".
            for (std::string::size_type at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, folder.string());
            return text;
        };
        const int failedBefore = failedParts();
        const fs::path driver = c.layOut(*other, folder);
        // A fatal check, because a report from a half-made layout would say nothing about the
        // driver. It ends the whole test, later cases included.
        ASSERT_EQ(failedParts(), failedBefore) << "the files could not be laid out";
        // In the sticky folder case this folder belongs to nobody, who can therefore write the
        // reply. In the other two cases run as nobody it is root's, but there the upload is
        // expected to fail over the module.
        const fs::path reply = driver.parent_path() / "reply.dat";
        const DriverReport report = Norvak::Test::runDriver(
            QString::fromStdString(driver.string()), server.baseUrl() + "/upload",
            QString::fromStdString(reply.string()), c.asOtherUser ? other : std::nullopt);
        const std::string output = field(report, "output");
        // A refusal still ends with exit code 0. Anything else, such as "crashed" or a text
        // beginning "not started: ", stops here, since the fields below would then mostly read
        // "(none)".
        ASSERT_EQ(field(report, "exit"), "0") << output;
        EXPECT_EQ(field(report, "module"), fill(c.module)) << output;
        EXPECT_EQ(field(report, "upload"), fill(c.upload)) << output;
        EXPECT_EQ(field(report, "page"), fill(c.page)) << output;
        EXPECT_EQ(field(report, "help"), fill(c.help)) << output;
    }
}

// A user whose files her umask 002 leaves writable by her group: where the
// group is hers alone, as where each user has a group of their own, her copy
// uses its module, its help and its language files; where she shares the
// group with another user, they are refused, naming the group.
TEST_F(ProgramLayoutTest, AGroupOfOnesOwnIsTheOwnersAndASharedOneIsNamed) {
    namespace Accounts = Norvak::Test::TestAccounts;
    const OtherUser alice{Accounts::ALICE, Accounts::ALICE_GROUP};
    const struct {
        const char* name;
        // The group given to her folders and files. Alice owns them in both cases and runs with
        // the same ids, so the files' group is the one thing that differs.
        gid_t group;
        std::string module;
        std::string upload;
        std::string help;
        std::string languages;
    } cases[] = {
        {"her own group", Accounts::ALICE_GROUP, "@/home/alice/kz/kelvadozolt-http.so", "answered 200", "-",
         "de"},
        {"a group shared with bob", Accounts::TEAM, "-",
         "failed: @/home/alice/kz/kelvadozolt-http.so is not used, because the group team may change "
         "@/home/alice.",
         "This help page is not opened, because the group team may change @/home/alice:\\n"
         "@/home/alice/kz/help/KelvadoZolt_EN.html",
         "-"},
    };
    ASSERT_TRUE(makeFolder(dir / "accounts", 0755));
    // Written once, outside the folders of the cases, and used by both runs.
    ASSERT_TRUE(Accounts::writeFiles(dir / "accounts"));
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / ("group" + std::to_string(++number));
        const auto fill = [&](std::string text) {
            for (std::string::size_type at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, folder.string());
            return text;
        };
        // As umask 002 leaves what she makes: her folders 775, her files 664.
        const fs::path kz = folder / "home/alice/kz";
        const int failedBefore = failedParts();
        // "home" stays root's and closed to group writes, so the first folder on the way that the
        // group may change is "home/alice", the one the refusals name.
        EXPECT_TRUE(makeFolder(folder / "home", 0755));
        // Listed from the outermost inwards and made one by one, because makeFolder sets the mode
        // and owner of the last folder of its path alone.
        for (const fs::path& made : {folder / "home/alice", kz, kz / "help", kz / "lang"})
            EXPECT_TRUE(makeFolder(made, 0775, alice.uid, c.group));
        EXPECT_TRUE(copyFile(DRIVER, kz / "programfilesdriver", 0775, alice.uid, c.group));
        EXPECT_TRUE(copyFile(BUILD / MODULE, kz / MODULE, 0664, alice.uid, c.group));
        EXPECT_TRUE(copyFile(BUILD / "help" / PAGE, kz / "help" / PAGE, 0664, alice.uid, c.group));
        // The "de" expected under "languages" is this file's name without its ending.
        EXPECT_TRUE(makeFile(kz / "lang/de.txt", "1\tEins\n", 0664, alice.uid, c.group));
        ASSERT_EQ(failedParts(), failedBefore) << "the files could not be laid out";

        // The switch to alice happens inside the command that puts the accounts in place, so her
        // ids and the group names are looked up in the test's accounts.
        const DriverReport report = Norvak::Test::runDriver(
            QString::fromStdString((kz / "programfilesdriver").string()), server.baseUrl() + "/upload",
            QString::fromStdString((kz / "reply.dat").string()), alice, dir / "accounts");
        const std::string output = field(report, "output");
        // Checked before the exit code is compared with 0, so that trouble with the accounts is
        // reported as such and not as a failure of the driver.
        ASSERT_NE(field(report, "exit"), std::to_string(Accounts::NOT_IN_PLACE))
            << "the test's accounts could not be put in place: " << output;
        ASSERT_EQ(field(report, "exit"), "0") << output;
        EXPECT_EQ(field(report, "module"), fill(c.module)) << output;
        EXPECT_EQ(field(report, "upload"), fill(c.upload)) << output;
        // The same path in both cases: a refused page is still reported as the page, and the
        // refusal shows under "help" alone.
        EXPECT_EQ(field(report, "page"), fill("@/home/alice/kz/help/KelvadoZolt_EN.html")) << output;
        EXPECT_EQ(field(report, "help"), fill(c.help)) << output;
        EXPECT_EQ(field(report, "languages"), c.languages) << output;
    }
}

} // namespace
