#include "sim/athletelogs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>

namespace Norvak::Sim {

namespace {

using Random = std::mt19937;

struct Sport {
    std::uint8_t distanceSource;
    double minSpeed; // m/s
    double maxSpeed;
    unsigned lapTens; // automatic lap, metres / 10
};

// Road runs with a foot pod, rides with a bike sensor, trail runs by GPS.
constexpr std::array<Sport, 3> SPORTS{{{1, 2.5, 4.2, 100}, {2, 6.0, 9.5, 500}, {3, 2.0, 3.6, 100}}};

int uniform(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

double uniform(Random& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

std::uint16_t speed256(double metresPerSecond) {
    return static_cast<std::uint16_t>(std::lround(metresPerSecond * 256.0));
}

// Splits `total` into parts in proportion to `weights`; the rounding goes to the
// heaviest part, so the parts always add up to `total`.
template <std::size_t N>
std::array<std::uint16_t, N> apportion(unsigned total, const std::array<double, N>& weights) {
    const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
    std::array<std::uint16_t, N> parts{};
    unsigned given = 0;
    for (std::size_t k = 0; k < N; ++k) {
        parts[k] = static_cast<std::uint16_t>(std::floor(total * weights[k] / sum));
        given += parts[k];
    }
    const auto heaviest = std::max_element(weights.begin(), weights.end()) - weights.begin();
    parts[static_cast<std::size_t>(heaviest)] += static_cast<std::uint16_t>(total - given);
    return parts;
}

// Laps of `lapTens` with a shorter last one; at most the unit's 50. The times follow
// the distances with a few per cent of pace change per lap and add up to `tenths`.
std::vector<SimLap> makeLaps(Random& random, unsigned tenths, unsigned distanceTens, unsigned lapTens,
                             std::uint8_t hrAvg, std::uint8_t hrMax) {
    const unsigned most = static_cast<unsigned>(Q5Q7Map::MAX_LAPS);
    lapTens = std::max(lapTens, (distanceTens + most - 1) / most);
    std::vector<unsigned> distances(distanceTens / lapTens, lapTens);
    if (distanceTens % lapTens != 0 || distances.empty())
        distances.push_back(distanceTens % lapTens);

    std::vector<double> weights;
    for (unsigned d : distances)
        weights.push_back(std::max(d, 1u) * uniform(random, 0.95, 1.05));
    const double weightSum = std::accumulate(weights.begin(), weights.end(), 0.0);

    std::vector<SimLap> laps;
    unsigned timeLeft = tenths;
    for (std::size_t k = 0; k < distances.size(); ++k) {
        const bool last = k + 1 == distances.size();
        const unsigned t =
            last ? timeLeft : static_cast<unsigned>(std::floor(tenths * weights[k] / weightSum));
        timeLeft -= t;
        SimLap lap;
        lap.hours = static_cast<std::uint8_t>(t / 36000);
        lap.minutes = static_cast<std::uint8_t>(t / 600 % 60);
        lap.seconds = static_cast<std::uint8_t>(t / 10 % 60);
        lap.tenths = static_cast<std::uint8_t>(t % 10);
        lap.distanceTens = static_cast<std::uint16_t>(distances[k]);
        lap.speed256 = t == 0 ? 0 : speed256(distances[k] * 10.0 / (t / 10.0));
        lap.hrAvg = static_cast<std::uint8_t>(std::min(hrAvg + uniform(random, -6, 6), int{hrMax}));
        laps.push_back(lap);
    }
    return laps;
}

SimLog makeLog(Random& random, std::chrono::year_month_day day) {
    SimLog log;
    log.year = static_cast<std::uint16_t>(static_cast<int>(day.year()));
    log.month = static_cast<std::uint8_t>(static_cast<unsigned>(day.month()));
    log.day = static_cast<std::uint8_t>(static_cast<unsigned>(day.day()));
    // Between six in the morning and eight at night, so even the longest ends that day.
    log.hour = static_cast<std::uint8_t>(uniform(random, 6, 19));
    log.minute = static_cast<std::uint8_t>(uniform(random, 0, 59));
    log.second = static_cast<std::uint8_t>(uniform(random, 0, 59));

    // 20:00.0 to 119:59.9.
    const unsigned tenths = static_cast<unsigned>(uniform(random, 20 * 600, 120 * 600 - 1));
    log.durationHours = static_cast<std::uint8_t>(tenths / 36000);
    log.durationMinutes = static_cast<std::uint8_t>(tenths / 600 % 60);
    log.durationSeconds = static_cast<std::uint8_t>(tenths / 10 % 60);
    log.durationTenths = static_cast<std::uint8_t>(tenths % 10);
    const unsigned minutes = tenths / 600;
    const double seconds = tenths / 10.0;

    const int pick = uniform(random, 0, 9);
    const Sport& sport = SPORTS[pick < 5 ? 0 : pick < 8 ? 1 : 2];
    log.distanceSource = sport.distanceSource;
    const double speed = uniform(random, sport.minSpeed, sport.maxSpeed);
    log.distanceTens = static_cast<std::uint16_t>(std::lround(speed * seconds / 10.0));
    log.avgSpeed256 = speed256(log.distanceTens * 10.0 / seconds);
    log.maxSpeed256 = speed256(log.distanceTens * 10.0 / seconds * uniform(random, 1.15, 1.45));

    // The athlete's own settings, as the unit fills them in: the zones in
    // percent of the maximum heart rate, the limits in beats per minute.
    const SimSettings settings;

    // How hard it was, 0 easy to 1 hard, sets the heart rate and what follows from it.
    const double effort = uniform(random, 0.0, 1.0);
    log.hrAvg = static_cast<std::uint8_t>(125 + std::lround(40 * effort));
    log.hrMax = static_cast<std::uint8_t>(std::min(log.hrAvg + uniform(random, 12, 30), int{settings.maxHr}));
    log.trainingEffectTenths = static_cast<std::uint8_t>(
        std::clamp<long>(std::lround(12 + 25 * effort + 10.0 * minutes / 120), 10, 50));
    log.energy =
        static_cast<std::uint16_t>(std::lround(minutes * (7 + 6 * effort) * uniform(random, 0.9, 1.1)));
    log.peakEpoc =
        static_cast<std::uint16_t>(std::lround(20 + 150 * effort + minutes * uniform(random, 0.2, 0.6)));

    log.activityClassTenths = static_cast<std::uint8_t>(settings.activityClass10);
    log.hrZones = settings.hrZones;
    log.hrLimitBelow = settings.hrLowLimit;
    log.hrLimitAbove = settings.hrHighLimit;
    // No time in a zone that starts above the log's peak heart rate.
    const auto reached = [&](std::size_t zone) {
        return zone == 0 || settings.maxHr * settings.hrZones[zone - 1] / 100 < log.hrMax;
    };
    const auto vary = [&](std::size_t zone, double w) {
        return reached(zone) ? w * uniform(random, 0.7, 1.3) : 0.0;
    };
    log.zoneMinutes =
        apportion<5>(minutes, {vary(0, 0.03 + 0.15 * (1 - effort)), vary(1, 0.05 + 0.35 * (1 - effort)),
                               vary(2, 0.3), vary(3, 0.1 + 0.35 * effort), vary(4, 0.02 + 0.15 * effort)});
    // The limits lie inside zone 1 and zone 3; above the upper one only when the peak is.
    const auto& z = log.zoneMinutes;
    const auto below = static_cast<std::uint16_t>(z[0] + z[1] / 3);
    const auto above = static_cast<std::uint16_t>(log.hrMax > log.hrLimitAbove ? z[3] / 2 + z[4] : 0);
    log.limitMinutes = {below, static_cast<std::uint16_t>(minutes - below - above), above};

    log.laps = makeLaps(random, tenths, log.distanceTens, sport.lapTens, log.hrAvg, log.hrMax);
    return log;
}

} // namespace

std::vector<SimLog> athleteLogs(std::size_t count, std::chrono::year_month_day today, std::uint32_t seed) {
    Random random(seed);
    // About four sessions a week, and never fewer than two weeks to spread them over.
    const std::size_t span = std::max<std::size_t>(14, (count * 7 + 3) / 4);
    std::vector<int> daysBack(span);
    std::iota(daysBack.begin(), daysBack.end(), 1);
    std::shuffle(daysBack.begin(), daysBack.end(), random);
    daysBack.resize(count);
    std::sort(daysBack.begin(), daysBack.end(), std::greater<>());

    std::vector<SimLog> logs;
    for (int back : daysBack)
        logs.push_back(makeLog(random, std::chrono::sys_days(today) - std::chrono::days(back)));
    return logs;
}

} // namespace Norvak::Sim
