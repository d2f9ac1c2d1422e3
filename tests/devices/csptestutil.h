#pragma once
#include "devices/protocol/cspprotocol.h"
#include "toolkit/errorlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace Norvak::Test {

// Keeps the error-log lines of refused requests out of the working folder.
class CspTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Parameterised tests carry a "/" in their name; the folder must stay one level deep.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        m_dir =
            std::filesystem::temp_directory_path() / ("zolt-csp-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ErrorLog::setFolder(m_dir.string());
    }
    void TearDown() override {
        ErrorLog::setFolder("");
        std::filesystem::remove_all(m_dir);
    }

    std::filesystem::path m_dir;
};

// Records every percentage it is told.
struct ProgressLog : Communication::ICspProgress {
    void progress(int percent) override { values.push_back(percent); }
    std::vector<int> values;
};

} // namespace Norvak::Test
