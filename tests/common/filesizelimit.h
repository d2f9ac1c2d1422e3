#pragma once
// A file-size limit on the whole process, as a full disk stops a write half
// way: every write past the limit fails with EFBIG (the signal that would end
// the process is ignored meanwhile). Lifted when the object goes.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace Norvak::Test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_before), 0);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_before;
        small.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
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
    }

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_active = false;
};

} // namespace Norvak::Test
