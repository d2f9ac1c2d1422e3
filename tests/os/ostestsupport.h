#pragma once
#include "toolkit/errorlog.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace OsTest {

using namespace std::chrono_literals;

// Long enough never to trip on a loaded machine, short enough to fail a hang.
inline constexpr auto WAIT_LIMIT = 10s;

// A flag threads wait for with a time limit.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool waitOpen(std::chrono::milliseconds limit = WAIT_LIMIT) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Sends the error log to a fresh temporary folder for the test's lifetime.
class ErrorLogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("zolt-os-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        Norvak::ErrorLog::setFolder(m_dir.string());
    }
    void TearDown() override {
        Norvak::ErrorLog::setFolder("");
        std::filesystem::remove_all(m_dir);
    }
    std::string logText() const {
        std::ifstream in(m_dir / Norvak::ErrorLog::FILE_NAME, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int logCount(const std::string& needle) const {
        const std::string text = logText();
        int n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }

private:
    std::filesystem::path m_dir;
};

} // namespace OsTest
