/*
 * Tests TNorvakFileFormat without the manager around it. An object is filled through setters for
 * the header and NewRow and WriteValue for the cells, turned into bytes or a file, and read into a
 * second object whose keys and cells are compared. Reading walks through the cells with a position
 * kept in the object, so the calls must follow the order of the file. Negative results mean a
 * failure. Every test runs once for each locale in the list at the end, because decimal signs in
 * the file must not follow the system.
 */
#include "common/tempfolder.h"
#include "exchange/exchangetestutil.h"
#include "exchange/norvakfileformat.h"
#include "toolkit/datetime.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using K = NdfKey;
using SwToolkit::TDateTime;

// Unlike a time_type, a TDateTime is a number, so a date and a time of day can be added and a
// missing value can be NaN.
TDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return SwToolkit::TimeTypeToDateTime(SwToolkit::time_type{
        static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d), static_cast<int16_t>(h),
        static_cast<int16_t>(mi), static_cast<int16_t>(s), static_cast<int16_t>(ms)});
}

// from_chars ignores the locale and knows only the full stop, so it gives a reference value that
// does not depend on the code or the locale under test. Unreadable text gives 0.
double classicReal(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The header lines of written bytes, without the section lines.
std::vector<std::string> headerLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            break;
        const std::string line = bytes.substr(start, end - start);
        start = end + 2;
        // Compares the whole line, so "NOTES2=[POINTS]" still counts as a header line and only the
        // real section mark ends the header.
        if (line == "[POINTS]")
            break;
        if (line != "[HEADER]")
            lines.push_back(line);
    }
    return lines;
}

// A match must cover the full line; a longer value that merely begins with the expected text does
// not pass.
bool hasLine(const std::string& bytes, const std::string& line) {
    for (const std::string& l : headerLines(bytes))
        if (l == line)
            return true;
    return false;
}

// Every case runs under a comma and a point locale: the file never changes.
class NorvakFileFormatTest : public Norvak::Test::TempFolderTest,
                             public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        // The skip leaves SetUp before a locale is set. TearDown runs all the same, and resetting
        // the empty optional does nothing.
        if (!Norvak::Test::ScopedSystemLocale::installed(GetParam()))
            GTEST_SKIP() << GetParam() << " is not installed";
        TempFolderTest::SetUp();
        m_locale.emplace(GetParam());
    }
    void TearDown() override {
        // The system locale is put back first, so it does not leak into later tests.
        m_locale.reset();
        TempFolderTest::TearDown();
    }

    // Writes the object and reads the file into a new one.
    TNorvakFileFormat roundTrip(TNorvakFileFormat& out, int* rows = nullptr) {
        const std::string file = path("t.ndf");
        EXPECT_GE(out.WriteToFile(file), 0);
        // Reading into a new object makes sure that a value found there came from the file and not
        // from the object that wrote it.
        TNorvakFileFormat in;
        const int n = in.ReadFromFile(file);
        if (rows)
            *rows = n;
        return in;
    }

    std::optional<Norvak::Test::ScopedSystemLocale> m_locale;
};

// At most fifteen significant digits are written, so 1234567890123456 with its sixteen becomes
// 1.23456789012346E15, while 123456789012345 stays plain. Small values go over to the exponent
// below 0.00001. Minus zero loses its sign, and NaN and infinity, which have no form in the file,
// give an empty text.
TEST_P(NorvakFileFormatTest, RealsUseTheShortestFormWithAFullStop) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.00000123, "1.23E-6"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.00001, "0.00001"},
        {9.86666666666667, "9.86666666666667"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345, "123456789012345"},
        {1234567890123456, "1.23456789012346E15"},
        {0, "0"},
        {-0.0, "0"},
        {1e-300, "1E-300"},
        {900.7, "900.7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNorvakFileFormat::MakeDoubleString(c.value), c.text) << c.value;
    EXPECT_EQ(TNorvakFileFormat::MakeDoubleString(std::nan("")), "");
    EXPECT_EQ(TNorvakFileFormat::MakeDoubleString(INFINITY), "");
}

