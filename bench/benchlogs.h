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

} // namespace Norvak::Bench
