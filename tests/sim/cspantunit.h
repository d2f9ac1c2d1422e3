#pragma once
#include "sim/antreceiver.h"
#include "sim/cspunit.h"
#include "sim/memorychannel.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvak::Sim {

// A command-protocol unit behind the simulated ANT receiver: each command that
// crosses the radio goes to a CspUnit, and its reply frame goes back over the
// air. The filler that pads the last packet of a command is cut off by the
// frame's own length.
class CspAntUnit final : public ISimUnit {
public:
    explicit CspAntUnit(const CspUnit::Config& config = CspUnit::Config(),
                        std::chrono::milliseconds replyTimeout = std::chrono::milliseconds(1000));
    ~CspAntUnit() override;
    CspAntUnit(const CspAntUnit&) = delete;
    CspAntUnit& operator=(const CspAntUnit&) = delete;

    CspUnit& unit() { return *m_unit; }

    std::vector<std::uint8_t> onRequest(const std::vector<std::uint8_t>& payload) override;

private:
    MemoryChannelPair m_pair;
    std::unique_ptr<CspUnit> m_unit;
    const std::chrono::milliseconds m_replyTimeout;
    std::mutex m_mutex;
};

} // namespace Norvak::Sim
