// The small disk of the tests tells a crash of its work as a failure, never
// as a skip: only a system that lets no disk be made may skip, and not under CI.
#include "common/smalldisk.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing::TestPartResult;

// The results the helper reported, caught before they reach this test.
struct Reported {
    std::optional<std::string> text;
    std::vector<std::pair<TestPartResult::Type, std::string>> results;
};

Reported runOnSmallDisk(const std::string& folder, const std::function<std::string()>& work) {
    Reported reported;
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        reported.text = Norvak::Test::onSmallDisk(folder, 1u << 20, work);
    }
    for (int i = 0; i < results.size(); ++i)
        reported.results.emplace_back(results.GetTestPartResult(i).type(),
                                      results.GetTestPartResult(i).message());
    return reported;
}

// Sets CI for the scope, as the CI machine does.
class CiVariable {
public:
    explicit CiVariable(const char* value) {
        if (const char* old = std::getenv("CI"))
            m_old = old;
        if (value)
            ::setenv("CI", value, 1);
        else
            ::unsetenv("CI");
    }
    ~CiVariable() {
        if (m_old)
            ::setenv("CI", m_old->c_str(), 1);
        else
            ::unsetenv("CI");
    }
    CiVariable(const CiVariable&) = delete;
    CiVariable& operator=(const CiVariable&) = delete;

private:
    std::optional<std::string> m_old;
};

TEST(SmallDiskTest, TheWorkRunsOnADiskOfItsSize) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string folder = tmp.path().toStdString();
    const Reported reported = runOnSmallDisk(folder, [&] {
        // A file larger than the disk stops at its size.
        std::FILE* file = std::fopen((folder + "/big").c_str(), "wb");
        const std::string block(4096, 'b');
        std::size_t written = 0;
        while (file && std::fwrite(block.data(), 1, block.size(), file) == block.size())
            written += block.size();
        if (file)
            std::fclose(file);
        return std::to_string(written);
    });
    if (reported.results.size() == 1 && reported.results[0].first == TestPartResult::kSkip)
        GTEST_SKIP() << reported.results[0].second;
    EXPECT_TRUE(reported.results.empty());
    ASSERT_TRUE(reported.text);
    EXPECT_LE(std::stoul(*reported.text), 1u << 20);
    EXPECT_GT(std::stoul(*reported.text), 0u);
    // Nothing of it is left outside the child.
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
}

TEST(SmallDiskTest, AWorkThatDiesOrThrowsFailsTheTestNamingHowItEnded) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const struct {
        const char* what;
        std::function<std::string()> work;
        const char* told;
    } cases[] = {
        {"an abort",
         [] {
             std::abort();
             return std::string();
         },
         "died by signal 6 (SIGABRT)"},
        // A kill, as no handler of the sanitizers turns it into an abort.
        {"a kill",
         [] {
             std::raise(SIGKILL);
             return std::string();
         },
         "died by signal 9 (SIGKILL)"},
        {"an exception", []() -> std::string { throw std::runtime_error("no room"); }, "ended with status 1"},
        {"an exit of its own",
         [] {
             std::_Exit(2);
             return std::string();
         },
         "ended with status 2"},
    };
    // Whether a disk can be made here is asked apart from any work: only a
    // system without disks may skip, never a work that died.
    std::string how;
    const std::optional<bool> possible = Norvak::Test::smallDiskPossible(tmp.path().toStdString(), how);
    ASSERT_TRUE(possible) << how;
    if (!*possible) {
        if (Norvak::Test::OwnMountsDetail::underCi())
            FAIL() << "no tmpfs can be mounted here, and under CI this test must run";
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    for (const char* ciValue : {static_cast<const char*>(nullptr), "true"}) {
        const CiVariable ci(ciValue);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ciValue ? ", under CI" : ""));
            const Reported reported = runOnSmallDisk(tmp.path().toStdString(), c.work);
            EXPECT_FALSE(reported.text);
            ASSERT_EQ(reported.results.size(), 1u);
            EXPECT_EQ(reported.results[0].first, TestPartResult::kNonFatalFailure)
                << reported.results[0].second;
            EXPECT_TRUE(reported.results[0].second.find(c.told) != std::string::npos)
                << "it does not say \"" << c.told << "\": " << reported.results[0].second;
        }
    }
}

// A folder that is not there takes no disk, as a system that allows none.
TEST(SmallDiskTest, NoDiskSkipsButFailsUnderCi) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string missing = tmp.path().toStdString() + "/missing";
    const struct {
        const char* ci;
        TestPartResult::Type type;
    } cases[] = {{nullptr, TestPartResult::kSkip},
                 {"false", TestPartResult::kSkip},
                 {"true", TestPartResult::kNonFatalFailure}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ci ? c.ci : "no CI");
        const CiVariable ci(c.ci);
        const Reported reported = runOnSmallDisk(missing, [] { return std::string("never"); });
        EXPECT_FALSE(reported.text);
        ASSERT_EQ(reported.results.size(), 1u);
        EXPECT_EQ(reported.results[0].first, c.type) << reported.results[0].second;
        EXPECT_NE(reported.results[0].second.find("no tmpfs"), std::string::npos);
    }
}

} // namespace
