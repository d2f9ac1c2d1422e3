// The data exchange against the work it cannot avoid: a backup of a user
// with 10,000 logs of 26 KB against reading every file and deflating it at
// level 6; a restore against the same restore without its syncs and against
// inflating every entry into memory; the export and import of a log with
// 10,000 laps against one raw read of its file.
#include "benchmain.h"
#include "exchange/exchangedialogs.h"
#include "exchange/norvakfileformat.h"
#include "exchange/userarchive.h"
#include "toolkit/datetime.h"
#include "toolkit/errorlog.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace {

// While set, the program's syncs return at once without reaching the disk:
// the yardstick of what the restore's syncs cost.
std::atomic<bool> g_skipSyncs{false};

template <typename Call> Call libraryCall(const char* name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// These stand in for the C library's calls in this program alone, the code
// it measures included, and pass every call on unless syncs are skipped.
extern "C" int syncfs(int fd) noexcept {
    static const auto call = libraryCall<int (*)(int)>("syncfs");
    return g_skipSyncs ? 0 : call(fd);
}

extern "C" int fsync(int fd) {
    static const auto call = libraryCall<int (*)(int)>("fsync");
    return g_skipSyncs ? 0 : call(fd);
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
    static const auto call = libraryCall<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    return g_skipSyncs ? 0 : call(fd, offset, count, flags);
}

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;

constexpr int LOGS = 10000;
constexpr std::size_t LOG_SIZE = 26 * 1024;
constexpr int LAPS = 10000;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A log-like file: a tagged header, then heart-rate samples that wander.
std::string logBytes(int id) {
    std::string bytes = "$NLF@INTVALUE LOGID " + std::to_string(id) +
                        "\x1E@STRINGVALUE LOGNOTES easy run\x1E@BYTEVECTOR HRSAMPLES\x1E";
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(id);
    int hr = 120;
    while (bytes.size() < LOG_SIZE) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        hr += static_cast<int>(state % 5) - 2;
        hr = hr < 60 ? 60 : hr > 200 ? 200 : hr;
        bytes.push_back(static_cast<char>(hr));
    }
    return bytes;
}

// The user's folder and its backup, made once per run.
struct UserFixture {
    UserFixture() {
        ErrorLog::setTraceEnabled(false);
        root = fs::temp_directory_path() / ("zolt-exchange-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        folder = root / "User";
        fs::create_directories(folder);
        std::ofstream(folder / "User.nud", std::ios::binary) << std::string(4096, 'u');
        for (int i = 1; i <= LOGS; ++i) {
            std::ofstream out(folder / (std::to_string(i) + ".dat"), std::ios::binary);
            out << logBytes(i);
        }
        names = UserArchive::listUserFiles(folder.string() + "/");
        archive = (root / "backup.zip").string();
        ExchangeProgress progress;
        UserArchive::write(archive, folder.string() + "/", names, progress);
        settle(root);
    }

    // Puts what is still to be written on the disk, so that no measurement
    // pays for the work before it.
    static void settle(const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }
    ~UserFixture() { fs::remove_all(root); }

    fs::path root;
    fs::path folder;
    std::vector<std::string> names;
    std::string archive;
};

UserFixture& user() {
    return Bench::once<UserFixture>();
}

void BM_Backup(benchmark::State& state) {
    UserFixture& f = user();
    const std::string target = (f.root / "bench.zip").string();
    for (auto _ : state) {
        ExchangeProgress progress;
        const auto result = UserArchive::write(target, f.folder.string() + "/", f.names, progress);
        if (result != UserArchive::Result::Done)
            state.SkipWithError("backup failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * LOGS * static_cast<int64_t>(LOG_SIZE));
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of a backup: every file read and deflated at level 6, in memory.
void BM_BackupBaselineReadAndDeflate(benchmark::State& state) {
    UserFixture& f = user();
    std::vector<unsigned char> out(compressBound(LOG_SIZE * 2));
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& name : f.names) {
            const std::string bytes = readAll(f.folder / name);
            uLongf size = static_cast<uLongf>(out.size());
            compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), 6);
            total += size;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * LOGS * static_cast<int64_t>(LOG_SIZE));
}
BENCHMARK(BM_BackupBaselineReadAndDeflate)->Unit(benchmark::kMillisecond)->Iterations(3);

// A restore into a new folder as the program makes it; without `synced` the
// same restore with its syncs skipped.
void restoreRounds(benchmark::State& state, bool synced) {
    UserFixture& f = user();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path target = f.root / ("restore-" + std::to_string(round++));
        fs::create_directories(target);
        state.ResumeTiming();
        ExchangeProgress progress;
        std::vector<UserArchive::SkippedEntry> skipped;
        g_skipSyncs = !synced;
        const UserArchive::Result result =
            UserArchive::extract(f.archive, target.string(), progress, UserArchive::DiskRoom{}, skipped);
        g_skipSyncs = false;
        if (result != UserArchive::Result::Done)
            state.SkipWithError("restore failed");
        state.PauseTiming();
        fs::remove_all(target);
        UserFixture::settle(f.root);
        state.ResumeTiming();
    }
}

