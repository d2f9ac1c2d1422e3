#pragma once
#include "sim/q5q7unit.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Norvak::Sim {

// Logs as an athlete's wrist unit would hold them, oldest first: one a day on days
// spread over the weeks before `today`, runs and rides (foot pod, bike sensor or GPS)
// of 20 to 120 minutes whose distance and speeds fit their time, zone and limit times
// that add up to the whole minutes of the duration, and automatic laps (a kilometre
// on foot, five on the bike) that add up to the log's time and distance. The heart-rate
// zones (percent of the maximum) and limits (beats per minute) are those of the unit's
// default settings; the peak stays within the maximum heart rate, and no time lies in a
// zone or above a limit the peak did not reach. The same seed gives the same logs.
std::vector<SimLog> athleteLogs(std::size_t count, std::chrono::year_month_day today, std::uint32_t seed);

} // namespace Norvak::Sim
