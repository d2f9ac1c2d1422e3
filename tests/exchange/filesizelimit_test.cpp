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

} // namespace
