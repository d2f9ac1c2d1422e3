/*
 * Checks how UserData keeps one user's settings, activity list, log descriptors and password in a
 * single file. The fixture points the password protection at a key folder inside the temporary
 * folder, a setting made outside any UserData object. Tests either let a UserData write its file,
 * by save or by destruction, or compose the bytes by hand through writeText, and then read them
 * back through a new object. Lists and small values sit in the binary part after the text,
 * addressed by length and offset.
 */
#include "storage/secretprotector.h"
#include "storage/timecodec.h"
#include "storage/userdata.h"
#include "storagetestutil.h"

using namespace Norvak::Training;
using Norvak::Storage::RawCodec;
using Norvak::Storage::SecretProtector::setKeyFolder;
using SpeedUnit = Norvak::Units::TSpeedUnit<char, Norvak::SwToolkit::NullType>::unit_type;
using LengthUnit = Norvak::Units::TLenghtUnit<char, Norvak::SwToolkit::NullType>::unit_type;
using WeightUnit = Norvak::Units::TWeightUnit<char, Norvak::SwToolkit::NullType>::unit_type;

class UserDataTest : public TempFolderTest {
protected:
    // The base must run first, because dir is used right after it. The key folder has to be set
    // before a test stores or reads a password, since the key file is kept there.
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir / "config");
        setKeyFolder((dir / "config").string());
    }
    // The key folder outlives the fixture object, so it is reset here and does not go on naming
    // this test's folder.
    void TearDown() override {
        setKeyFolder("");
        TempFolderTest::TearDown();
    }
    std::string file() const { return path("User.nud"); }
    // Builds a whole file. The header number covers the text plus 8 and leaves out the binary
    // part, where offset 0 is the first byte after the text.
    void writeText(const std::string& text, const std::string& binary = "") {
        writeBytes(file(), header(static_cast<std::uint32_t>(8 + text.size())) + text + binary);
    }
    static std::string text(Norvak::ModelToolkit::ITextModel* m) {
        char buf[4096];
        m->getText(buf, sizeof buf);
        return buf;
    }
};

// No save is called; the end of the block writes the file. A value counts as written once it is
// set, even to 0: MAXHR is there with one byte, whereas keys that were not set are absent.
TEST_F(UserDataTest, ANewUsersFileHoldsTheValuesWrittenAndNothingElse) {
    {
        UserData u(file());
        u.userName()->setText("Anna");
        u.languageId()->set(1);
        u.heightUnit()->set(LengthUnit::cm);
        u.weightUnit()->set(WeightUnit::kg);
        u.speedUnit()->set(SpeedUnit(1));
        u.distanceUnit()->set({});
        u.alwaysConfirmDeletions()->set(true);
        u.manuallyAcceptIncomingConnections()->set(false);
        u.nextLogIndex()->set(1);
        ActivityDataType running;
        running.id = 2;
        running.setName("Running");
        running.colour = 0xFFFF00;
        u.activities()->set({running});
        u.nextActivityIndex()->set(5);
        u.footVrexActivityId()->set(-1);
        u.hrZone1()->set(0);
        u.maxHr()->set(0);
    }
    const std::string bytes = readBytes(file());
    // Byte vectors show their length after the key, so one activity takes 60 bytes. The blank
    // after the number keeps a length such as 600 from matching too.
    for (const char* present : {"USERNAME Anna", "LANGUAGEID 1", "HEIGHTUNIT 1 ", "DISTANCEUNIT 8 ",
                                "ALWAYSCONFIRMDELETIONS 1", "NEXTLOGINDEX 1", "ACTIVITIES 60 ", "MAXHR 1 "})
        EXPECT_NE(bytes.find(present), std::string::npos) << present;
    for (const char* absent :
         {"LOGDESCRIPTORS", "WEBVOUSERNAME", "WEBVOUSERPASSWORD", "GENDER", "BIRTHDAY", "BELTID"})
        EXPECT_EQ(bytes.find(absent), std::string::npos) << absent;
    UserData u(file());
    EXPECT_EQ(text(u.userName()), "Anna");
    ASSERT_EQ(u.activities()->get().size(), 1u);
    EXPECT_EQ(u.activities()->get()[0].nameText(), "Running");
    EXPECT_EQ(u.speedUnit()->get(), SpeedUnit(1));
}

