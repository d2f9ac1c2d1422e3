#pragma once
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"

namespace Norvak::Training {

// The figures of a live monitoring run as the live view binds them. Heart
// rates are beats per minute (255: none), counts are seconds (one tick a
// second), bounds are percent of the maximum heart rate or beats per minute.
class IMonitorModels {
public:
    virtual ModelToolkit::IValueModel<int>& heartRate() = 0;
    virtual ModelToolkit::IValueModel<int>& percentOfMax() = 0;
    virtual ModelToolkit::ITextModel& percentOfMaxText() = 0;
    virtual ModelToolkit::IValueModel<int>& elapsedSeconds() = 0;
    virtual ModelToolkit::IValueModel<int>& averageHr() = 0;
    virtual ModelToolkit::IValueModel<int>& maxHr() = 0;
    virtual ModelToolkit::IValueModel<int>& lowerLimit() = 0;
    virtual ModelToolkit::IValueModel<int>& upperLimit() = 0;
    virtual ModelToolkit::IValueModel<int>& zone1Percent() = 0;
    virtual ModelToolkit::IValueModel<int>& zone2Percent() = 0;
    virtual ModelToolkit::IValueModel<int>& zone3Percent() = 0;
    virtual ModelToolkit::IValueModel<int>& topPercent() = 0;
    virtual ModelToolkit::IValueModel<int>& zone1Bpm() = 0;
    virtual ModelToolkit::IValueModel<int>& zone2Bpm() = 0;
    virtual ModelToolkit::IValueModel<int>& zone3Bpm() = 0;
    virtual ModelToolkit::IValueModel<int>& topBpm() = 0;
    virtual ModelToolkit::IValueModel<int>& belowLimitCount() = 0;
    virtual ModelToolkit::IValueModel<int>& inLimitCount() = 0;
    virtual ModelToolkit::IValueModel<int>& aboveLimitCount() = 0;
    virtual ModelToolkit::IValueModel<int>& belowZoneCount() = 0;
    virtual ModelToolkit::IValueModel<int>& zone1Count() = 0;
    virtual ModelToolkit::IValueModel<int>& zone2Count() = 0;
    virtual ModelToolkit::IValueModel<int>& zone3Count() = 0;
    virtual ModelToolkit::IValueModel<int>& aboveZoneCount() = 0;
    virtual ModelToolkit::IValueModel<bool>& recording() = 0;

protected:
    ~IMonitorModels() = default;
};

} // namespace Norvak::Training
