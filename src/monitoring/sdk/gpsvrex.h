#pragma once
#include "monitoring/sdk/ivrexdevice.h"
#include "os/queue.h"

#include <array>
#include <cstdint>
#include <mutex>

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

namespace Norvak::SwToolkit {
// New GPS sensors are announced on the receiver's job thread.
template <> struct EventLockPolicy<Monitoring::GpsVrex*> { using type = std::recursive_mutex; };
} // namespace Norvak::SwToolkit

namespace Norvak::Monitoring {

// Announces a new GPS sensor; the registry keeps owning it.
using NewGpsVrexEvent = SwToolkit::TValueEvent<GpsVrex*>;

} // namespace Norvak::Monitoring