// An activity takes 60 bytes, a log descriptor 40, a belt id 2. In the first case 180 / 60 = 3 and
// 80 / 40 = 2; in the second each length is one off, and the lists read as empty and the belt id
// as 0.
TEST_F(UserDataTest, ListsAndScalarsAreTakenOnlyAtTheirExactLengths) {
    const struct {
        std::size_t activities, descriptors, belt, distanceUnit;
        std::size_t expectActivities, expectDescriptors;
        unsigned short expectBelt;
    } cases[] = {
        {180, 80, 2, 8, 3, 2, 12345},
        {179, 81, 1, 7, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Each offset is the sum of the lengths before it: 0, 180, 260 and 262 in the first case,
        // 0, 179, 260 and 261 in the second.
        const std::string text = "@BYTEVECTOR ACTIVITIES " + std::to_string(c.activities) + " 0\x1E" +
                                 "@BYTEVECTOR LOGDESCRIPTORS " + std::to_string(c.descriptors) + " " +
                                 std::to_string(c.activities) + "\x1E" + "@BYTEVECTOR BELTID " +
                                 std::to_string(c.belt) + " " + std::to_string(c.activities + c.descriptors) +
                                 "\x1E" + "@BYTEVECTOR DISTANCEUNIT " + std::to_string(c.distanceUnit) + " " +
                                 std::to_string(c.activities + c.descriptors + c.belt) + "\x1E";
        // Takes the first c.belt bytes of the literal: two make 0x3039 = 12345 in little-endian
        // order, one is too short for a belt id.
        const std::string binary = std::string(c.activities + c.descriptors, 'a') +
                                   std::string("\x39\x30", c.belt) + std::string(c.distanceUnit, '\x7F');
        writeText(text, binary);
        {
            UserData u(file());
            EXPECT_EQ(u.activities()->get().size(), c.expectActivities);
            EXPECT_EQ(u.logDescriptors()->get().size(), c.expectDescriptors);
            EXPECT_EQ(u.beltId()->get(), c.expectBelt);
            // The result is dropped; the read itself matters, since it must not change the stored
            // bytes.
            u.distanceUnit()->get();
            // A real change, so that save has something to write. The new entry lengthens the text
            // by 25 bytes, yet the old offsets stay right, as they count from the end of the text.
            u.nextLogIndex()->set(9);
            EXPECT_TRUE(u.save());
        }
        // Values read (whole or refused) are written back byte for byte: the
        // distance unit holds no state, so its 8 bytes are not rebuilt from it.
        const std::string added = "@INTVALUE NEXTLOGINDEX 9\x1E";
        EXPECT_EQ(readBytes(file()),
                  header(static_cast<std::uint32_t>(8 + text.size() + added.size())) + text + added + binary)
            << c.activities;
    }
}

// The 40 byte values all differ and none is zero (1, 8, 15 and so on, with 274 wrapping to 18 at
// the end), so a byte that is dropped, zeroed or moved shows up.
TEST_F(UserDataTest, ALogDescriptorKeepsAllItsFortyBytes) {
    std::string raw(40, '\0');
    for (int i = 0; i < 40; ++i)
        raw[i] = static_cast<char>(i * 7 + 1);
    const LogDescriptor d =
        RawCodec<LogDescriptor>::decode(reinterpret_cast<const unsigned char*>(raw.data()));
    unsigned char back[40];
    RawCodec<LogDescriptor>::encode(d, back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 40), raw);

    LogDescriptor e;
    e.logId = 12;
    e.trainingEffect = 3.5;
    e.recycled = 1;
    e.startTime = {2008, 2, 29, 23, 59, 58, 999};
    RawCodec<LogDescriptor>::encode(e, back);
    // Single offsets are pinned here: logId starts at byte 0, recycled at 16 and the start time at
    // 20, year first.
    EXPECT_EQ(back[0], 12);
    EXPECT_EQ(back[16], 1);
    EXPECT_EQ(back[20], 0xD8); // 2008 = 0x07D8, little-endian
    EXPECT_EQ(back[21], 0x07);
    EXPECT_EQ(RawCodec<LogDescriptor>::decode(back), e);
}

