/*
 * Tests the log file format and the promises LogFile makes about it. A file is a header holding
 * the offset of the binary part, text records that each end in a separator byte, and then the
 * vector elements, which the text records point into by count and offset. The tests mostly write
 * with one LogFile in an inner scope, whose destructor saves pending changes, and then compare
 * bytes or read with another. They cover exact layout, lazy reading of vectors, files changed by
 * other writers, failed saves and how little is kept in memory.
 */
#include "storage/logfile.h"
#include "storagetestutil.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sys/resource.h>
#include <sys/stat.h>

using Norvak::Storage::LogFile;

namespace {
// The byte that ends each record of the text part.
const std::string RS = "\x1E";
}

class LogFileTest : public TempFolderTest {};

TEST_F(LogFileTest, WorkedExampleByteForByte) {
    const std::string p = path("app.nad");
    {
        LogFile f(p);
        // No file exists yet. That is a normal start and not an error; the destructor then creates
        // it.
        EXPECT_FALSE(f.isLoaded());
        f.setInt("CURRENTUSER", 1);
    }
    const std::string small = readBytes(p);
    // 8 header bytes and 24 of text. The header holds 32, the place where binary data would start.
    EXPECT_EQ(small, header(32) + "@INTVALUE CURRENTUSER 1" + RS);
    EXPECT_EQ(small.size(), 32u);
    {
        LogFile f(p);
        EXPECT_TRUE(f.isLoaded());
        std::vector<unsigned char> users(68);
        for (int i = 0; i < 68; ++i)
            users[i] = static_cast<unsigned char>(i);
        f.setByteVector("ALLUSERS", users);
    }
    const std::string big = readBytes(p);
    // The second record adds 26 bytes of text, so the binary part starts at 58, and 58 + 68
    // elements = 126.
    ASSERT_EQ(big.size(), 126u);
    EXPECT_EQ(big.substr(0, 58),
              header(58) + "@INTVALUE CURRENTUSER 1" + RS + "@BYTEVECTOR ALLUSERS 68 0" + RS);
    EXPECT_EQ(static_cast<unsigned char>(big[58]), 0);
    EXPECT_EQ(static_cast<unsigned char>(big[125]), 67);
    LogFile back(p);
    std::vector<unsigned char> users;
    ASSERT_TRUE(back.getByteVector("ALLUSERS", users));
    EXPECT_EQ(users.size(), 68u);
    EXPECT_EQ(users[67], 67);
}