TEST_P(NorvakFileFormatTest, HeaderCasesReadAndWriteAsTheFormatSays) {
    struct Case {
        const char* what;
        const char* file;
        // The number of rows, or -1 when the file is refused. A [POINTS] section without content
        // still counts 1 for its closing empty row; without the section the result is 0.
        int result;
        // key that must be present, with its text, real or int value
        K key;
        const char* text;
        double real;
    };
    const Case cases[] = {
        {"no TYPE", "[HEADER]\r\nFILEVERSION=1\r\nNAME=x\r\n", -1, K::NAME, "x", 0},
        {"no FILEVERSION keeps the header",
         "[HEADER]\r\nTYPE=0\r\nDISTANCE=12.5\r\n[POINTS]\r\n\"Q5LAP\"\r\n", -1, K::DISTANCE, nullptr, 12.5},
        {"keys without case, quotes and blanks",
         "[header]\r\n fileversion = 1 \r\nType=\"0\"\r\nname = 'Run' \r\n", 0, K::NAME, "Run", 0},
        {"LF and CR breaks", "[HEADER]\nFILEVERSION=1\rTYPE=1\nNOTES=a\rNOTES1=b\n[POINTS]\n", 1, K::NOTES,
         "a\nb", 0},
        {"1e400 is absent", "[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nDISTANCE=1e400\r\nDURATION=NaN\r\n", 0,
         K::FILEVERSION, nullptr, 1},
        {"comments and empty lines", "; made by hand\r\n\r\n[HEADER]\r\n;x=1\r\nFILEVERSION=2\r\nTYPE=0\r\n",
         0, K::FILEVERSION, nullptr, 2},
    };
    for (const Case& c : cases) {
        TNorvakFileFormat f;
        EXPECT_EQ(f.ReadFromBytes(c.file), c.result) << c.what;
        // This also holds for the refused files: a result of -1 does not throw away the header
        // values read so far, and the import without FILEVERSION builds on that.
        EXPECT_TRUE(f[c.key].present) << c.what;
        if (c.text)
            EXPECT_EQ(f[c.key].text, c.text) << c.what;
        else
            EXPECT_DOUBLE_EQ(f[c.key].real, c.real) << c.what;
    }
    TNorvakFileFormat f;
    // Each value fails in its own way: 1e400 is too large for a double, NaN and inf are words,
    // 99999999999 is too large for a 32-bit int, 12x has a trailing letter and a flag is only 0 or
    // 1. They all count as absent and not as 0, so a caller can keep its default.
    f.ReadFromBytes(
        "[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nDISTANCE=1e400\r\nDURATION=NaN\r\nAVGSPEED=inf\r\n"
        "MAXHR=99999999999\r\nMINHR=12x\r\nISTESTLOG=2\r\n");
    for (K k : {K::DISTANCE, K::DURATION, K::AVGSPEED, K::MAXHR, K::MINHR, K::ISTESTLOG})
        EXPECT_FALSE(f[k].present) << TNorvakFileFormat::keyName(k);
}

