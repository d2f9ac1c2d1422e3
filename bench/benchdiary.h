#pragma once
// A long diary as the benchmarks build it: one log every 8 h 45 min from
// 2015 on, so 10,000 logs fill the ten years 2015 to 2024. Each log has the
// values of a download, 10 laps, an hour of heart-rate samples and about
// 4,000 beat intervals (about 27 KB on disk).
#include "benchlogs.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/datetime.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Norvak::Bench {

inline constexpr int DIARY_LOGS = 10000;

inline double diaryDate(int y, int m, int d) {
    return SwToolkit::TimeTypeToDateTime(
        {static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d), 0, 0, 0, 0});
}

inline SwToolkit::time_type diaryStart(int i) {
    return SwToolkit::DateTimeToTimeType(diaryDate(2015, 1, 1) + 7.0 / 24 + i * (8.75 / 24.0));
}

// Every value a download gives a log, so that the text part is as long as
// a wrist unit's log has it (about 1.3 KB). Its figures vary with `i`.
inline void fillDiaryLog(Training::TrainingLog& log, int i, SwToolkit::time_type start) {
    const std::string name = std::to_string(i + 1) + ".dat";
    log.logId()->set(i + 1);
    log.logName()->setText(name.c_str());
    log.descriptiveLogName()->setText(i % 2 == 0 ? "Morning run by the lake" : "Hill repeats");
    log.activityId()->set(1 + i % 3);
    log.logType()->set(0);
    log.startTime()->set(start);
    log.peakEpoc()->set(40.0 + i % 60 + 0.37);
    log.trainingEffect()->set(1.0 + (i % 40) / 10.0);
    log.duration()->set(1800.0 + (i % 7) * 600.0 + 0.3);
    log.distance()->set(8000.0 + i % 4000 + 0.41);
    log.bikeDistance()->set(0.0);
    log.footDistance()->set(8000.0 + i % 4000 + 0.41);
    log.gpsDistance()->set(7990.0 + i % 4000 + 0.17);
    log.avgSpeed()->set(2.843 + (i % 10) / 100.0);
    log.maxSpeed()->set(4.127 + (i % 10) / 100.0);
    log.totalEnergyConsumption()->set(400 + i % 300);
    log.feeling()->set(3);
    log.logWeight()->set(72.3);
    log.isTestLog()->set(false);
    log.avgHr()->set(140);
    log.minHr()->set(62);
    log.maxHr()->set(175);
    log.restingHr()->set(48);
    log.hrZone1()->set(110);
    log.hrZone2()->set(130);
    log.hrZone3()->set(150);
    log.hrZoneAbove()->set(170);
    log.logHrZoneBelowTime()->set(200);
    log.logHrZone1Time()->set(400);
    log.logHrZone2Time()->set(600);
    log.logHrZone3Time()->set(300);
    log.logHrZoneAboveTime()->set(100);
    log.hrLimitBelow()->set(120);
    log.hrLimitAbove()->set(160);
    log.hrLimitBelowTime()->set(300);
    log.hrLimitInTime()->set(1200);
    log.hrLimitAboveTime()->set(200);
    log.recycledState()->set(0);
    // The athlete's activity class changes now and then, not from log to log.
    log.activityLevel()->set(5.0 + (i / 1000 % 3) / 2.0);
    log.logNotes()->setText("");
    log.laps()->set(evenLaps());
    log.logFbMaxHr()->set(190);
    log.deviceVersion()->setText("Q7 1.02.0014");
    log.trainingSdkVersion()->setText("TrainingSdk 2.0.14");
    fillSamples(log, i);
}

// Writes `count` logs and the index that lists them into the user folder
// `folder` (ending with '/'), whose user data file exists; log i starts at
// startOf(i). Spread over the cores: generating is never what is measured.
template <class StartOf> inline void writeDiary(const std::string& folder, int count, StartOf startOf) {
    const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&folder, &startOf, w, workers, count] {
            for (int i = static_cast<int>(w); i < count; i += static_cast<int>(workers)) {
                Training::TrainingLog log(folder + std::to_string(i + 1));
                fillDiaryLog(log, i, startOf(i));
                log.save();
            }
        });
    for (auto& t : threads)
        t.join();
    std::vector<Training::LogDescriptor> index(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        index[static_cast<std::size_t>(i)].logId = i + 1;
        index[static_cast<std::size_t>(i)].trainingEffect = 1.0 + (i % 40) / 10.0;
        index[static_cast<std::size_t>(i)].startTime = startOf(i);
    }
    Training::UserData user(folder + Training::UserData::FILE_NAME);
    user.nextLogIndex()->set(count + 1);
    user.logDescriptors()->set(index);
    user.save();
}

inline void writeDiary(const std::string& folder, int count) {
    writeDiary(folder, count, diaryStart);
}

// A benchmark's data folder in /dev/shm when there is one (its files are
// written once, without waiting for the disk), else in the temporary
// folder. The error log goes there while it lives; at its end the log
// cache lets go of its logs and the folder goes.
class DiaryFolder {
public:
    explicit DiaryFolder(const std::string& name) {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        dir = base / ("zolt-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ErrorLog::setFolder(dir.string());
    }
    ~DiaryFolder() {
        if (auto* cache = SwToolkit::TSingleton<Training::LogManager>::instance())
            cache->clear();
        ErrorLog::setFolder("");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    DiaryFolder(const DiaryFolder&) = delete;
    DiaryFolder& operator=(const DiaryFolder&) = delete;

    std::filesystem::path dir;
};

// Makes the user "Bench" under `base` (a folder ending with '/'), writes the
// diary of `count` logs into it and opens it; the user's folder.
inline std::string openDiaryUser(const std::string& base, int count) {
    Training::UserManager* users = SwToolkit::TSingleton<Training::UserManager>::instance();
    SwToolkit::TValueEvent<Training::CreateNewUser> created(Training::CreateNewUser{"Bench", base});
    const std::string folder = base + "Bench/";
    writeDiary(folder, count);
    users->openUser(folder, true);
    return folder;
}

} // namespace Norvak::Bench
