#pragma once
// A file-size limit on the whole process, as a full disk stops a write half
// way: every write past the limit fails with EFBIG (the signal that would end
// the process is ignored meanwhile). Lifted when the object goes. The test's
// own report is written without the limit, so that a failure inside it
// reaches an output that is a file.
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <utility>

namespace Norvak::Test {

namespace FileSizeLimitDetail {

// The limit outside every FileSizeLimit, while one is in force.
inline std::optional<rlimit>& outside() {
    static std::optional<rlimit> limit;
    return limit;
}

inline int& inForce() {
    static int count = 0;
    return count;
}

// Runs what prints the test's report with the limit of outside the scopes.
inline void unlimited(const std::function<void()>& print) {
    rlimit now{};
    if (!outside() || ::getrlimit(RLIMIT_FSIZE, &now) != 0 || ::setrlimit(RLIMIT_FSIZE, &*outside()) != 0) {
        print();
        return;
    }
    print();
    ::setrlimit(RLIMIT_FSIZE, &now);
}

// gtest's result printer, each of its events printed without the limit. It
// now comes last in the list of listeners, where it was first: gtest tells
// the end of a test to the listeners last to first, and one that fails the
// test as it ends (a window left open) must do so before the result is
// printed. That end is printed at the next event that is not a failure.
class UnlimitedPrinter final : public ::testing::TestEventListener {
public:
    using UnitTest = ::testing::UnitTest;
    using TestSuite = ::testing::TestSuite;
    using TestInfo = ::testing::TestInfo;

    explicit UnlimitedPrinter(::testing::TestEventListener* printer) : m_printer(printer) {}

    void OnTestProgramStart(const UnitTest& u) override {
        print([&] { m_printer->OnTestProgramStart(u); });
    }
    void OnTestIterationStart(const UnitTest& u, int i) override {
        print([&] { m_printer->OnTestIterationStart(u, i); });
    }
    void OnEnvironmentsSetUpStart(const UnitTest& u) override {
        print([&] { m_printer->OnEnvironmentsSetUpStart(u); });
    }
    void OnEnvironmentsSetUpEnd(const UnitTest& u) override {
        print([&] { m_printer->OnEnvironmentsSetUpEnd(u); });
    }
    void OnTestSuiteStart(const TestSuite& s) override {
        print([&] { m_printer->OnTestSuiteStart(s); });
    }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseStart(const TestSuite& s) override {
        print([&] { m_printer->OnTestCaseStart(s); });
    }
#endif
    void OnTestStart(const TestInfo& t) override {
        print([&] { m_printer->OnTestStart(t); });
    }
    void OnTestDisabled(const TestInfo& t) override {
        print([&] { m_printer->OnTestDisabled(t); });
    }
    void OnTestPartResult(const ::testing::TestPartResult& r) override {
        unlimited([&] { m_printer->OnTestPartResult(r); });
    }
    void OnTestEnd(const TestInfo& t) override {
        printEnded();
        m_ended = &t;
    }
    void OnTestSuiteEnd(const TestSuite& s) override {
        print([&] { m_printer->OnTestSuiteEnd(s); });
    }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseEnd(const TestSuite& s) override {
        print([&] { m_printer->OnTestCaseEnd(s); });
    }
#endif
    void OnEnvironmentsTearDownStart(const UnitTest& u) override {
        print([&] { m_printer->OnEnvironmentsTearDownStart(u); });
    }
    void OnEnvironmentsTearDownEnd(const UnitTest& u) override {
        print([&] { m_printer->OnEnvironmentsTearDownEnd(u); });
    }
    void OnTestIterationEnd(const UnitTest& u, int i) override {
        print([&] { m_printer->OnTestIterationEnd(u, i); });
    }
    void OnTestProgramEnd(const UnitTest& u) override {
        print([&] { m_printer->OnTestProgramEnd(u); });
    }

private:
    void printEnded() {
        if (const TestInfo* ended = std::exchange(m_ended, nullptr))
            unlimited([&] { m_printer->OnTestEnd(*ended); });
    }
    void print(const std::function<void()>& event) {
        printEnded();
        unlimited(event);
    }

    std::unique_ptr<::testing::TestEventListener> m_printer;
    const TestInfo* m_ended = nullptr;
};

// Puts the default result printer inside an UnlimitedPrinter, once.
inline void printUnlimited() {
    static const bool done = [] {
        ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
        if (::testing::TestEventListener* printer = listeners.default_result_printer()) {
            listeners.Release(printer);
            listeners.Append(new UnlimitedPrinter(printer));
        }
        return true;
    }();
    (void)done;
}

} // namespace FileSizeLimitDetail

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        FileSizeLimitDetail::printUnlimited();
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_before), 0);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_before;
        small.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        if (m_active && FileSizeLimitDetail::inForce()++ == 0)
            FileSizeLimitDetail::outside() = m_before;
        EXPECT_TRUE(m_active);
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void lift() {
        if (!m_active)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
        m_active = false;
        if (--FileSizeLimitDetail::inForce() == 0)
            FileSizeLimitDetail::outside().reset();
    }

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_active = false;
};

} // namespace Norvak::Test