TEST_P(NorvakFileFormatTest, TextsSplitIntoNumberedKeysAndReadBackWithLineFeeds) {
    TNorvakFileFormat out;
    out.SetNotes("first line\r\n\r\nsecond line\n[POINTS]\rthird");
    // A new object already carries the name "No name". A name of blanks removes it, so no NAME
    // line is written at all.
    out.SetName("   ");
    // The reader strips a pair of quotes around a value, as the case with 'Run' shows, so quotes
    // that belong to the text have to survive that.
    out.setText(K::IBIFILE, "\"quoted\"");
    const std::string bytes = out.toBytes();
    EXPECT_TRUE(hasLine(bytes, "NOTES=first line"));
    EXPECT_TRUE(hasLine(bytes, "NOTES1=second line"));
    EXPECT_TRUE(hasLine(bytes, "NOTES2=[POINTS]"));
    EXPECT_TRUE(hasLine(bytes, "NOTES3=third"));
    for (const std::string& line : headerLines(bytes))
        EXPECT_NE(line.rfind("NAME=", 0), 0u) << line;

    TNorvakFileFormat in = roundTrip(out);
    // The empty line is dropped, and \r\n, \n and \r all come back as \n.
    EXPECT_EQ(in[K::NOTES].text, "first line\nsecond line\n[POINTS]\nthird");
    EXPECT_FALSE(in[K::NAME].present);
    EXPECT_EQ(in[K::IBIFILE].text, "\"quoted\"");
    EXPECT_EQ(in.rowCount(), 1u); // the notes opened no section
}

TEST_P(NorvakFileFormatTest, DateTimesCarryTenthsOnlyWhenThereAreMilliseconds) {
    TNorvakFileFormat out;
    out.setDateTime(K::STARTTIME, at(2007, 9, 25, 7, 30, 5, 250));
    out.setDateTime(K::ENDTIME, at(2007, 9, 25, 8, 30, 0));
    const std::string bytes = out.toBytes();
    // The milliseconds are cut to tenths, 250 to 2, and read back as 200. The comma before the
    // tenths is part of the format and stays the same under both locales.
    EXPECT_TRUE(hasLine(bytes, "STARTTIME=25.09.2007 07:30.05,2"));
    EXPECT_TRUE(hasLine(bytes, "ENDTIME=25.09.2007 08:30.00"));
    TNorvakFileFormat in = roundTrip(out);
    EXPECT_EQ(SwToolkit::DateTimeToTimeType(in[K::STARTTIME].dateTime),
              SwToolkit::DateTimeToTimeType(at(2007, 9, 25, 7, 30, 5, 200)));

    TNorvakFileFormat bad;
    ASSERT_EQ(bad.ReadFromBytes("[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nSTARTTIME=31.02.2007 07:30.00\r\n"),
              0);
    // A date that does not exist is present but NaN, which differs from a missing key. The import
    // needs the difference: a bad start stops it with a message, a missing one is replaced by the
    // current time.
    EXPECT_TRUE(bad[K::STARTTIME].present);
    EXPECT_TRUE(std::isnan(bad[K::STARTTIME].dateTime));
}