TEST_F(LogFileTest, ScalarsAreWrittenInTheClassicFormAndReadBack) {
    const std::string p = path("values.dat");
    {
        LogFile f(p);
        f.setDouble("HALF", 0.5);
        f.setInt("MINUS", -3);
        f.setBool("YES", true);
        // Blanks at both ends, a double blank and a line break are part of the value and must come
        // back as they were.
        f.setString("TEXT", " two  blanks and a line\r\nend ");
        f.setString("EMPTY", "");
        f.setDouble("TENTH", 0.1);
    }
    const std::string bytes = readBytes(p);
    EXPECT_NE(bytes.find("@FLOATVALUE HALF 0.5" + RS), std::string::npos);
    EXPECT_NE(bytes.find("@INTVALUE MINUS -3" + RS), std::string::npos);
    EXPECT_NE(bytes.find("@BOOLVALUE YES 1" + RS), std::string::npos);
    // An empty string keeps the blank after its key, with the separator right behind it.
    EXPECT_NE(bytes.find("@STRINGVALUE EMPTY " + RS), std::string::npos);
    LogFile f(p);
    double d = 0;
    int i = 0;
    bool b = false;
    // Starts non-empty, so the check for "" below shows that getString() really wrote to it.
    std::string s = "x";
    ASSERT_TRUE(f.getDouble("TENTH", d));
    EXPECT_EQ(d, 0.1); // precision 30 reads back to the same double
    ASSERT_TRUE(f.getInt("MINUS", i));
    EXPECT_EQ(i, -3);
    ASSERT_TRUE(f.getBool("YES", b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(f.getString("TEXT", s));
    EXPECT_EQ(s, " two  blanks and a line\r\nend ");
    ASSERT_TRUE(f.getString("EMPTY", s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(f.getInt("HALF", i)); // the tag is part of the key
}

TEST_F(LogFileTest, StoredNumbersKeepThePointUnderACommaLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because the text that setlocale() returns may be overwritten by the next call.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // C++ streams take their number format from this locale and C functions from the other, so
    // both are switched to the comma.
    std::locale::global(std::locale("de_DE.UTF-8"));
    const std::string p = path("comma.dat");
    {
        LogFile f(p);
        f.setDouble("DISTANCE", 12345.25);
    }
    EXPECT_NE(readBytes(p).find("@FLOATVALUE DISTANCE 12345.25" + RS), std::string::npos);
    LogFile f(p);
    double d = 0;
    EXPECT_TRUE(f.getDouble("DISTANCE", d));
    EXPECT_EQ(d, 12345.25);
    // Setting the global C++ locale also resets the C one, so the saved C locale has to be put
    // back after it.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());
}

// A text part with one record of each awkward sort: an unknown tag, a key used twice, a number
// with blanks and trailing text, a value that is no number, and an empty record. All must be
// written back byte for byte, even where they cannot be read.
TEST_F(LogFileTest, UnknownTagsDuplicateKeysAndUntouchedValuesSurviveASaveUnchanged) {
    const std::string p = path("foreign.dat");
    const std::string text = "@INTVALUE A 1" + RS + "@WHATEVER B some text" + RS + "@INTVALUE A 2" + RS +
                             "@FLOATVALUE C 0.1" + RS + "@UINTVALUE D 4000000000" + RS +
                             "@INTVALUE E  +7 trailing" + RS + "@INTVALUE BAD notanumber" + RS + RS +
                             "@SHORTVECTOR S 2 0" + RS + "@BYTEVECTOR V 3 4" + RS;
    // Four bytes for the two SHORTVECTOR elements, then three for V, whose offset is therefore 4.
    const std::string binary = std::string("\x01\x00\xFF\x7F", 4) + "xyz";
    writeBytes(p, header(static_cast<std::uint32_t>(8 + text.size())) + text + binary);
    {
        LogFile f(p);
        EXPECT_TRUE(f.isLoaded());
        int a = 0;
        ASSERT_TRUE(f.getInt("A", a));
        EXPECT_EQ(a, 1); // the first of two equal keys
        int e = 0;
        ASSERT_TRUE(f.getInt("E", e));
        // Leading blanks and a plus sign are accepted, and reading stops after the digits.
        EXPECT_EQ(e, 7);
        EXPECT_FALSE(f.getInt("BAD", e));
        f.setBool("NEW", false); // something changes, so the file is rewritten
    }
    const std::string added = "@BOOLVALUE NEW 0" + RS;
    // Vector offsets count from the start of the binary part, so the added record changes the
    // header but not the entries of S and V.
    EXPECT_EQ(readBytes(p),
              header(static_cast<std::uint32_t>(8 + text.size() + added.size())) + text + added + binary);
    EXPECT_NE(errorLog().find("Unknown typeTag: @WHATEVER"), std::string::npos);
}

TEST_F(LogFileTest, VectorsAreReadOnlyWhenFirstAskedFor) {
    const std::string p = path("lazy.dat");
    {
        LogFile f(p);
        f.setIntVector("IBI", {800, -1, 2000000000});
        f.setByteVector("HR", {60, 61, 62});
    }
    LogFile f(p);
    // Change the bytes of the second vector on disk after the text part was read.
    std::string bytes = readBytes(p);
    // The last byte of the file is the last HR element, 62 until now. Reading 99 below proves that
    // the elements were not loaded with the text.
    bytes[bytes.size() - 1] = 99;
    writeBytes(p, bytes);
    std::vector<unsigned char> hr;
    ASSERT_TRUE(f.getByteVector("HR", hr));
    EXPECT_EQ(hr, (std::vector<unsigned char>{60, 61, 99}));
    // Once read, the elements come from memory; the file read at the start
    // stays open for the vector not read yet, even when its name is removed.
    std::filesystem::remove(p);
    EXPECT_TRUE(f.getByteVector("HR", hr));
    EXPECT_EQ(hr, (std::vector<unsigned char>{60, 61, 99}));
    std::vector<int> ibi;
    ASSERT_TRUE(f.getIntVector("IBI", ibi));
    EXPECT_EQ(ibi, (std::vector<int>{800, -1, 2000000000}));
}

// The record still has the replaced file open, so its unread vectors come from there. The save
// then writes its own version as a whole, and nothing of the other writer's remains.
TEST_F(LogFileTest, AFileReplacedByAnotherWriterIsNotMixedIntoTheNextSave) {
    const std::string p = path("shared.dat");
    {
        LogFile f(p);
        f.setInt("AVGHR", 140);
        f.setByteVector("HR", {60, 61, 62});
        f.setIntVector("IBI", {800, 810});
    }
    const std::string mine = readBytes(p);
    LogFile f(p); // the vectors are not read yet
    {
        // Another process writes its own version and renames it over the name:
        // a longer text part, so the old offsets point elsewhere in the new file.
        const std::string other = path("other.dat");
        LogFile g(other);
        g.setString("NOTES", std::string(40, 'n'));
        g.setInt("AVGHR", 150);
        g.setByteVector("HR", std::vector<unsigned char>(64, 99));
        g.setIntVector("IBI", std::vector<int>(64, -5));
        ASSERT_TRUE(g.save());
        // The rename takes the name away from the old file, but its contents live on as long as f
        // has it open.
        std::filesystem::rename(other, p);
    }
    f.setInt("AVGHR", 141);
    ASSERT_TRUE(f.save());
    std::string expected = mine;
    // Both texts have nine characters, so sizes and offsets stay as they were.
    expected.replace(expected.find("AVGHR 140"), 9, "AVGHR 141");
    EXPECT_EQ(readBytes(p), expected);
}

// Differs from the test before in that the old file is no longer open, so its vectors are gone for
// good. The record then adopts the new version and lays its unsaved change over it.
TEST_F(LogFileTest, AFileReplacedAfterItsDescriptorWasGivenUpIsReadAgainFromTheNewVersion) {
    const std::string p = path("shared.dat");
    {
        LogFile f(p);
        f.setInt("AVGHR", 140);
        f.setByteVector("HR", {60, 61, 62});
        f.setIntVector("IBI", {800, 810});
    }
    LogFile f(p); // the vectors are not read yet
    // Uses up the descriptors, which makes f give up the one it had on the old file.
    const auto crowd = crowdOutDescriptors(dir.string());
    std::string other;
    {
        // Another process renames its own version over the name; its text
        // part is longer, so the old offsets point elsewhere in it.
        const std::string otherPath = path("other.dat");
        LogFile g(otherPath);
        g.setString("NOTES", std::string(40, 'n'));
        g.setInt("AVGHR", 150);
        g.setByteVector("HR", std::vector<unsigned char>(64, 99));
        g.setIntVector("IBI", std::vector<int>(64, -5));
        ASSERT_TRUE(g.save());
        // Kept as the expected result: the final file must equal it except for the one changed
        // value.
        other = readBytes(otherPath);
        std::filesystem::rename(otherPath, p);
    }
    f.setInt("AVGHR", 141); // a change not saved yet
    // Replacing the file does nothing by itself. The version goes up only when a read finds the
    // new file, as below.
    EXPECT_EQ(f.version(), 0u);

    // The vectors come from the version there is now, never from old offsets in it.
    std::vector<unsigned char> hr;
    ASSERT_TRUE(f.getByteVector("HR", hr));
    EXPECT_EQ(hr, std::vector<unsigned char>(64, 99));
    EXPECT_EQ(f.version(), 1u);
    std::string notes;
    ASSERT_TRUE(f.getString("NOTES", notes));
    EXPECT_EQ(notes, std::string(40, 'n'));
    int avgHr = 0;
    ASSERT_TRUE(f.getInt("AVGHR", avgHr));
    EXPECT_EQ(avgHr, 141) << "the unsaved change stays on top";
    EXPECT_NE(errorLog().find("Read again, another writer replaced it: " + p), std::string::npos);

    // The save writes the other writer's version with this record's change.
    ASSERT_TRUE(f.save());
    std::string expected = other;
    expected.replace(expected.find("AVGHR 150"), 9, "AVGHR 141");
    EXPECT_EQ(readBytes(p), expected);
}

// Saving rewrites the whole file, so it needs the HR elements that were never read. When they
// cannot be fetched the save has to refuse, or it would replace them with something shorter.
TEST_F(LogFileTest, ARecordThatCannotReadItsArraysIsNotSavedOverItsFile) {
    const std::string p = path("keep.dat");
    {
        LogFile f(p);
        f.setByteVector("HR", std::vector<unsigned char>(100, 70));
        f.setInt("AVGHR", 70);
    }
    const std::string good = readBytes(p);
    LogFile f(p);
    // The binary part goes missing (a damaged copy) before the save.
    writeBytes(p, good.substr(0, good.size() - 50));
    f.setInt("AVGHR", 71);
    EXPECT_FALSE(f.save());
    EXPECT_TRUE(f.isModified());
    // Only 50 of the 100 elements are left on disk, and the refused save has not touched them.
    EXPECT_EQ(readBytes(p), good.substr(0, good.size() - 50));
    writeBytes(p, good); // the bytes come back: now the save goes through
    EXPECT_TRUE(f.save());
    LogFile back(p);
    std::vector<unsigned char> hr;
    ASSERT_TRUE(back.getByteVector("HR", hr));
    EXPECT_EQ(hr.size(), 100u);
}

// The failed save must leave the object able to try again: once the folder is back, the same
// LogFile saves its change.
TEST_F(LogFileTest, AFailedSaveKeepsTheOldFileAndTheChanges) {
    // The folder of the file is replaced by a regular file: nothing can be written.
    std::filesystem::create_directories(dir / "user");
    const std::string p = path("user/1.dat");
    {
        LogFile f(p);
        f.setInt("LOGID", 1);
    }
    const std::string old = readBytes(p);
    {
        LogFile f(p);
        f.setInt("LOGID", 2);
        // Moving the folder away keeps the old file whole, so it can be compared after the move
        // back.
        std::filesystem::rename(dir / "user", dir / "moved");
        writeBytes(path("user"), "not a folder");
        EXPECT_FALSE(f.save());
        EXPECT_TRUE(f.isModified());
        std::filesystem::remove(path("user"));
        std::filesystem::rename(dir / "moved", dir / "user");
        EXPECT_EQ(readBytes(p), old);
        EXPECT_TRUE(f.save());
    }
    LogFile back(p);
    int id = 0;
    EXPECT_TRUE(back.getInt("LOGID", id));
    EXPECT_EQ(id, 2);
    EXPECT_NE(errorLog().find("VERIFY("), std::string::npos);
}

// By default SIGXFSZ ends the process when the size limit is passed. With the signal ignored, the
// write returns an error that save() can handle.
TEST_F(LogFileTest, AWriteThatRunsOutOfSpaceKeepsTheOldFile) {
    const std::string p = path("full.dat");
    {
        LogFile f(p);
        f.setInt("LOGID", 1);
    }
    const std::string old = readBytes(p);
    // A file size limit makes the write fail half-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered, because a process may raise that again up to the hard limit
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = true;
    {
        LogFile f(p);
        // 100000 elements go far beyond the 4096 bytes allowed, so the write breaks off part of
        // the way.
        f.setByteVector("HR", std::vector<unsigned char>(100000, 1));
        saved = f.save();
        EXPECT_TRUE(f.isModified());
        // Restored before anything else is written, in particular before the destructor of f
        // saves.
        setrlimit(RLIMIT_FSIZE, &previous);
        EXPECT_EQ(readBytes(p), old);
        f.setByteVector("HR", {}); // leave the file small when the object goes
    }
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved);
    // The new contents are first written under a temporary name. After a failure that file must be
    // gone as well.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Both bytes would break the text part: the separator would end the record early. AFTER and HR
// show that what follows is still found.
TEST_F(LogFileTest, NulAndRecordSeparatorInAStringBecomeBlanks) {
    const std::string p = path("nul.dat");
    {
        LogFile f(p);
        // The literal is split so that the 'c' is not taken as another hex digit of \x1E. The
        // length 5 is given because the text contains a NUL.
        f.setString("NOTES", std::string("a\0b\x1E"
                                         "c",
                                         5));
        f.setInt("AFTER", 5);
        f.setByteVector("HR", {1, 2, 3});
    }
    LogFile f(p);
    std::string s;
    ASSERT_TRUE(f.getString("NOTES", s));
    EXPECT_EQ(s, "a b c");
    int after = 0;
    EXPECT_TRUE(f.getInt("AFTER", after));
    EXPECT_EQ(after, 5);
    std::vector<unsigned char> hr;
    EXPECT_TRUE(f.getByteVector("HR", hr));
    EXPECT_EQ(hr, (std::vector<unsigned char>{1, 2, 3}));
}

TEST_F(LogFileTest, WindowsTextIsReadAsWindows1252) {
    const std::string p = path("cp1252.dat");
    // The first name has the single bytes F6 and 80, which are not valid UTF-8 and are converted
    // to the letter and the euro sign. The second is valid UTF-8 already and stays as it is, so
    // the choice is made for each value and not for the file.
    const std::string text = "@STRINGVALUE USERNAME J\xF6rg \x80" + RS + "@STRINGVALUE OK J\xC3\xB6rg" + RS;
    writeBytes(p, header(static_cast<std::uint32_t>(8 + text.size())) + text);
    LogFile f(p);
    std::string s;
    ASSERT_TRUE(f.getString("USERNAME", s));
    EXPECT_EQ(s, "J\xC3\xB6rg \xE2\x82\xAC");
    ASSERT_TRUE(f.getString("OK", s));
    EXPECT_EQ(s, "J\xC3\xB6rg");
}

TEST_F(LogFileTest, SaveWithoutChangesDoesNotTouchTheFile) {
    const std::string p = path("same.dat");
    {
        LogFile f(p);
        f.setInt("X", 1);
    }
    // A save writes a new file and renames it over: the same inode means no save.
    struct stat before {};
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    {
        LogFile f(p);
        int x;
        // Reading is not a change, so neither save() nor the destructor writes.
        f.getInt("X", x);
        EXPECT_TRUE(f.save());
    }
    struct stat after {};
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    {
        LogFile f(p);
        f.setInt("X", 1); // a set with the same value is a change
        EXPECT_TRUE(f.save());
    }
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    // An empty name means there is no file: saving reports success, and the object never counts as
    // loaded.
    LogFile unnamed("");
    unnamed.setInt("X", 1);
    EXPECT_TRUE(unnamed.save());
    EXPECT_FALSE(unnamed.isLoaded());
}

TEST_F(LogFileTest, SettingKeepsThePlaceOfAnExistingKeyAndAppendsANewOne) {
    const std::string p = path("order.dat");
    {
        LogFile f(p);
        f.setInt("A", 1);
        f.setByteVector("V", {1, 2});
        f.setInt("B", 2);
        // An empty vector still gets a record, with count 0 and the offset where its elements
        // would start.
        f.setIntVector("W", {});
    }
    {
        LogFile f(p);
        f.setInt("A", 10);
        // V grows from two elements to three, which moves the offset of W from 2 to 3.
        f.setByteVector("V", {7, 8, 9});
        f.setInt("C", 3);
    }
    const std::string text = "@INTVALUE A 10" + RS + "@BYTEVECTOR V 3 0" + RS + "@INTVALUE B 2" + RS +
                             "@INTVECTOR W 0 3" + RS + "@INTVALUE C 3" + RS;
    EXPECT_EQ(readBytes(p), header(static_cast<std::uint32_t>(8 + text.size())) + text + "\x07\x08\x09");
}

// Follows how many values are held outside the packed text: none after reading scalars, one for
// each value set or vector read, and after a save only the vector elements.
TEST_F(LogFileTest, ValuesAreReadFromTheTextPartAndOnlyChangesAreKeptApart) {
    const std::string p = path("packed.dat");
    {
        LogFile f(p);
        f.setInt("AVGHR", 140);
        f.setDouble("DISTANCE", 10234.5);
        f.setString("NOTES", "easy");
        f.setBool("TEST", true);
        f.setByteVector("HR", {60, 61, 62});
    }
    LogFile f(p);
    int hr = 0;
    double distance = 0;
    std::string notes;
    bool test = false;
    ASSERT_TRUE(f.getInt("AVGHR", hr) && f.getDouble("DISTANCE", distance) && f.getString("NOTES", notes) &&
                f.getBool("TEST", test));
    EXPECT_EQ(hr, 140);
    EXPECT_EQ(distance, 10234.5);
    EXPECT_EQ(notes, "easy");
    EXPECT_TRUE(test);
    EXPECT_EQ(f.valuesKeptApart(), 0u) << "reading keeps nothing beside the text part";

    f.setInt("AVGHR", 141);
    f.setInt("MAXHR", 180);
    // One changed value and one new one; both count.
    EXPECT_EQ(f.valuesKeptApart(), 2u);
    std::vector<unsigned char> samples;
    ASSERT_TRUE(f.getByteVector("HR", samples));
    EXPECT_EQ(f.valuesKeptApart(), 3u) << "elements read stay in memory";
    ASSERT_TRUE(f.getInt("AVGHR", hr));
    EXPECT_EQ(hr, 141);

    // Once saved, the values are read from the text just written.
    ASSERT_TRUE(f.save());
    EXPECT_EQ(f.valuesKeptApart(), 1u) << "only the vector's elements";
    int maxHr = 0;
    // MAXHR was new and is now read from the text that the save produced, like a value that had
    // been there from the start.
    ASSERT_TRUE(f.getInt("AVGHR", hr) && f.getInt("MAXHR", maxHr));
    EXPECT_EQ(hr, 141);
    EXPECT_EQ(maxHr, 180);
    // The new key comes last, and the changed AVGHR keeps its first place.
    EXPECT_EQ(f.keys(),
              (std::vector<std::string>{"@INTVALUE AVGHR", "@FLOATVALUE DISTANCE", "@STRINGVALUE NOTES",
                                        "@BOOLVALUE TEST", "@BYTEVECTOR HR", "@INTVALUE MAXHR"}));
    // A further change and save go on from there.
    f.setString("NOTES", "hard");
    ASSERT_TRUE(f.save());
    LogFile back(p);
    ASSERT_TRUE(back.getString("NOTES", notes) && back.getByteVector("HR", samples));
    EXPECT_EQ(notes, "hard");
    EXPECT_EQ(samples, (std::vector<unsigned char>{60, 61, 62}));
}

// Vectors named when the file is opened are loaded together with the text part, so they can be
// read when neither a descriptor nor the file is left.
TEST_F(LogFileTest, VectorsKeptWithTheTextNeedTheFileNoMore) {
    const std::string p = path("kept.dat");
    // Nearly all zeros, with two marked bytes far apart, so a wrong length or a shifted byte would
    // show.
    std::vector<unsigned char> laps(1088, 0);
    laps[3] = 7;
    laps[600] = 9;
    const std::vector<unsigned char> start{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    {
        LogFile f(p);
        f.setByteVector("START", start);
        f.setByteVector("HR", std::vector<unsigned char>(100, 70));
        // Far beyond the first block read with the text part.
        f.setByteVector("BIG", std::vector<unsigned char>(20000, 1));
        // Starts at offset 14 + 100 + 20000 = 20114 of the binary part, so it has to be fetched
        // separately from the first block.
        f.setByteVector("LAPS", laps);
    }
    static constexpr const char* KEPT[] = {"START", "LAPS"};
    LogFile f(p, KEPT);
    // Every descriptor goes to other files, then the file goes too.
    const auto crowd = crowdOutDescriptors(dir.string());
    std::filesystem::remove(p);

    std::vector<unsigned char> read;
    ASSERT_TRUE(f.getByteVector("START", read));
    EXPECT_EQ(read, start);
    ASSERT_TRUE(f.getByteVector("LAPS", read));
    EXPECT_EQ(read, laps);
    ASSERT_TRUE(f.getByteVector("LAPS", read)) << "kept, not used up";
    EXPECT_EQ(read, laps);
    // Not among the kept names and not read before, so its elements existed only in the file.
    EXPECT_FALSE(f.getByteVector("HR", read)) << "not kept: its file is gone";
    EXPECT_EQ(f.version(), 0u);
}

// The entry claims 4,000,000,000 bytes where the file has 100. Keeping it must not depend on that
// claim: the file loads, the vector is refused and the other values can be read.
TEST_F(LogFileTest, AKeptVectorTheFileCannotHoldIsRefusedLikeAnyOther) {
    const std::string p = path("damaged.dat");
    const std::string text = "@INTVALUE AVGHR 150" + RS + "@BYTEVECTOR LAPS 4000000000 0" + RS;
    writeBytes(p, header(static_cast<std::uint32_t>(8 + text.size())) + text + std::string(100, '\0'));
    static constexpr const char* KEPT[] = {"LAPS"};
    LogFile f(p, KEPT);
    EXPECT_TRUE(f.isLoaded());
    std::vector<unsigned char> laps;
    EXPECT_FALSE(f.getByteVector("LAPS", laps));
    EXPECT_TRUE(laps.empty());
    int hr = 0;
    EXPECT_TRUE(f.getInt("AVGHR", hr));
    EXPECT_EQ(hr, 150);
}

// The keys that every log repeats are kept once in the program; the text part
// of a record keeps its value alone, and a record not understood keeps all.
class LogFileKeysTest : public TempFolderTest {};

TEST_F(LogFileKeysTest, ARecordKeepsItsValueAloneAndWritesItsKeyBack) {
    // The first blank after NOTES separates key and value; the second one already belongs to the
    // value.
    const std::string text = "@INTVALUE AVGHR 140" + RS + "@STRINGVALUE NOTES  two  blanks " + RS +
                             "@WHATEVER B some text" + RS + "@INTVALUE BAD notanumber" + RS;
    // What should stay in memory: AVGHR and NOTES shrink to their values, while the unknown tag
    // and the unreadable number keep the full record.
    const std::string values = std::string("140") + RS + " two  blanks " + RS + "@WHATEVER B some text" + RS +
                               "@INTVALUE BAD notanumber" + RS;
    std::vector<std::unique_ptr<LogFile>> logs;
    // Three files with the same keys, as the packed size has to be the same whether a key is new
    // to the program or already known.
    for (int i = 0; i < 3; ++i) {
        const std::string p = path("k" + std::to_string(i) + ".dat");
        writeBytes(p, header(static_cast<std::uint32_t>(8 + text.size())) + text);
        logs.push_back(std::make_unique<LogFile>(p));
        EXPECT_EQ(logs.back()->textBytes(), values.size()) << i;
    }
    LogFile& f = *logs.front();
    int hr = 0;
    std::string notes;
    ASSERT_TRUE(f.getInt("AVGHR", hr) && f.getString("NOTES", notes));
    EXPECT_EQ(hr, 140);
    EXPECT_EQ(notes, " two  blanks ");
    EXPECT_FALSE(f.getInt("BAD", hr));
    // Records that were not understood are listed with their whole text in place of a key.
    EXPECT_EQ(f.keys(), (std::vector<std::string>{"@INTVALUE AVGHR", "@STRINGVALUE NOTES",
                                                  "@WHATEVER B some text", "@INTVALUE BAD notanumber"}));
    f.setBool("NEW", true);
    ASSERT_TRUE(f.save());
    const std::string added = "@BOOLVALUE NEW 1" + RS;
    EXPECT_EQ(readBytes(path("k0.dat")),
              header(static_cast<std::uint32_t>(8 + text.size() + added.size())) + text + added);
    // The two bytes are the value "1" and its separator; the key is not stored with them.
    EXPECT_EQ(f.textBytes(), values.size() + 2) << "the new record packed too";
}

// Runs in a process of its own: the table it fills is the whole program's.
TEST_F(LogFileKeysTest, MoreKeysThanTheProgramKeepsStayInTheirRecords) {
    // Far more distinct keys than are shared: the later ones keep their keys.
    constexpr int KEYS = 6000;
    std::string text;
    std::size_t valuesOnly = 0;
    for (int i = 0; i < KEYS; ++i) {
        text += "@INTVALUE FOREIGN" + std::to_string(i) + " " + std::to_string(i) + RS;
        // The digits and the separator, so "5998" adds 5. This would be the size if all keys were
        // shared.
        valuesOnly += std::to_string(i).size() + 1;
    }
    const std::string p = path("foreign.dat");
    writeBytes(p, header(static_cast<std::uint32_t>(8 + text.size())) + text);
    std::string expected = text;
    // Replaces 16 characters with 14, so the offset in the header has to be worked out again from
    // the new text.
    expected.replace(expected.find("FOREIGN5998 5998"), 16, "FOREIGN5998 -1");
    expected = header(static_cast<std::uint32_t>(8 + expected.size())) + expected;
    // Runs in a child process, where a failed EXPECT would not reach the test's result. Failures
    // are collected as text and passed on through stderr and the exit code.
    const auto check = [&] {
        std::string failed;
        const auto expect = [&failed](bool ok, const char* what) {
            if (!ok)
                failed += std::string(what) + "; ";
        };
        {
            LogFile f(p);
            // The two bounds together say that some keys are shared and some are not, without
            // fixing how many.
            expect(f.textBytes() > valuesOnly, "not all keys can be shared");
            expect(f.textBytes() < text.size(), "some are");
            // Starts at a value that no record has, so reading 0 for FOREIGN0 cannot be mistaken
            // for an untouched variable.
            int v = -7;
            expect(f.getInt("FOREIGN0", v) && v == 0, "the first key reads");
            expect(f.getInt("FOREIGN5999", v) && v == 5999, "the last key reads");
            // One of the last keys, changed to check that a late record can be rewritten too. The
            // end of this scope saves it.
            f.setInt("FOREIGN5998", -1);
        }
        expect(readBytes(p) == expected, "the file is written back with the one change");
        LogFile back(p);
        int v = 0;
        expect(back.getInt("FOREIGN5998", v) && v == -1, "the change reads back");
        std::fprintf(stderr, "%s\n", failed.empty() ? "all held" : failed.c_str());
        // Ends the child at once, without running the destructors of static objects or the rest of
        // the test program.
        std::_Exit(failed.empty() ? 0 : 1);
    };
    // Passes only when the child exits with 0 and its stderr contains "all held".
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "all held");
}