void BM_Restore(benchmark::State& state) {
    restoreRounds(state, true);
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(3);

// The yardstick of the restore's syncs.
void BM_RestoreBaselineUnsynced(benchmark::State& state) {
    restoreRounds(state, false);
}
BENCHMARK(BM_RestoreBaselineUnsynced)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of a restore: every entry inflated into memory.
void BM_RestoreBaselineInflateToMemory(benchmark::State& state) {
    UserFixture& f = user();
    std::vector<char> buffer(LOG_SIZE * 2);
    for (auto _ : state) {
        int error = 0;
        zip_t* za = zip_open(f.archive.c_str(), ZIP_RDONLY, &error);
        const zip_int64_t count = zip_get_num_entries(za, 0);
        std::size_t total = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_file_t* entry = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
            zip_int64_t n = 0;
            while ((n = zip_fread(entry, buffer.data(), buffer.size())) > 0)
                total += static_cast<std::size_t>(n);
            zip_fclose(entry);
        }
        zip_discard(za);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_RestoreBaselineInflateToMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// A data file of a log with 10,000 laps, written as the export writes it.
std::string writeLapFile(const fs::path& file) {
    TNorvakFileFormat f;
    f.setInteger(NdfKey::TYPE, 0);
    f.SetName("Long ride");
    f.SetNotes("many laps\nsecond line");
    const SwToolkit::TDateTime start = SwToolkit::TimeTypeToDateTime({2020, 5, 1, 7, 30, 0, 0});
    f.setDateTime(NdfKey::STARTTIME, start);
    for (int i = 0; i < LAPS; ++i) {
        f.NewRow();
        f.WriteValue(std::string("Q5LAP"));
        f.WriteDateTime(start + (i * 60.0) / 86400.0);
        f.WriteValue(-1, i * 60.0 + 0.7);
        f.WriteValue(std::string("lap \"") + std::to_string(i) + "\" notes");
        f.WriteValue(-1, 60.7);
        f.WriteValue(250);
        f.WriteValue(141);
        f.WriteValue(-1, 4.166666666666667);
    }
    f.WriteToFile(file.string());
    return file.string();
}

void BM_ExportLapLog(benchmark::State& state) {
    UserFixture& f = user();
    for (auto _ : state)
        benchmark::DoNotOptimize(writeLapFile(f.root / "laps.ndf"));
}
BENCHMARK(BM_ExportLapLog)->Unit(benchmark::kMillisecond);

void BM_ImportLapLog(benchmark::State& state) {
    UserFixture& f = user();
    const std::string file = writeLapFile(f.root / "laps.ndf");
    for (auto _ : state) {
        TNorvakFileFormat in;
        int rows = in.ReadFromFile(file);
        double sum = 0;
        if (rows > 0) {
            do {
                std::string text;
                double real = 0;
                int number = 0;
                SwToolkit::TDateTime when = 0;
                in.ReadValue(text);
                in.ReadDateTime(when);
                in.ReadDateTime(when);
                in.ReadValue(real);
                sum += real;
                in.ReadValue(text);
                in.ReadValue(real);
                in.ReadValue(number);
                in.ReadValue(number);
                in.ReadValue(real);
            } while (in.NextRow() > 0);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ImportLapLog)->Unit(benchmark::kMillisecond);

void BM_LapLogBaselineRawRead(benchmark::State& state) {
    UserFixture& f = user();
    const std::string file = writeLapFile(f.root / "laps.ndf");
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(file));
}
BENCHMARK(BM_LapLogBaselineRawRead)->Unit(benchmark::kMillisecond);

} // namespace