TEST_P(NorvakFileFormatTest, AllKeysComeBackEqual) {
    TNorvakFileFormat out;
    for (std::size_t k = 0; k < NDF_KEY_COUNT; ++k) {
        const auto key = static_cast<K>(k);
        // Key 0 gets a value that needs the exponent form, every third key a plain 1 and the rest
        // long fractions: key 1 becomes 1000 / 8 = 125, key 2 becomes 1000 / 9.
        const double real = k == 0 ? 0.00000123 : (k % 3 == 0 ? 1 : 1000.0 / static_cast<double>(k + 7));
        switch (TNorvakFileFormat::keyType(key)) {
        case NdfType::Real:
            out.setReal(key, real);
            break;
        case NdfType::Integer:
            // Odd keys become negative. LAPCOUNT is key 4, which gives the 4000 expected below.
            out.setInteger(key, static_cast<int>(k) * (k % 2 ? -1 : 1) * 1000);
            break;
        case NdfType::Text:
            out.setText(key, std::string("Müller \"") + TNorvakFileFormat::keyName(key) + "\" = x");
            break;
        case NdfType::DateTime:
            // The day stays between 1 and 28, so it exists whatever the number of keys. 900 ms is
            // a whole tenth and survives the cut to tenths.
            out.setDateTime(key, at(2010, 3, static_cast<int>(k % 28) + 1, 23, 59, 58, 900));
            break;
        case NdfType::Flag:
            out.setFlag(key, k % 2 == 0);
            break;
        }
    }
    const std::string bytes = out.toBytes();
    EXPECT_TRUE(hasLine(bytes, "FILEVERSION=1.23E-6"));
    EXPECT_TRUE(hasLine(bytes, "LAPCOUNT=4000"));
    // One line for each key: no text was split, and none was left out.
    EXPECT_EQ(headerLines(bytes).size(), NDF_KEY_COUNT);
    // Windows-1252 on disk.
    EXPECT_NE(bytes.find("M\xFCller"), std::string::npos);

    TNorvakFileFormat in = roundTrip(out);
    for (std::size_t k = 0; k < NDF_KEY_COUNT; ++k) {
        const auto key = static_cast<K>(k);
        const char* name = TNorvakFileFormat::keyName(key);
        ASSERT_TRUE(in[key].present) << name;
        switch (TNorvakFileFormat::keyType(key)) {
        case NdfType::Real:
            // The file holds fifteen digits, so the value read must equal the written text exactly
            // but the original only nearly; the next check bounds that loss.
            EXPECT_DOUBLE_EQ(in[key].real, classicReal(TNorvakFileFormat::MakeDoubleString(out[key].real)))
                << name;
            EXPECT_NEAR(in[key].real, out[key].real, std::fabs(out[key].real) * 1e-14) << name;
            break;
        case NdfType::Integer:
            EXPECT_EQ(in[key].integer, out[key].integer) << name;
            break;
        case NdfType::Text:
            EXPECT_EQ(in[key].text, out[key].text) << name;
            break;
        case NdfType::DateTime:
            EXPECT_EQ(SwToolkit::DateTimeToTimeType(in[key].dateTime),
                      SwToolkit::DateTimeToTimeType(out[key].dateTime))
                << name;
            break;
        case NdfType::Flag:
            EXPECT_EQ(in[key].flag, out[key].flag) << name;
            break;
        }
    }
}

