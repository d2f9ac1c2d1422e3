#include "storage/logfile.h"
#include "storagetestutil.h"

using Norvak::Storage::LogFile;

// Damaged and foreign files load without harm: what can be understood is
// read, arrays the file cannot hold are unreadable, nothing else happens.
// Sizes a damaged file claims are never allocated: run under the allocation
// cap of the test script, an allocation of such a size ends the test.
class LogFileCorpusTest : public TempFolderTest {
protected:
    std::string copyFixture(const std::string& name) {
        const std::string target = path(name);
        std::filesystem::copy_file(std::string(ZOLT_FIXTURES) + "/logfile/" + name, target);
        return target;
    }
};

TEST_F(LogFileCorpusTest, EveryDamagedFileLoadsAsFarAsItCan) {
    const struct {
        const char* file;
        bool loaded;
        bool hasAvgHr;
        const char* verify; // the check the error log names, or ""
    } cases[] = {
        {"bad-magic.dat", false, false, "header.verify()"},
        {"offset-below-8.dat", false, false, "header.offset() >= LogFileHeader::SIZE"},
        {"short-text.dat", true, true, "got == contentsSize"},
        // The text part would end 4 GB into a 28-byte file.
        {"text-beyond-file.dat", true, true, "got == contentsSize"},
        {"unknown-tag.dat", true, true, "Unknown typeTag: @MYSTERY"},
        {"huge-count.dat", true, true, ""},
        // 200,000,000 four-byte elements: the count alone would pass a cap, its bytes do not.
        {"count-times-width.dat", true, true, ""},
        {"no-binary-part.dat", true, true, ""},
        {"header-only.dat", false, false, ""},
        {"truncated-header.dat", false, false, "first.size() >= LogFileHeader::SIZE"},
        {"empty.dat", false, false, "first.size() >= LogFileHeader::SIZE"},
        {"garbage-records.dat", true, true, ""},
    };
    for (const auto& c : cases) {
        const std::string p = copyFixture(c.file);
        const std::string before = readBytes(p);
        {
            LogFile f(p);
            EXPECT_EQ(f.isLoaded(), c.loaded) << c.file;
            int hr = 0;
            EXPECT_EQ(f.getInt("AVGHR", hr), c.hasAvgHr) << c.file;
            if (c.hasAvgHr) {
                EXPECT_EQ(hr, 150) << c.file;
            }
            std::vector<unsigned char> samples;
            std::vector<int> ibi;
            EXPECT_FALSE(f.getByteVector("HRSAMPLES", samples)) << c.file;
            EXPECT_FALSE(f.getIntVector("IBISAMPLES", ibi)) << c.file;
            EXPECT_TRUE(samples.empty() && ibi.empty()) << c.file;
        }
        EXPECT_EQ(readBytes(p), before) << c.file << ": a file only read is never rewritten";
        if (*c.verify) {
            EXPECT_NE(errorLog().find(c.verify), std::string::npos) << c.file;
        }
    }
}

TEST_F(LogFileCorpusTest, AFileWhoseArraysCannotBeReadIsNotReplacedByASave) {
    const std::string p = copyFixture("huge-count.dat");
    const std::string before = readBytes(p);
    LogFile f(p);
    f.setInt("AVGHR", 151);
    EXPECT_FALSE(f.save());
    EXPECT_EQ(readBytes(p), before);
}
