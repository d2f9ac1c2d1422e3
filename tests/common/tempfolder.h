#pragma once
#include "toolkit/errorlog.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

namespace Norvak::Test {

// The whole of a file; empty when there is none.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh, empty folder for the running test, named after the test and the
// process so that parallel runs never share one.
inline std::filesystem::path makeTestFolder(const std::string& prefix = "zolt") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir =
        std::filesystem::temp_directory_path() /
        (prefix + "-" + info->test_suite_name() + "-" + info->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A fresh folder for as long as the object lives, with the error log in it;
// the log is closed before the folder goes. The log holds this test's lines
// only: lines an earlier test wrote while there was no folder, kept for the
// first folder as at a program's start, are dropped.
class TempFolder {
public:
    TempFolder() : m_path(makeTestFolder()) {
        ErrorLog::setFolder("");
        ErrorLog::setFolder(m_path.string());
    }
    ~TempFolder() {
        ErrorLog::setFolder("");
        std::filesystem::remove_all(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string errorLog() const { return readFile(m_path / ErrorLog::FILE_NAME); }

private:
    std::filesystem::path m_path;
};

// A fresh folder per test, removed afterwards; the error log goes there too.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder.emplace();
        dir = m_folder->path();
    }
    void TearDown() override { m_folder.reset(); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    static std::string readBytes(const std::string& p) { return readFile(p); }
    static void writeBytes(const std::string& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string errorLog() const { return readFile(dir / ErrorLog::FILE_NAME); }

    std::filesystem::path dir;

private:
    std::optional<TempFolder> m_folder;
};

} // namespace Norvak::Test
