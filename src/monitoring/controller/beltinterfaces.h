#pragma once

#include <cstdint>
#include <vector>

namespace Norvak::Training {

// Decides whether a belt heard so many seconds after the belt side took the
// link is the athlete's own; it may ask the person. Called on the GUI thread.
class ICheckBelt {
public:
    virtual bool checkBelt(std::uint16_t beltId, int secondsSinceAcquire) = 0;

protected:
    ~ICheckBelt() = default;
};

// What a monitoring run reads of the belt side: the accepted belt's current
// heart rate (255 when no belt is accepted or its rate is stale) once a
// second, and at the end of the run the beat intervals it recorded, in
// milliseconds, oldest first (reading them ends the recording).
class IBeltHeartRate {
public:
    virtual int getHeartRate() = 0;
    virtual std::vector<int> getBeatIntervals() = 0;

protected:
    ~IBeltHeartRate() = default;
};

} // namespace Norvak::Training
