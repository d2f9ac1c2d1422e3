#pragma once
#include "devices/serial/channel.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Norvak::Communication {

// Command numbers of the wrist units' and the belt's request-and-reply protocol.
inline constexpr int CSP_RESET = 1;
inline constexpr int CSP_READ_MEMORY = 5;
inline constexpr int CSP_WRITE_MEMORY = 6;
inline constexpr int CSP_GET_CSP_VERSION = 14;
inline constexpr int CSP_GET_DEVICE_STATE = 16;
inline constexpr int CSP_SET_TIME = 17;
inline constexpr int CSP_GET_TIME = 18;
inline constexpr int CSP_READ_MEMORY32 = 21;
inline constexpr int CSP_WRITE_MEMORY32 = 22;
inline constexpr int CSP_RESET_HISTORY = 32;
inline constexpr int CSP_DELETE_LOG = 33;
inline constexpr int CSP_GET_SETTINGS = 34;
inline constexpr int CSP_SET_SETTINGS = 35;

namespace CspProtocol {
enum Command : int {
    GET_DEVICEVERSION = 15,
};

// Every frame fits one buffer of this size.
inline constexpr std::size_t FRAME_SIZE = 512;
// Largest parameter (and raw data) length of a frame the host sends.
inline constexpr std::size_t MAX_PARAMETERS = 508;
// Largest payload length a reply may carry.
inline constexpr std::size_t MAX_PAYLOAD = 507;
// First byte of a raw frame.
inline constexpr std::uint8_t RAW_FRAME = 0xF3;
// The count of a memory command is one byte, so no chunk can be larger.
inline constexpr std::uint32_t MAX_CHUNK = 255;
// First address that needs the 32-bit memory commands.
inline constexpr std::uint64_t ADDRESS32 = 0x10000;

// The address bytes of a memory command: 2 bytes below 0x10000 (commands 5 and
// 6), else 4; `swapBytes` sends each half high byte first. Answers the count.
std::size_t encodeAddress(std::uint32_t address, bool wide, bool swapBytes, std::uint8_t* out);
// XOR of frame[first .. last]; 0 when the range is empty.
std::uint8_t checksum(const std::uint8_t* frame, std::size_t first, std::size_t last);
} // namespace CspProtocol

// Told the percentage done of a chunked memory transfer.
class ICspProgress {
public:
    virtual ~ICspProgress() = default;
    virtual void progress(int percent) = 0;
};

template <typename Byte> class TCspProtocol;

// The command protocol over any byte channel: one command frame out, one reply
// frame back, retried; memory is read and written in chunks. Used from one
// thread at a time; every frame is built on the stack.
template <> class TCspProtocol<unsigned char> : public IChannel {
public:
    using FrameBuffer = std::array<unsigned char, CspProtocol::FRAME_SIZE>;

    TCspProtocol(IChannel* channel, std::uint32_t maxRead, std::uint32_t maxWrite, bool swapBytes,
                 std::uint32_t checksumStart, std::int32_t retries, std::uint32_t timeoutMs,
                 std::int32_t* retryCounter = nullptr, ICspProgress* readProgress = nullptr,
                 ICspProgress* writeProgress = nullptr);
    ~TCspProtocol() override = default;

    // Raw frames [0xF3][n, 2 bytes][data][XOR] carried over the protocol's channel.
    bool write(const unsigned char* data, std::size_t n) override;
    std::size_t read(unsigned char* dest, std::size_t n, unsigned timeoutMs) override;
    bool setup(const unsigned char* data, std::size_t length) override;

    // Chunked memory access; false as soon as one chunk failed after its retries.
    virtual bool writeTo(std::uint32_t address, const unsigned char* data, std::uint32_t size);
    virtual bool readFrom(unsigned char* dest, std::uint32_t address, std::uint32_t size);

    // One exchange without echo part: the reply's payload must be exactly `replyLength`.
    bool command(int command, const unsigned char* parameters, std::size_t parameterLength,
                 unsigned char* reply, std::size_t replyLength);
    // One exchange on `frame`, whose parameters already stand at offset 3; the
    // reply's first `echoLength` payload bytes must repeat those parameters.
    bool exchange(FrameBuffer& frame, int command, std::size_t parameterLength, std::size_t echoLength,
                  unsigned char* reply, std::size_t replyLength);

    IChannel* channel() const { return m_channel; }
    std::uint32_t maxRead() const { return m_maxRead; }
    void setMaxRead(std::uint32_t n) { m_maxRead = n; }
    std::uint32_t maxWrite() const { return m_maxWrite; }
    void setMaxWrite(std::uint32_t n) { m_maxWrite = n; }
    bool swapBytes() const { return m_swapBytes; }
    std::uint32_t checksumStart() const { return m_checksumStart; }
    std::int32_t retries() const { return m_retries; }
    void setRetries(std::int32_t n) { m_retries = n; }
    std::uint32_t timeout() const { return m_timeout; }
    void setTimeout(std::uint32_t ms) { m_timeout = ms; }

private:
    bool attempt(FrameBuffer& frame, int command, std::size_t parameterLength, std::size_t echoLength,
                 unsigned char* reply, std::size_t replyLength);
    void emptyInput();
    // One memory command for a piece that lies wholly below or wholly above 0x10000: a write
    // when `source` is set, else a read into `dest`.
    bool memoryCommand(std::uint32_t address, const unsigned char* source, unsigned char* dest,
                       std::uint32_t count);
    bool transfer(const unsigned char* source, unsigned char* dest, std::uint32_t address,
                  std::uint32_t size);

    IChannel* m_channel;
    std::uint32_t m_maxRead;
    std::uint32_t m_maxWrite;
    bool m_swapBytes;
    std::uint32_t m_checksumStart;
    std::int32_t m_retries;
    std::uint32_t m_timeout;
    std::int32_t* m_retryCounter;
    ICspProgress* m_readProgress;
    ICspProgress* m_writeProgress;
};

} // namespace Norvak::Communication
