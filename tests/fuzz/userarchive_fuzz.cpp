// libFuzzer target: any bytes given to the restore as a backup must neither
// crash its entry checks nor make it write beyond its limits. What it
// extracts are regular files with names a user's folder may hold, each within
// the entry limit and all within the ceiling, and a restore that ends well
// holds the user file.
#include "exchange/exchangedialogs.h"
#include "exchange/userarchive.h"
#include "fuzz/fuzzcheck.h"
#include "toolkit/errorlog.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using Norvak::Fuzz::check;

namespace {

namespace fs = std::filesystem;
using Norvak::Training::UserArchive::Result;

// Small, so that an archive that inflates far is met soon.
constexpr std::uint64_t CEILING = 4 * 1024 * 1024;

const std::string& base() {
    static const std::string path = "/tmp/zolt-userarchive-fuzz-" + std::to_string(::getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace UserArchive = Norvak::Training::UserArchive;
    Norvak::ErrorLog::setTraceEnabled(false);
    const std::string archive = base() + ".zip";
    const fs::path folder = base() + ".out";
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directory(folder, ec);

    Norvak::Training::ExchangeProgress progress;
    std::vector<UserArchive::SkippedEntry> skipped;
    const Result result = UserArchive::extract(archive, folder.string(), progress, {CEILING, 4096}, skipped);
    std::uint64_t total = 0;
    bool hasUserFile = false;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        check(UserArchive::isSafeEntryName(name));
        check(entry.is_regular_file(ec) && !entry.is_symlink(ec));
        const std::uint64_t bytes = entry.file_size(ec);
        check(bytes <= UserArchive::MAX_ENTRY_SIZE);
        total += bytes;
        hasUserFile = hasUserFile || name == UserArchive::USER_FILE;
    }
    check(total <= CEILING);
    if (result == Result::Done)
        check(hasUserFile);
    fs::remove_all(folder, ec);
    std::remove(archive.c_str());
    return 0;
}
