/*
 * Checks the error log through the two ways into it, VERIFY and DebugTrace, by reading back the
 * file they leave in a folder. The log's folder, its trace switch and the clock are process-wide,
 * so the fixture puts the clock and the switch back after each test. The first line written
 * replaces an old log with a header, and later lines are appended with their elapsed time.
 * Behaviour before any folder is set cannot be reproduced once a test has set one, so those checks
 * run in a child process.
 */
#include "common/tempfolder.h"
#include "toolkit/clock.h"
#include "toolkit/debugtrace.h"
#include "toolkit/errorlog.h"
#include "toolkit/verify.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace Norvak;

namespace {

class FixedClock : public SwToolkit::IClock {
public:
    // Only the monotonic time, from which the line stamps are derived, is held still; wallNow
    // passes on the real time, so the header can be checked for its form but not for its value.
    std::chrono::steady_clock::time_point monotonicNow() const override { return mono; }
    std::chrono::system_clock::time_point wallNow() const override {
        return std::chrono::system_clock::now();
    }
    std::chrono::steady_clock::time_point mono;
};

// "------------------- Error Log Tue Sep 25 14:03:07 2007 -------------------\n"
bool isHeader(const std::string& h) {
    // Checks fixed positions: 19 dashes and " Error Log " make 30 characters, the date takes 24,
    // and a space, 19 dashes and the line end make 21.
    static const std::string days = "SunMonTueWedThuFriSat";
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::string dash(19, '-');
    // The length is tested first because substr throws when its start lies beyond the end of the
    // text.
    if (h.size() != 30 + 24 + 21 || h.rfind(dash + " Error Log ", 0) != 0 ||
        h.substr(54) != " " + dash + "\n")
        return false;
    const std::string t = h.substr(30, 24);
    auto digits = [&](std::size_t at, std::size_t n) {
        // The cast matters: isdigit is undefined for negative values, which a plain char can hold.
        for (std::size_t i = at; i < at + n; ++i)
            if (!std::isdigit(static_cast<unsigned char>(t[i])))
                return false;
        return true;
    };
    auto oneOf = [](const std::string& names, const std::string& n) {
        const auto at = names.find(n);
        // The names are joined without separators, so a hit counts only at a multiple of 3. "unM"
        // is found at 1 in "SunMon" and is refused.
        return at != std::string::npos && at % 3 == 0;
    };
    // The day must be two digits, so a day below 10 has to be written with a leading zero and not
    // with a space.
    return oneOf(days, t.substr(0, 3)) && oneOf(months, t.substr(4, 3)) && t[3] == ' ' && t[7] == ' ' &&
           digits(8, 2) && t[10] == ' ' && digits(11, 2) && t[13] == ':' && digits(14, 2) && t[16] == ':' &&
           digits(17, 2) && t[19] == ' ' && digits(20, 4);
}

class ErrorLogTest : public Test::TempFolderTest {
protected:
    void TearDown() override {
        // The log must stop using the clock before the fixture, which owns it, is destroyed. The
        // trace is switched on again because the switch would otherwise stay off for later tests.
        SwToolkit::setClock(nullptr);
        ErrorLog::setTraceEnabled(true);
        TempFolderTest::TearDown();
    }
    void fixElapsed(std::chrono::milliseconds ms) {
        // The stamp is the distance from startTime, so a clock set to start + ms makes it exact:
        // 75042 ms prints as [75.042].
        clock.mono = ErrorLog::startTime() + ms;
        SwToolkit::setClock(&clock);
    }
    FixedClock clock;
};

} // namespace

// A VERIFY that holds returns true and writes nothing. The old log is replaced by the first line,
// not by setting the folder.
TEST_F(ErrorLogTest, NothingWrittenLeavesAnOldLogUntouched) {
    { std::ofstream(dir / ErrorLog::FILE_NAME) << "previous run\n"; }
    EXPECT_TRUE(VERIFY(1 + 1 == 2));
    EXPECT_EQ(errorLog(), "previous run\n");
}

