/*
 * Checks how the current user and the user list are stored, down to single bytes, and what happens
 * with long names, a damaged list or no data folder. Most tests write through one ApplicationData
 * in an inner scope and then look at the file or at a second object. The data folder is static
 * state shared by all of them, so the fixture clears it after each test.
 */
#include "storage/applicationdata.h"
#include "storagetestutil.h"

using Norvak::Training::ApplicationData;
using Norvak::Training::ApplicationDataStruct;

class ApplicationDataTest : public TempFolderTest {
protected:
    // The data folder would otherwise still name this test's folder when the next test starts.
    void TearDown() override {
        ApplicationData::setDataFolder("");
        TempFolderTest::TearDown();
    }
    static ApplicationDataStruct user(int id, const std::string& name) {
        ApplicationDataStruct u;
        u.id = id;
        u.setName(name);
        u.setFolder(name + "\\");
        return u;
    }
};

// The size is an 8-byte header, records of 24 and 27 bytes, and two users of 68 bytes: 8 + 24 + 27
// + 136 = 195.
TEST_F(ApplicationDataTest, TwoUsersMakeThe195ByteFile) {
    ApplicationData::setDataFolder(dir.string() + "/");
    EXPECT_EQ(ApplicationData::filePath(), dir.string() + "/KelvadoZolt.nad");
    {
        ApplicationData app;
        EXPECT_EQ(app.currentUser()->get(), 0);
        EXPECT_TRUE(app.allUsers()->get().empty());
        app.currentUser()->set(1);
        app.allUsers()->set({user(1, "Alice"), user(2, "Bobby")});
        EXPECT_TRUE(app.save());
    }
    const std::string bytes = readBytes(ApplicationData::filePath());
    ASSERT_EQ(bytes.size(), 195u);
    EXPECT_EQ(bytes.substr(0, 59),
              header(59) + "@INTVALUE CURRENTUSER 1\x1E" + "@BYTEVECTOR ALLUSERS 136 0\x1E");
    // The second user: id 2, then the name, then its folder with a backslash.
    const std::string second = bytes.substr(59 + 68, 68);
    // A user is a 4-byte id, lowest byte first, then name and folder of 32 bytes each, at offsets
    // 4 and 36.
    EXPECT_EQ(second.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
    EXPECT_EQ(second.substr(4, 6), std::string("Bobby\0", 6));
    EXPECT_EQ(second.substr(36, 7), std::string("Bobby\\\0", 7));

    ApplicationData again;
    EXPECT_EQ(again.currentUser()->get(), 1);
    const auto users = again.allUsers()->get();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].nameText(), "Bobby");
    EXPECT_EQ(users[1].folderText(), "Bobby\\");
}

TEST_F(ApplicationDataTest, ThirtyOneCharacterNamesFillTheFieldWithTheirNul) {
    ApplicationDataStruct u;
    u.setName(std::string(40, 'n'));
    u.setFolder(std::string(31, 'f'));
    EXPECT_EQ(u.nameText(), std::string(31, 'n'));
    EXPECT_EQ(u.name[31], '\0');
    EXPECT_EQ(u.folder[31], '\0');
    unsigned char raw[68];
    Norvak::Storage::RawCodec<ApplicationDataStruct>::encode(u, raw);
    // Offsets 35 and 67 are the last bytes of the two text fields; 34 holds the 31st character of
    // the name.
    EXPECT_EQ(raw[35], 0);
    EXPECT_EQ(raw[67], 0);
    EXPECT_EQ(raw[34], 'n');
    // A name is never cut inside a character.
    u.setName(std::string(30, 'a') + "\xC3\xB6");
    // The two-byte character would need bytes 31 and 32, but only 31 are free, so it is dropped
    // whole.
    EXPECT_EQ(u.nameText(), std::string(30, 'a'));
}

// 100 bytes are not a multiple of the 68-byte record, so no user is taken from them.
TEST_F(ApplicationDataTest, AUserListThatIsNotWholeRecordsReadsEmptyAndStaysInTheFile) {
    const std::string p = path("KelvadoZolt.nad");
    const std::string text = "@INTVALUE CURRENTUSER 3\x1E@BYTEVECTOR ALLUSERS 100 0\x1E";
    writeBytes(p, header(static_cast<std::uint32_t>(8 + text.size())) + text + std::string(100, 'x'));
    ApplicationData::setDataFolder(dir.string() + "/");
    {
        ApplicationData app;
        EXPECT_TRUE(app.allUsers()->get().empty());
        app.currentUser()->set(4);
        EXPECT_TRUE(app.save());
    }
    // The file was rewritten, and the list it could not read went back as it was.
    std::string changed = text;
    changed.replace(changed.find("CURRENTUSER 3"), 13, "CURRENTUSER 4");
    EXPECT_EQ(readBytes(p),
              header(static_cast<std::uint32_t>(8 + changed.size())) + changed + std::string(100, 'x'));
}

TEST_F(ApplicationDataTest, WithoutADataFolderNothingIsReadOrWritten) {
    // The working folder is the test's folder, so a file in it would show.
    const auto working = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "data");
    std::filesystem::current_path(dir);
    ApplicationData::setDataFolder((dir / "data").string() + "/");
    ApplicationData::setDataFolder(""); // set, then taken back
    EXPECT_EQ(ApplicationData::filePath(), "");
    {
        ApplicationData app;
        EXPECT_EQ(app.currentUser()->get(), 0);
        // With no file to write to, a save with a pending change still reports success.
        app.currentUser()->set(5);
        EXPECT_TRUE(app.save());
    }
    // The working folder belongs to the whole process, so it is put back before the checks.
    std::filesystem::current_path(working);
    EXPECT_FALSE(std::filesystem::exists(dir / ApplicationData::FILE_NAME));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "data"));
}
