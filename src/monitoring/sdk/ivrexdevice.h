#pragma once
#include "monitoring/sdk/vrexdata.h"

#include <cstdint>

namespace Norvak::Monitoring {

// One sensor heard by the team receiver: created on the sensor's first message
// and fed each of its messages on the receiver's job thread.
class IVrexDevice {
public:
    virtual ~IVrexDevice() = default;
    virtual std::uint32_t getId() const = 0;
    virtual const char* typeName() const = 0;
    virtual void onData(const VrexData& message) = 0;
};

} // namespace Norvak::Monitoring