TEST_F(ErrorLogTest, FirstLineReplacesThePreviousLogWithHeaderAndLine) {
    { std::ofstream(dir / ErrorLog::FILE_NAME) << "previous run\n"; }
    fixElapsed(std::chrono::milliseconds(75042));
    // This must stay directly above the VERIFY, since the expected text contains that line's
    // number.
    const int line = __LINE__ + 1;
    const bool r = VERIFY(2 < 1);
    EXPECT_FALSE(r);
    const std::string text = errorLog();
    EXPECT_TRUE(isHeader(text.substr(0, text.find('\n') + 1))) << text;
    const std::string expected = "[75.042] VERIFY(2 < 1) failed: file: " + std::string(__FILE__) +
                                 ", line: " + std::to_string(line) + "\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_EQ(text.find("previous run"), std::string::npos);
    // The mask leaves just the rwx bits: the new file is readable and writable by its owner and by
    // nobody else.
    EXPECT_EQ(fs::status(dir / ErrorLog::FILE_NAME).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ErrorLogTest, ElapsedTimeIsSecondsDotMilliseconds) {
    // The milliseconds are padded to three digits, so 61 ms is 0.061, and the seconds are not
    // split into minutes.
    const struct {
        int ms;
        const char* prefix;
    } cases[] = {{1500, "[1.500] "}, {61, "[0.061] "}, {0, "[0.000] "}, {3600007, "[3600.007] "}};
    for (const auto& c : cases) {
        fixElapsed(std::chrono::milliseconds(c.ms));
        DebugTrace() << "tick " << c.ms << "\n";
        EXPECT_NE(errorLog().find(std::string(c.prefix) + "tick " + std::to_string(c.ms) + "\n"),
                  std::string::npos)
            << c.prefix;
    }
}

// The limit applies to the message without its stamp: 10239 characters pass whole. Everything
// streamed in one statement counts as one message, so "tail" falls behind the cut made in the y's.
TEST_F(ErrorLogTest, TraceMessagesAreCutTo10239Characters) {
    const std::string exact(10239, 'x');
    DebugTrace() << exact.c_str();
    DebugTrace() << std::string(20000, 'y').c_str() << "tail";
    const std::string text = errorLog();
    const auto x = text.find(exact);
    ASSERT_NE(x, std::string::npos);
    EXPECT_EQ(text[x + exact.size()], '['); // whole, and no line end of its own
    const auto y = text.find('y');
    ASSERT_NE(y, std::string::npos);
    EXPECT_EQ(text.size() - y, 10239u);
    EXPECT_EQ(text.find("tail"), std::string::npos);
}

// Four threads write 200 messages each, every message streamed in several pieces. They must reach
// the file as 800 whole lines, in whatever order the threads take turns.
TEST_F(ErrorLogTest, LinesOfConcurrentThreadsNeverInterleave) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                DebugTrace() << "thread " << t << " line " << i << " "
                             << std::string(200, char('a' + t)).c_str() << "\n";
        });
    for (auto& th : threads)
        th.join();
    std::istringstream in(errorLog());
    std::string line;
    std::getline(in, line); // header
    int lines = 0;
    while (std::getline(in, line)) {
        // "[s.mmm] thread T line I " followed by 200 letters of thread T.
        const auto t = line.find("] thread ");
        ASSERT_NE(t, std::string::npos) << line;
        // The marker is 9 characters long, so the thread's digit follows it; thread 2 must have
        // written the letter 'c'.
        const char letter = char('a' + (line[t + 9] - '0'));
        ASSERT_GE(line.size(), 200u);
        EXPECT_EQ(line.substr(line.size() - 200), std::string(200, letter)) << line;
        // The first space after the line number has to be the one just before the 200 letters,
        // which rules out foreign text between them.
        EXPECT_EQ(line.find(' ', line.find(" line ") + 6), line.size() - 201) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 800);
}

TEST_F(ErrorLogTest, UnwritableLogStillYieldsFalseAndTriesAgainLater) {
    // A folder where the file should be: the open fails, whatever our rights.
    fs::create_directories(dir / ErrorLog::FILE_NAME);
    // A log that cannot be opened must not change what VERIFY returns. The line is lost, not kept
    // for later, but the next one tries the open again and starts a normal log with its header.
    EXPECT_FALSE(VERIFY(false));
    fs::remove(dir / ErrorLog::FILE_NAME);
    EXPECT_FALSE(VERIFY(0 == 1));
    const std::string text = errorLog();
    EXPECT_EQ(text.rfind("------------------- Error Log ", 0), 0u);
    EXPECT_NE(text.find("VERIFY(0 == 1)"), std::string::npos);
    EXPECT_EQ(text.find("VERIFY(false)"), std::string::npos);
}

TEST_F(ErrorLogTest, DoesNotFollowALinkPlantedAsTheLog) {
    const fs::path victim = dir / "victim.txt";
    { std::ofstream(victim) << "keep me"; }
    // The first line replaces whatever log is there, so an open that followed this link would
    // overwrite the victim's text.
    fs::create_symlink(victim, dir / ErrorLog::FILE_NAME);
    EXPECT_FALSE(VERIFY(false));
    std::ifstream in(victim);
    std::string s;
    std::getline(in, s);
    EXPECT_EQ(s, "keep me");
}

TEST_F(ErrorLogTest, SwitchedOffTraceWritesNothing) {
    // The switch silences the output only; VERIFY still evaluates its condition and returns false.
    ErrorLog::setTraceEnabled(false);
    EXPECT_FALSE(VERIFY(false));
    DebugTrace() << "silent\n";
    EXPECT_FALSE(fs::exists(dir / ErrorLog::FILE_NAME));
}

