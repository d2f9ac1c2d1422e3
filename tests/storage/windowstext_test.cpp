/*
 * Opens fixture files through ApplicationData, UserData and TrainingLog and checks that names and
 * notes come out as UTF-8. Each test works on copies in the temporary folder, so the fixtures stay
 * as they are. The first test also saves and compares the bytes, since conversion belongs to
 * reading only.
 */
#include "storage/applicationdata.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "storagetestutil.h"
#include "toolkit/textencoding.h"

using namespace Norvak::Training;
using Norvak::SwToolkit::isValidUtf8;

// Files written by the Windows program keep the texts of their records in
// Windows-1252; they are shown as UTF-8 and written back as they were read.
class WindowsTextTest : public TempFolderTest {
protected:
    // The data folder is static state that would otherwise carry over into later tests.
    void TearDown() override {
        ApplicationData::setDataFolder("");
        TempFolderTest::TearDown();
    }
    // Returns the path of the copy; copy_file throws if the target already exists.
    std::string copyFixture(const std::string& name, const std::string& as) {
        const std::string target = path(as);
        std::filesystem::copy_file(std::string(ZOLT_FIXTURES) + "/logfile/" + name, target);
        return target;
    }
};

TEST_F(WindowsTextTest, UserAndFolderNamesOfTheUsersListAreShownAsUtf8) {
    const std::string p = copyFixture("cp1252-users.nad", ApplicationData::FILE_NAME);
    const std::string before = readBytes(p);
    // Must come before ApplicationData is built, which takes no path and finds its file through
    // this folder.
    ApplicationData::setDataFolder(dir.string() + "/");
    {
        ApplicationData app;
        const auto users = app.allUsers()->get();
        ASSERT_EQ(users.size(), 2u);
        EXPECT_EQ(users[0].nameText(), "J\xC3\xBCrgen");
        EXPECT_EQ(users[0].folderText(), "J\xC3\xBCrgen\\");
        EXPECT_EQ(users[1].nameText(), "Zo\xC3\xAB"); // UTF-8 stays as it is
        EXPECT_EQ(users[1].folderText(), "Zo\xC3\xAB\\");
        app.currentUser()->set(2);
        EXPECT_TRUE(app.save());
    }
    // The stored bytes are not converted: other installations read this file.
    std::string expected = before;
    // Both strings are 13 characters long, so the text keeps its length and the header number
    // needs no change.
    expected.replace(expected.find("CURRENTUSER 1"), 13, "CURRENTUSER 2");
    EXPECT_EQ(readBytes(p), expected);
}

TEST_F(WindowsTextTest, ActivityNamesAndLapNotesAreShownAsUtf8) {
    {
        UserData user(copyFixture("cp1252-user.nud", UserData::FILE_NAME));
        const auto activities = user.activities()->get();
        ASSERT_EQ(activities.size(), 1u);
        EXPECT_EQ(activities[0].nameText(), "Gel\xC3\xA4ndelauf");
        EXPECT_EQ(activities[0].colour, 0x00336699);
        char name[64];
        user.userName()->getText(name, sizeof name);
        EXPECT_STREQ(name, "J\xC3\xBCrgen");
    }
    copyFixture("cp1252-log.dat", "7.dat");
    TrainingLog log(path("7"));
    const auto laps = log.laps()->get();
    ASSERT_EQ(laps.size(), 1u);
    // The dash is byte 96 in Windows-1252 but a control character in Latin-1, so this tells the
    // two encodings apart.
    EXPECT_EQ(laps[0].notesText(), "Steigung \xE2\x80\x93 \xC2\xBCKilometer");
    EXPECT_TRUE(isValidUtf8(laps[0].notesText()));
    EXPECT_EQ(laps[0].avgHr, 150);
}
