// A test's fresh folder holds the error log of that test alone, whatever ran
// before it in the same process.
#include "common/tempfolder.h"
#include "toolkit/debugtrace.h"
#include "toolkit/errorlog.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// A fresh test process in which a first test without a folder writes a line,
// and the next takes a fresh folder and writes nothing. Runs in a child; the
// fresh folder's log, if any, goes to the standard error output.
void aLineBeforeTheFolder() {
    Norvak::DebugTrace() << "a line of an earlier test\n";
    std::string log;
    {
        Norvak::Test::TempFolder folder;
        log = folder.errorLog();
    }
    std::fprintf(stderr, "%s", log.c_str());
    std::_Exit(log.empty() ? 0 : 1);
}

TEST(TempFolder, TheLogHoldsNoLineOfWhatRanBeforeIt) {
    // Run afresh, as a test binary starts: its log has never had a folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(aLineBeforeTheFolder(), ::testing::ExitedWithCode(0), "^$");
}

} // namespace
