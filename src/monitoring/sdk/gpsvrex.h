#pragma once
#include "monitoring/sdk/ivrexdevice.h"
#include "os/queue.h"

#include <array>
#include <cstdint>

namespace Norvak::Monitoring {

// A GPS sensor: its messages are kept undecoded, oldest first, until the
// sensor object goes.
class GpsVrex : public IVrexDevice {
public:
    struct Data {
        std::array<std::uint8_t, 8> bytes{};
    };

    explicit GpsVrex(std::uint32_t sensorId);

    std::uint32_t getId() const override { return m_id; }
    const char* typeName() const override { return "GpsVrex"; }
    void onData(const VrexData& message) override;

    // The records received; filled on the receiver's job thread, locked for readers.
    Os::Queue<Data>& records() { return m_records; }

private:
    std::uint32_t m_id;
    Os::Queue<Data> m_records;
};

} // namespace Norvak::Monitoring
