#pragma once
// Parts of the generated logs the benchmarks share.
#include "storage/traininglog.h"
#include "toolkit/datetime.h"

#include <cstdint>
#include <vector>

namespace Norvak::Bench {

// Ten laps of six minutes at an even pace.
inline std::vector<Training::TrainingLapData> evenLaps() {
    std::vector<Training::TrainingLapData> laps(10);
    for (std::size_t k = 0; k < laps.size(); ++k) {
        laps[k].splitTime = 360.0 * static_cast<double>(k + 1);
        laps[k].lapTime = 360.0;
        laps[k].avgHr = 140;
        laps[k].distance = 1000;
        laps[k].avgSpeed = 2.8;
    }
    return laps;
}

// An hour of heart-rate samples and about 4,000 beat intervals, the same for
// the same seed.
inline void fillSamples(Training::TrainingLog& log, int seed) {
    std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    std::vector<unsigned char> hr(3600);
    for (auto& b : hr)
        b = static_cast<unsigned char>(120 + next() % 50);
    log.hrSamples()->set(hr);
    std::vector<int> ibi(4000);
    for (auto& v : ibi)
        v = 820 + static_cast<int>(next() % 120);
    log.ibiSamples()->set(ibi);
}

// A log of the long diaries: its figures vary with `i`, the athlete's
// activity class changes now and then, not from log to log.
inline void fillDiaryLog(Training::TrainingLog& log, int i, SwToolkit::time_type start) {
    log.logId()->set(i + 1);
    log.startTime()->set(start);
    log.activityId()->set(1 + i % 3);
    log.trainingEffect()->set(1.0 + (i % 40) / 10.0);
    log.peakEpoc()->set(40.0 + i % 60);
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

} // namespace Norvak::Bench