TEST_P(NorvakFileFormatTest, CellsKeepQuotesBreaksAndTheirLimit) {
    TNorvakFileFormat out;
    EXPECT_EQ(out.WriteValue(1), -1) << "no row yet";
    out.NewRow();
    EXPECT_EQ(out.WriteValue(std::string("Q5LAP")), 1);
    // The results count the cells of the row. A date and time fills two cells, so the count goes
    // from 1 to 3.
    EXPECT_EQ(out.WriteDateTime(at(2007, 9, 25, 7, 45, 0)), 3);
    EXPECT_EQ(out.WriteValue(-1, 900.7), 4);
    EXPECT_EQ(out.WriteValue(std::string("say \"hi\", then\r\ngo\nnow\rok")), 5);
    // The first argument is the number of decimals, and -1 asks for the shortest form. As 1.005
    // has no exact binary value, the check below accepts both 1.00 and 1.01.
    EXPECT_EQ(out.WriteValue(2, 1.005), 6);
    EXPECT_EQ(out.WriteValue(-1, std::nan("")), 7);
    out.NewRow();
    out.WriteValue(std::string(350, 'x'));
    const std::string bytes = out.toBytes();
    EXPECT_NE(bytes.find("[POINTS]\r\n\"Q5LAP\",25.09.2007,07:45.00,900.7,"
                         "\"say \"\"hi\"\", then\\r\\ngo\\r\\nnow\\r\\nok\","),
              std::string::npos)
        << bytes;
    EXPECT_NE(bytes.find("\r\n\"" + std::string(300, 'x') + "\"\r\n"), std::string::npos);

    // The reader answers -1 for a file without TYPE, and the number of rows is checked here.
    out.setInteger(K::TYPE, 0);
    int rows = 0;
    TNorvakFileFormat in = roundTrip(out, &rows);
    EXPECT_EQ(rows, 3); // two rows and the closing empty one
    std::string tag;
    // After reading, the position is already on the first row, so NextRow is needed only for the
    // ones after it. Each read returns the number of the cell it took.
    EXPECT_EQ(in.ReadValue(tag), 1);
    EXPECT_EQ(tag, "Q5LAP");
    TDateTime date = 0;
    TDateTime time = 0;
    // Reading takes one cell at a time, unlike WriteDateTime: the date comes first, then the time
    // of day, and their sum is the moment.
    EXPECT_EQ(in.ReadDateTime(date), 2);
    EXPECT_EQ(in.ReadDateTime(time), 3);
    EXPECT_EQ(SwToolkit::DateTimeToTimeType(date + time),
              SwToolkit::DateTimeToTimeType(at(2007, 9, 25, 7, 45, 0)));
    double split = 0;
    EXPECT_EQ(in.ReadValue(split), 4);
    EXPECT_DOUBLE_EQ(split, 900.7);
    std::string notes;
    EXPECT_EQ(in.ReadValue(notes), 5);
    EXPECT_EQ(notes, "say \"hi\", then\ngo\nnow\nok");
    double fixed = 0;
    EXPECT_EQ(in.ReadValue(fixed), 6);
    EXPECT_NEAR(fixed, 1.0, 0.011);
    double missing = 5;
    // The NaN left a cell in the row, so the row has seven cells, but there is no number in it: -2
    // tells this apart from the end of the row, -1.
    EXPECT_EQ(in.ReadValue(missing), -2) << "a real that was not written is unreadable";
    EXPECT_EQ(in.ReadNextString(notes), -1);
    EXPECT_EQ(in.ReadNextString(notes), -2);
    int number = 0;
    EXPECT_EQ(in.ReadValue(number), -1);
    // The result is the index of the new row, counted from 0, and -1 when there is none left.
    EXPECT_EQ(in.NextRow(), 1);
    EXPECT_EQ(in.ReadValue(notes), 1);
    EXPECT_EQ(notes, std::string(300, 'x'));
    EXPECT_EQ(in.NextRow(), 2);
    EXPECT_EQ(in.ReadNextString(notes), -1) << "the closing row has no cell";
    EXPECT_EQ(in.NextRow(), -1);
}

