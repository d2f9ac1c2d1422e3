// libFuzzer target: any beat intervals a unit hands over must run through the
// beat filter and the sample building without undefined behaviour. The filter
// settles for four beats and then answers only plausible rates; the samples
// cover the log's time in slots of the sample interval, each with no rate or a
// plausible one.
//
// Input: [sample interval] then big-endian 16-bit intervals in milliseconds.
#include "devices/sdk/hrintervalfilter.h"
#include "devices/sdk/trlog.h"
#include "toolkit/errorlog.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Norvak::HrIntervalFilter;

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool plausible(std::uint32_t rate) {
    return rate >= 33 && rate <= 240;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every corrected beat leaves a line; the log would only fill the disk.
    Norvak::ErrorLog::setTraceEnabled(false);
    if (size == 0)
        return 0;
    std::vector<std::uint16_t> intervals;
    for (std::size_t i = 1; i + 1 < size; i += 2)
        intervals.push_back(static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));

    HrIntervalFilter filter;
    for (std::size_t k = 0; k < intervals.size(); ++k) {
        const std::uint16_t rate = filter.step(intervals[k]);
        check(k < 4 ? rate == HrIntervalFilter::SETTLING : plausible(rate));
        check(plausible(filter.estimate()) && plausible(filter.lastOutput()));
    }

    Norvak::TrLogImp log;
    log.header.sampleInterval = data[0];
    log.intervals = intervals;
    const unsigned count = log.sampleCount();
    std::uint64_t total = 0;
    for (const std::uint16_t ms : intervals)
        total += ms;
    const std::uint64_t slot = std::uint64_t{data[0]} * 1000;
    // The log's time counts in 32 bits, as no unit records for seven weeks.
    if (total <= UINT32_MAX)
        check(count == (data[0] == 0 || intervals.empty() ? 0 : total / slot + 1));
    check(log.sampleCount() == count && log.samples.size() == count);
    for (const Norvak::TrDeviceSample& s : log.samples)
        check(s.hr == 0 || plausible(s.hr));
    return 0;
}
