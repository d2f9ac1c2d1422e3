#pragma once
// Runs the current test in a new process of its test binary, alone: for
// findings that depend on what ran before in a process (what freed memory
// holds, how far the memory's peak can still rise). The new process starts
// from nothing every time; its output is the run's.
//
//   TEST_F(Suite, Name) {
//       if (!Norvak::Test::runningAlone())
//           return Norvak::Test::expectPassedAlone();
//       ... the test itself ...
//   }
//
// Root passes every permission check: a test of what an ordinary user meets
// runs again as one when it runs as root.
//
//   TEST(Suite, Name) {
//       if (!Norvak::Test::runsAsOrdinaryUser())
//           return;
//       ... the test itself ...
//   }
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Norvak::Test {

// Set in the process that runs a test alone for its parent.
inline constexpr const char* ALONE_FLAG = "ZOLT_TEST_ALONE";

inline bool runningAlone() {
    return std::getenv(ALONE_FLAG) != nullptr;
}

struct AloneRun {
    int status = -1;
    std::string output;
};

// The user and group of an ordinary user's run: nobody's.
inline constexpr uid_t ORDINARY_UID = 65534;
inline constexpr gid_t ORDINARY_GID = 65534;

// asOrdinaryUser: the new process gives up root's rights for nobody's, with
// no other groups, before it starts.
inline AloneRun runThisTestAlone(bool asOrdinaryUser = false) {
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    // Made before the fork: between fork and exec only plain system calls.
    std::vector<std::string> variables{std::string(ALONE_FLAG) + "=1"};
    for (char** variable = environ; *variable; ++variable) {
        // The parent's filter, shards, shuffle and report file are its own.
        if (std::strncmp(*variable, "GTEST_", 6) != 0)
            variables.emplace_back(*variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string name = "test-alone";
    std::string filter = std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name();
    char* const argv[] = {name.data(), filter.data(), nullptr};

    AloneRun run;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        if (asOrdinaryUser &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(ORDINARY_GID, ORDINARY_GID, ORDINARY_GID) != 0 ||
             ::setresuid(ORDINARY_UID, ORDINARY_UID, ORDINARY_UID) != 0)) {
            static const char dropped[] = "the run could not take an ordinary user's rights\n";
            (void)!::write(STDERR_FILENO, dropped, sizeof dropped - 1);
            ::_exit(126);
        }
        ::execve(program.c_str(), argv, envp.data());
        // For an ordinary user: a folder on the way to the test binary that
        // is closed to them, the machine's set-up and not the code under test.
        static const char failed[] = "the test binary could not be started for the run\n";
        (void)!::write(STDERR_FILENO, failed, sizeof failed - 1);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n = 0; child > 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            run.output.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// Runs the current test alone and expects it to have run and passed there.
inline void expectPassedAlone(bool asOrdinaryUser = false) {
    const AloneRun alone = runThisTestAlone(asOrdinaryUser);
    EXPECT_EQ(alone.status, 0) << alone.output;
    EXPECT_NE(alone.output.find("[  PASSED  ] 1 test."), std::string::npos) << alone.output;
}

// True where the test runs as an ordinary user, which then goes on; as root,
// runs the test alone as nobody, expects it to pass there, and is false.
inline bool runsAsOrdinaryUser() {
    if (::geteuid() != 0)
        return true;
    expectPassedAlone(true);
    return false;
}

} // namespace Norvak::Test