// Outside quotes a blank separates cells just as a comma does, and blanks around a comma do not
// add a cell. A comma at the end opens one more, empty cell, while an empty line has none. A
// doubled quote stands for one quote, and a quote that is never closed takes the rest of the line,
// commas included.
TEST_P(NorvakFileFormatTest, RowsSplitAsTheFormatSays) {
    struct Case {
        const char* line;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {"\"a b\",1, 2", {"a b", "1", "2"}},
        {"a b,3", {"a", "b", "3"}},
        {"1,2,", {"1", "2", ""}},
        {"  \"x\"\"y\"", {"x\"y"}},
        {"\"open,1", {"open,1"}},
        {"", {}},
        {"1 , 2", {"1", "2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNorvakFileFormat::splitRow(c.line), c.cells) << c.line;
}

TEST_P(NorvakFileFormatTest, AFileIsReplacedWholeAndBadTargetsKeepTheOldFile) {
    const std::string file = path("x.ndf");
    writeBytes(file, "old");
    TNorvakFileFormat out;
    out.setInteger(K::TYPE, 0);
    out.NewRow();
    out.WriteValue(std::string("Q5LAP"));
    // The result is the number of rows written. The check after it shows what a new object writes
    // unasked: FILEVERSION, SOURCE and NAME have defaults.
    EXPECT_EQ(out.WriteToFile(file), 1);
    EXPECT_EQ(
        readBytes(file).rfind("[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nSOURCE=File\r\nNAME=No name\r\n", 0),
        0u);

    std::vector<std::string> shown;
    TNorvakFileFormat again;
    // The sink keeps a reference to shown, which is declared first and so outlives the object.
    again.setMessageSink([&shown](const std::string& text) { shown.push_back(text); });
    std::filesystem::create_directories(dir / "folder");
    EXPECT_EQ(again.WriteToFile(path("folder")), -1);
    // The message names the file and why it could not be written.
    EXPECT_EQ(shown, std::vector<std::string>{"The file " + path("folder") +
                                              " could not be written: " + std::strerror(EISDIR) + "."});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    // A temporary file of the failed write would lie beside its target, which is this folder.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos)
            << "left behind: " << e.path();
}

TEST_P(NorvakFileFormatTest, TextEncodingOfTheFileIsGuessed) {
    TNorvakFileFormat utf8;
    ASSERT_EQ(
        utf8.ReadFromBytes("[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nNAME=M\xC3\xBCller \xE2\x82\xAC\r\n"), 0);
    EXPECT_EQ(utf8[K::NAME].text, "M\xC3\xBCller \xE2\x82\xAC");
    // The byte \xFC followed by "l" cannot be UTF-8, so the text is read as Windows-1252, where
    // \x80 is the euro sign. Both files thus give the same text.
    TNorvakFileFormat cp1252;
    ASSERT_EQ(cp1252.ReadFromBytes("[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nNAME=M\xFCller \x80\r\n"), 0);
    EXPECT_EQ(cp1252[K::NAME].text, "M\xC3\xBCller \xE2\x82\xAC");
    TNorvakFileFormat out;
    out.SetName("M\xC3\xBCller \xE2\x82\xAC \xE4\xB8\xAD");
    // A character that Windows-1252 does not have is written as a question mark, so such a text
    // does not survive a round trip.
    EXPECT_TRUE(hasLine(out.toBytes(), "NAME=M\xFCller \x80 ?"));
}

TEST_P(NorvakFileFormatTest, OversizedInputIsRefused) {
    std::string many = "[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\n[POINTS]\r\n";
    for (int i = 0; i < 10001; ++i)
        many += "\"Q5LAP\"\r\n";
    // The same object is used for all the reads below, so each one must set its own error and not
    // keep the last.
    TNorvakFileFormat f;
    EXPECT_EQ(f.ReadFromBytes(many), -1);
    EXPECT_EQ(f.lastReadError(), TNorvakFileFormat::ReadError::TooLarge);
    const std::string big = path("big.ndf");
    // One byte over the limit is enough. The content is only blanks, so the size alone decides.
    writeBytes(big, std::string(TNorvakFileFormat::MAX_FILE_SIZE + 1, ' '));
    EXPECT_EQ(f.ReadFromFile(big), -1);
    EXPECT_EQ(f.lastReadError(), TNorvakFileFormat::ReadError::TooLarge);
    EXPECT_EQ(f.ReadFromFile(path("missing.ndf")), -1);
    EXPECT_EQ(f.lastReadError(), TNorvakFileFormat::ReadError::Unreadable);
    EXPECT_EQ(f.ReadFromFile(dir.string()), -1) << "a folder is no data file";
}

// The colon becomes a full stop so that a time stays readable, and the other characters that file
// names may not hold become one underscore each. Dots are kept: "../x.ndf" is an ordinary name
// once the slash is gone.
TEST_P(NorvakFileFormatTest, SaveAsNamesAreCleaned) {
    EXPECT_EQ(TNorvakFileFormat::cleanFileName("07:30 a/b\\c?\"<>|"), "07.30 a_b_c_____");
    EXPECT_EQ(TNorvakFileFormat::cleanFileName("../x.ndf"), ".._x.ndf");
}

// German writes a decimal comma, English a point. The test name takes only the first five
// characters, such as de_DE, because names may not contain the full stop and hyphen of ".UTF-8".
INSTANTIATE_TEST_SUITE_P(Locales, NorvakFileFormatTest, ::testing::Values("de_DE.UTF-8", "en_US.UTF-8"),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

} // namespace
