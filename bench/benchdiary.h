#pragma once
// A long diary as the benchmarks build it: one log every 8 h 45 min from
// 2015 on, so 10,000 logs fill the ten years 2015 to 2024. Each log has 10
// laps, an hour of heart-rate samples and about 4,000 beat intervals (about
// 26 KB on disk).
#include "benchlogs.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"

#include <algorithm>
#include <string>
#include <thread>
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

inline void fillDiaryLog(Training::TrainingLog& log, int i) {
    log.logId()->set(i + 1);
    log.startTime()->set(diaryStart(i));
    log.activityId()->set(1 + i % 3);
    log.trainingEffect()->set(1.0 + (i % 40) / 10.0);
    log.peakEpoc()->set(40.0 + i % 60);
    // The athlete's activity class changes now and then, not from log to log.
    log.activityLevel()->set(5.0 + (i / 1000 % 3) / 2.0);
    log.duration()->set(1800.0 + (i % 7) * 600.0);
    log.distance()->set(8000.0 + i % 4000);
    log.avgHr()->set(140);
    log.maxHr()->set(175);
    log.logHrZoneBelowTime()->set(200);
    log.logHrZone1Time()->set(400);
    log.logHrZone2Time()->set(600);
    log.logHrZone3Time()->set(300);
    log.logHrZoneAboveTime()->set(100);
    log.hrLimitBelowTime()->set(300);
    log.hrLimitInTime()->set(1200);
    log.hrLimitAboveTime()->set(200);
    log.laps()->set(evenLaps());
    fillSamples(log, i);
}

// Writes `count` logs and the index that lists them into the user folder
// `folder` (ending with '/'), whose user data file exists. Spread over the
// cores: generating is never what is measured.
inline void writeDiary(const std::string& folder, int count) {
    const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&folder, w, workers, count] {
            for (int i = static_cast<int>(w); i < count; i += static_cast<int>(workers)) {
                Training::TrainingLog log(folder + std::to_string(i + 1));
                fillDiaryLog(log, i);
                log.save();
            }
        });
    for (auto& t : threads)
        t.join();
    std::vector<Training::LogDescriptor> index(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        index[static_cast<std::size_t>(i)].logId = i + 1;
        index[static_cast<std::size_t>(i)].trainingEffect = 1.0 + (i % 40) / 10.0;
        index[static_cast<std::size_t>(i)].startTime = diaryStart(i);
    }
    Training::UserData user(folder + Training::UserData::FILE_NAME);
    user.nextLogIndex()->set(count + 1);
    user.logDescriptors()->set(index);
    user.save();
}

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
