// The upload message of a log with 5,000 laps of 500-character notes against
// writing as many bytes raw into a file; the message alone and with its
// container for comparison.
#include "benchmain.h"
#include "exchange/xmlfilemanager.h"
#include "exchange/xmlmessages.h"
#include "managers/exchangeevents.h"
#include "storage/traininglog.h"
#include "toolkit/errorlog.h"
#include "toolkit/valueevent.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;

// 5,000 notes of 500 bytes make 2,500,000 bytes of note text, before any markup or escaping is
// added.
constexpr int LAPS = 5000;
constexpr std::size_t NOTE_LENGTH = 500;

// Builds the log once, outside the timed loops. The folder's name carries the process id, so two
// runs at the same time do not delete each other's files.
struct LogFixture {
    LogFixture() {
        ErrorLog::setTraceEnabled(false);
        folder = fs::temp_directory_path() / ("zolt-xml-bench-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        log = std::make_shared<TrainingLog>((folder / "1").string());
        log->descriptiveLogName()->setText("Long run");
        log->startTime()->set(SwToolkit::time_type{2007, 3, 10, 9, 5, 7, 0});
        log->duration()->set(36000.5);
        // Words of varied length with blanks, so the notes wrap.
        const char* words[] = {"steady ", "tempo ", "along the river ", "hill & ", "recovery ", "<fast> "};
        std::vector<TrainingLapData> laps(LAPS);
        for (int i = 0; i < LAPS; ++i) {
            std::string note;
            // The first word moves on with the lap: lap 0 starts with "steady ", lap 7 with "tempo
            // " because 7 % 6 is 1. The "&", "<" and ">" in the list are characters that XML text
            // has to escape, so that cost is measured too.
            for (int w = i; note.size() < NOTE_LENGTH; ++w)
                note += words[w % 6];
            // The loop stops only at or past 500, so the last word may stick out and is cut here.
            note.resize(NOTE_LENGTH);
            // The running total at the end of the lap: 7.25 for the first and 36,250 for the last.
            laps[i].splitTime = 7.25 * (i + 1);
            laps[i].lapTime = 7.25;
            // Short cycles make neighbouring laps differ: heart rate 140 to 169, distance 20 to
            // 26, speed 2.75 to 2.84.
            laps[i].avgHr = 140 + i % 30;
            laps[i].distance = 20 + i % 7;
            laps[i].avgSpeed = 2.75 + (i % 10) * 0.01;
            laps[i].setNotes(note);
        }
        log->laps()->set(laps);
    }
    ~LogFixture() { fs::remove_all(folder); }

    void writeMessage(bool zip) {
        CreateXMLLogFileData request;
        request.log = log;
        request.path = (folder / "RequestData.xml").string();
        request.messageName = "KZL001A";
        request.zip = zip;
        request.userName = "anna";
        request.password = "s3cret";
        // Constructing the event sends the request. The benchmarks read the file's size right
        // after, so it has to be written by the time this returns.
        SwToolkit::TValueEvent<CreateXMLLogFileData> event(request);
    }

    fs::path folder;
    std::shared_ptr<TrainingLog> log;
    XMLFileManager manager;
};

LogFixture& fixture() {
    return Bench::once<LogFixture>();
}

void BM_LogMessage(benchmark::State& state) {
    LogFixture& f = fixture();
    for (auto _ : state)
        f.writeMessage(false);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(fs::file_size(f.folder / "RequestData.xml")));
}
BENCHMARK(BM_LogMessage)->Unit(benchmark::kMillisecond);

// The yardstick: the message's byte count written into a file in one go.
void BM_RawWriteOfAsManyBytes(benchmark::State& state) {
    LogFixture& f = fixture();
    // Untimed, so that the file exists and its size is known even when a filter runs this
    // benchmark alone.
    f.writeMessage(false);
    const std::string bytes(fs::file_size(f.folder / "RequestData.xml"), 'x');
    const std::string target = (f.folder / "raw.xml").string();
    for (auto _ : state) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::size_t written = 0;
        // write() may take fewer bytes than it was given, so each round goes on from where the
        // last one stopped.
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_RawWriteOfAsManyBytes)->Unit(benchmark::kMillisecond);

// The bytes alone, without the file.
void BM_LogMessageBytes(benchmark::State& state) {
    LogFixture& f = fixture();
    const MessageHeader header{"KZL001A", true, "anna", "s3cret"};
    for (auto _ : state)
        benchmark::DoNotOptimize(XmlMessages::logMessage(*f.log, header));
}
BENCHMARK(BM_LogMessageBytes)->Unit(benchmark::kMillisecond);

// Times the laps getter by itself, with no message built around it.
void BM_LapsRead(benchmark::State& state) {
    LogFixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.log->laps()->get());
}
BENCHMARK(BM_LapsRead)->Unit(benchmark::kMillisecond);

// Sets no byte count, so it is compared by time alone.
void BM_LogMessageWithContainer(benchmark::State& state) {
    LogFixture& f = fixture();
    for (auto _ : state)
        f.writeMessage(true);
}
BENCHMARK(BM_LogMessageWithContainer)->Unit(benchmark::kMillisecond);

} // namespace
