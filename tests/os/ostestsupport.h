#pragma once
#include "common/tempfolder.h"
#include "common/waitlimit.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>

namespace OsTest {

using namespace std::chrono_literals;

using Norvak::Test::WAIT_LIMIT;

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
class ErrorLogFixture : public Norvak::Test::TempFolderTest {
protected:
    int logCount(const std::string& needle) const {
        const std::string text = errorLog();
        int n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }
};

} // namespace OsTest
