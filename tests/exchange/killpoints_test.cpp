// The kill points of the tests trace their work's process and its threads,
// and nothing else of the test's.
#include "common/killpoints.h"
#include "common/tempfolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Norvak::Test::AtCall;
using Norvak::Test::FileChange;
using Norvak::Test::KillOutcome;

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A child of the test that is not traced ends while the traced work runs:
// it stays the test's to wait for, with its exit status.
TEST(KillPoints, AnotherChildOfTheTestStaysTheTestsToWaitFor) {
    Norvak::Test::TempFolder folder;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0) << std::strerror(errno);
    if (other == 0) {
        char byte = 0;
        ::_exit(::read(go[0], &byte, 1) == 1 ? 7 : 1);
    }
    ::close(go[0]);
    bool ended = false;
    const KillOutcome outcome = Norvak::Test::traceFileChanges(
        [&] {
            writeText(folder.path() / "first", "1");
            writeText(folder.path() / "second", "2");
        },
        [&](std::size_t, const FileChange&) {
            if (!ended && ::write(go[1], "x", 1) == 1) {
                // Ended, and left for the test to reap.
                siginfo_t info{};
                ended = ::waitid(P_PID, static_cast<id_t>(other), &info, WEXITED | WNOWAIT) == 0;
            }
            return AtCall::Go;
        });
    ::close(go[1]);
    EXPECT_EQ(outcome, KillOutcome::Finished);
    ASSERT_TRUE(ended);
    int status = 0;
    ASSERT_EQ(Norvak::Test::KillPointsDetail::waitFor(other, status), other)
        << "the other child was reaped by the tracing: " << std::strerror(errno);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// A change made by a thread of the work is seen, and the work is killed
// before it.
TEST(KillPoints, TheWorksThreadsAreTracedToo) {
    Norvak::Test::TempFolder folder;
    const fs::path made = folder.path() / "by-a-thread";
    const auto work = [&made] { std::thread([&made] { writeText(made, "t"); }).join(); };
    std::vector<std::string> changed;
    EXPECT_EQ(Norvak::Test::traceFileChanges(work,
                                             [&](std::size_t, const FileChange& change) {
                                                 changed.push_back(change.path);
                                                 return AtCall::Go;
                                             }),
              KillOutcome::Finished);
    EXPECT_NE(std::find(changed.begin(), changed.end(), made.string()), changed.end());
    fs::remove(made);

    EXPECT_EQ(Norvak::Test::killAtPoint(0, work), KillOutcome::Killed);
    EXPECT_FALSE(fs::exists(made));
}

} // namespace