TEST_F(ErrorLogTest, WithoutAFolderNothingIsWrittenToTheWorkingFolder) {
    const fs::path work = dir / "work";
    fs::create_directories(work);
    { std::ofstream(work / ErrorLog::FILE_NAME) << "someone else's log\n"; }
    const fs::path before = fs::current_path();
    fs::current_path(work);
    // An empty name takes the folder away again. From now on lines are dropped and must not end up
    // in a file relative to the working folder.
    ErrorLog::setFolder("");
    EXPECT_EQ(ErrorLog::path(), "");
    EXPECT_FALSE(VERIFY(false));
    DebugTrace() << "nowhere\n";
    // The working folder belongs to the whole process and lies inside the test folder, so it is
    // put back before any check and before the clean-up.
    fs::current_path(before);
    EXPECT_EQ(Norvak::Test::readFile(work / ErrorLog::FILE_NAME), "someone else's log\n");
    // The one entry is the log planted above, so no file was added under another name either.
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);
    // The next folder starts without the lines written while there was none.
    ErrorLog::setFolder(dir.string());
    DebugTrace() << "here\n";
    EXPECT_EQ(errorLog().find("nowhere"), std::string::npos);
    EXPECT_NE(errorLog().find("] here\n"), std::string::npos);
}

namespace {

// What a fresh process does at start: lines are written before the data folder
// is known, from inside a working folder that holds a log of its own. Runs in a
// child process; prints the data folder's log at the end.
void startUpInFreshProcess(int lines) {
    // The function never returns: it ends the child through _Exit. The folders are made here
    // because the child has no fixture to do it.
    const fs::path root = Norvak::Test::makeTestFolder("zolt-start");
    const fs::path work = root / "work";
    const fs::path data = root / "data";
    fs::create_directories(work);
    fs::create_directories(data);
    { std::ofstream(work / ErrorLog::FILE_NAME) << "someone else's log\n"; }
    { std::ofstream(data / ErrorLog::FILE_NAME) << "previous run\n"; }
    // _Exit runs no destructors, so the folders are removed by hand first. The reason goes to
    // stderr, which is the stream that EXPECT_EXIT matches.
    auto require = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "%s\n", what);
            fs::remove_all(root);
            std::_Exit(1);
        }
    };

    fs::current_path(work);
    for (int i = 0; i < lines; ++i)
        DebugTrace() << "start-up line " << i << "\n";
    VERIFY(1 > 2);
    require(Norvak::Test::readFile(work / ErrorLog::FILE_NAME) == "someone else's log\n",
            "the working folder's log changed");
    require(std::distance(fs::directory_iterator(work), fs::directory_iterator()) == 1,
            "a file appeared in the working folder");
    require(Norvak::Test::readFile(data / ErrorLog::FILE_NAME) == "previous run\n",
            "the data folder's log changed too soon");
    // Only now may the previous log be replaced: the waiting lines go out ahead of the line traced
    // next.
    ErrorLog::setFolder(data.string());
    DebugTrace() << "after the folder\n";
    const std::string text = Norvak::Test::readFile(data / ErrorLog::FILE_NAME);
    // The process steps out of the work folder before the tree that contains it is deleted. The
    // log's text was read beforehand.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
    std::fprintf(stderr, "%s", text.c_str());
    std::_Exit(0);
}

} // namespace

// The child runs the test afresh (threadsafe style): its log has never had a
// folder, as at the start of the program.
TEST(ErrorLogStart, LinesBeforeTheFolderIsKnownStartTheLogThere) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A new log (the previous run's is replaced, as by any first line) holding
    // the waiting lines in their order.
    EXPECT_EXIT(startUpInFreshProcess(2), ::testing::ExitedWithCode(0),
                "^------------------- Error Log [^\n]* -------------------\n"
                "\\[[0-9]+\\.[0-9]{3}\\] start-up line 0\n"
                "\\[[0-9]+\\.[0-9]{3}\\] start-up line 1\n"
                "\\[[0-9]+\\.[0-9]{3}\\] VERIFY\\(1 > 2\\) failed: file: [^\n]*, line: [0-9]+\n"
                "\\[[0-9]+\\.[0-9]{3}\\] after the folder\n$");
}

TEST(ErrorLogStart, WaitingLinesAreBoundedAndTheRestCounted) {
    // With about 2,400 of 4,000 lines kept, some 1,600 are dropped, which is why the pattern wants
    // a last kept line in the 2000s and a count in the 1000s. The count line stands after the kept
    // lines and has no stamp of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // "[s.mmm] start-up line N\n" takes 24 to 27 bytes: the bound is passed
    // after about 2,400 of the 4,000 lines.
    EXPECT_EXIT(startUpInFreshProcess(4000), ::testing::ExitedWithCode(0),
                "\\] start-up line 0\n"
                "(.|\n)*\\] start-up line 2[0-9]{3}\n"
                "\\(1[0-9]{3} more lines from before the log's folder was known were dropped\\)\n"
                "\\[[0-9]+\\.[0-9]{3}\\] after the folder\n$");
}
