#pragma once
#include "toolkit/errorlog.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh folder per test, removed afterwards; the error log goes there too.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("zolt-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Norvak::ErrorLog::setFolder(dir.string());
    }
    void TearDown() override {
        Norvak::ErrorLog::setFolder("");
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    static std::string readBytes(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void writeBytes(const std::string& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string errorLog() const { return readBytes((dir / Norvak::ErrorLog::FILE_NAME).string()); }

    // A header for a text part of n bytes.
    static std::string header(std::uint32_t offset) {
        std::string h = "$NLF";
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<char>((offset >> (8 * i)) & 0xFF));
        return h;
    }

    std::filesystem::path dir;
};