// The file starts with a readable password, which must still be understood. Nothing is set before
// the save, so the save must turn the plain entry into a protected one by itself.
TEST_F(UserDataTest, APlainPasswordIsRewrittenProtectedAndStillReadsTheSame) {
    writeText("@STRINGVALUE USERNAME Bo\x1E@STRINGVALUE WEBVOUSERPASSWORD s3cret pass\x1E");
    {
        UserData u(file());
        EXPECT_EQ(text(u.webvoUserPassword()), "s3cret pass");
        EXPECT_TRUE(u.save());
    }
    const std::string bytes = readBytes(file());
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    EXPECT_NE(bytes.find(std::string("WEBVOUSERPASSWORD ") + Norvak::Storage::SecretProtector::MARKER),
              std::string::npos);
    const auto keyFile = dir / "config" / Norvak::Storage::SecretProtector::KEY_FILE_NAME;
    // The mask leaves only the permission bits to compare: the owner may read and write the key
    // file, and nobody else has access.
    EXPECT_EQ(std::filesystem::status(keyFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        UserData u(file());
        EXPECT_EQ(text(u.webvoUserPassword()), "s3cret pass");
        u.webvoUserPassword()->setText("n3w");
    } // written by the destruction, protected as well
    EXPECT_EQ(readBytes(file()).find("n3w"), std::string::npos);
    UserData u(file());
    EXPECT_EQ(text(u.webvoUserPassword()), "n3w");
    // Neither password may turn up in the error log either.
    EXPECT_EQ(errorLog().find("n3w"), std::string::npos);
    EXPECT_EQ(errorLog().find("s3cret"), std::string::npos);
}

// Both failures, a key that is gone and a marked value that cannot be decoded, must give an empty
// text instead of an exception or the raw stored characters.
TEST_F(UserDataTest, APasswordThatCannotBeDecryptedReadsEmpty) {
    {
        UserData u(file());
        u.webvoUserPassword()->setText("hidden");
    }
    // Another user's key (or a lost key) cannot open it.
    std::filesystem::remove(dir / "config" / Norvak::Storage::SecretProtector::KEY_FILE_NAME);
    UserData u(file());
    EXPECT_EQ(text(u.webvoUserPassword()), "");
    // The marker makes the value count as protected, so the two characters behind it must not be
    // shown as if they were a plain password.
    writeText(std::string("@STRINGVALUE WEBVOUSERPASSWORD ") + Norvak::Storage::SecretProtector::MARKER +
              "!!\x1E");
    UserData damaged(file());
    EXPECT_EQ(text(damaged.webvoUserPassword()), "");
}

// Neither building the object nor reading from it may create the missing folder; the check runs
// while u is still alive.
TEST_F(UserDataTest, AMissingFileGivesInitialValues) {
    UserData u(path("nobody/User.nud"));
    EXPECT_EQ(text(u.userName()), "");
    EXPECT_EQ(u.nextLogIndex()->get(), 0);
    EXPECT_TRUE(u.logDescriptors()->get().empty());
    EXPECT_EQ(u.birthday()->get(), Norvak::SwToolkit::time_type{});
    EXPECT_FALSE(std::filesystem::exists(dir / "nobody"));
}
