/*
 * Bridges single radio requests to a CspUnit that runs on its own thread at the device end of an
 * in-memory pipe. onRequest cuts the command frame out of the payload, writes it at the host end
 * and reads the reply back in two steps, header first. A mutex admits one exchange at a time, and
 * an empty vector means no usable reply.
 */
#include "sim/cspantunit.h"

#include <array>

namespace Norvak::Sim {

namespace {

// Command, two length bytes high first, parameters, check byte.
constexpr std::size_t HEADER = 3;
constexpr std::size_t OVERHEAD = 4;
constexpr std::size_t FRAME_SIZE = 512;

} // namespace

CspAntUnit::CspAntUnit(const CspUnit::Config& config, std::chrono::milliseconds replyTimeout)
    : m_unit(std::make_unique<CspUnit>(m_pair.device(), config)), m_replyTimeout(replyTimeout) {}

CspAntUnit::~CspAntUnit() {
    m_unit->stop();
}

std::vector<std::uint8_t> CspAntUnit::onRequest(const std::vector<std::uint8_t>& payload) {
    if (payload.size() < HEADER)
        return {};
    const std::size_t length = (std::size_t{payload[1]} << 8) | payload[2];
    if (length + OVERHEAD > payload.size())
        return {};

    std::lock_guard<std::mutex> lock(m_mutex);
    MemoryChannel& host = m_pair.host();
    // A reply that came too late for an earlier command answers nothing now.
    std::array<std::uint8_t, FRAME_SIZE> scrap{};
    while (host.read(scrap.data(), scrap.size(), 0) > 0) {
    }
    if (!host.write(payload.data(), length + OVERHEAD))
        return {};

    const auto timeout = static_cast<unsigned>(m_replyTimeout.count());
    std::vector<std::uint8_t> reply(HEADER);
    if (host.read(reply.data(), HEADER, timeout) != HEADER)
        return {};
    const std::size_t replyLength = (std::size_t{reply[1]} << 8) | reply[2];
    if (replyLength + OVERHEAD > FRAME_SIZE)
        return {};
    reply.resize(replyLength + OVERHEAD);
    // The one extra byte is the check byte, passed on as it came so that a corrupted one reaches
    // the caller.
    if (host.read(reply.data() + HEADER, replyLength + 1, timeout) != replyLength + 1)
        return {};
    return reply;
}

} // namespace Norvak::Sim
