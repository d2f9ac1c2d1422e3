#include "devices/sdk/trlog.h"

#include "devices/sdk/hrintervalfilter.h"

namespace Norvak {

TrLogImp::TrLogImp() : header{} {}

unsigned TrLogImp::sampleCount() {
    if (m_sampleCount != -1)
        return static_cast<unsigned>(m_sampleCount);
    if (!intervals.empty())
        buildSamples();
    m_sampleCount = static_cast<std::int32_t>(samples.size());
    return static_cast<unsigned>(m_sampleCount);
}

// Every slot of `sampleInterval` seconds that a beat ends in gets the filtered
// rate of its last beat; slots no beat ends in take the rate of the next beat.
// Samples the driver already had keep their other values.
void TrLogImp::buildSamples() {
    if (header.sampleInterval == 0)
        return;
    const std::uint32_t slotLength = header.sampleInterval * 1000u;
    HrIntervalFilter filter;
    std::uint32_t elapsed = 0;
    for (std::uint16_t interval : intervals) {
        std::uint16_t hr = filter.step(interval);
        elapsed += interval;
        if (hr == HrIntervalFilter::SETTLING)
            hr = 0;
        const std::uint32_t slot = elapsed / slotLength;
        while (samples.size() <= slot)
            samples.push_back(TrDeviceSample{hr, 0, 0});
        samples[slot].hr = hr;
    }
}

// A log is outside input: nothing here may throw at the caller.
unsigned TrLog::lapCount() const noexcept {
    try {
        return m_imp ? static_cast<unsigned>(m_imp->laps.size()) : 0;
    } catch (...) {
        return 0;
    }
}

unsigned TrLog::sampleCount() const noexcept {
    try {
        return m_imp ? m_imp->sampleCount() : 0;
    } catch (...) {
        return 0;
    }
}

unsigned TrLog::intervalCount() const noexcept {
    try {
        return m_imp ? static_cast<unsigned>(m_imp->intervals.size()) : 0;
    } catch (...) {
        return 0;
    }
}

bool TrLog::getHeader(TrDeviceLogHeader& header) const noexcept {
    try {
        if (!m_imp)
            return false;
        header = m_imp->header;
        return true;
    } catch (...) {
        return false;
    }
}

bool TrLog::getLap(TrDeviceLap& lap, unsigned index) const noexcept {
    try {
        if (!m_imp || index >= lapCount())
            return false;
        lap = m_imp->laps[index];
        return true;
    } catch (...) {
        return false;
    }
}

bool TrLog::getInterval(std::uint16_t& interval, unsigned index) const noexcept {
    try {
        if (!m_imp || index >= intervalCount())
            return false;
        interval = m_imp->intervals[index];
        return true;
    } catch (...) {
        return false;
    }
}

bool TrLog::getSample(TrDeviceSample& sample, unsigned index) const noexcept {
    try {
        // The cached count may outlive samples a driver removed afterwards.
        if (!m_imp || index >= sampleCount() || index >= m_imp->samples.size())
            return false;
        sample = m_imp->samples[index];
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace Norvak
