// A test under the file-size limit of the tests still reports its failures,
// also to an output that is a file the limit applies to.
#include "common/filesizelimit.h"
#include "common/tempfolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(FileSizeLimit, AFailureInsideTheLimitReachesAnOutputFile) {
    Norvak::Test::TempFolder folder;
    const std::string output = (folder.path() / "output.txt").string();
    const std::string failure = "the failure inside the limit, told in full";
    // What the test printed so far must not be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
            ::_exit(2);
        {
            Norvak::Test::FileSizeLimit limit(16);
            ADD_FAILURE() << failure;
        }
        ::_exit(std::fflush(stdout) == 0 ? 0 : 3);
    }
    int status = 0;
    pid_t waited = -1;
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    ASSERT_EQ(waited, child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string printed = Norvak::Test::readFile(output);
    EXPECT_NE(printed.find(failure), std::string::npos) << "printed: \"" << printed << "\"";
}

// Notes the events it is told of.
class RecordingPrinter final : public ::testing::EmptyTestEventListener {
public:
    explicit RecordingPrinter(std::vector<std::string>& seen) : m_seen(seen) {}
    void OnTestStart(const ::testing::TestInfo&) override { m_seen.push_back("test start"); }
    void OnTestPartResult(const ::testing::TestPartResult& r) override { m_seen.push_back(r.message()); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_seen.push_back("test end"); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { m_seen.push_back("suite end"); }

private:
    std::vector<std::string>& m_seen;
};

// The printer under the limit's care comes last of the listeners, and so is
// told of a test's end first: a listener that fails the test as it ends
// still does so before the printer tells the result, as when it came first.
TEST(FileSizeLimit, TheResultOfATestIsPrintedAfterTheFailuresOfItsEnd) {
    std::vector<std::string> seen;
    Norvak::Test::FileSizeLimitDetail::UnlimitedPrinter printer(new RecordingPrinter(seen));
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const ::testing::TestSuite& suite = *::testing::UnitTest::GetInstance()->current_test_suite();
    const ::testing::TestPartResult failure(::testing::TestPartResult::kNonFatalFailure, __FILE__, __LINE__,
                                            "a window was left open");
    printer.OnTestEnd(test);
    printer.OnTestPartResult(failure);
    printer.OnTestSuiteEnd(suite);
    printer.OnTestEnd(test);
    printer.OnTestStart(test);
    EXPECT_EQ(seen, (std::vector<std::string>{"a window was left open", "test end", "suite end", "test end",
                                              "test start"}));
}

} // namespace
