#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvak::Communication {

// A byte channel: the serial port, the ANT channel and the command protocol
// each offer one, so protocol layers stack on any of them.
class IChannel {
public:
    virtual ~IChannel() = default;
    // True when all `length` bytes were sent.
    virtual bool write(const std::uint8_t* data, std::size_t length) = 0;
    // Up to `length` bytes received within `timeoutMs`; the number received.
    virtual std::size_t read(std::uint8_t* dest, std::size_t length, unsigned timeoutMs) = 0;
    // A channel-specific set-up call.
    virtual bool setup(const std::uint8_t* data, std::size_t length) = 0;
};

} // namespace Norvak::Communication
