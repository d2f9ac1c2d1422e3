#pragma once
#include "devices/serial/channel.h"
#include "toolkit/function.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Norvak::Communication {

// Frame: [0xA4][n][message id][n data bytes][XOR of every byte before it].
inline constexpr std::uint8_t MESG_TX_SYNC = 0xA4;
inline constexpr std::size_t MESG_HEADER_SIZE = 3;
inline constexpr std::size_t MESG_FRAME_OVERHEAD = 4;
inline constexpr std::size_t MESG_MAX_DATA_SIZE = 255;
inline constexpr std::size_t MESG_MAX_FRAME_SIZE = MESG_MAX_DATA_SIZE + MESG_FRAME_OVERHEAD;
// Work copy of a request: the longest request (channel + 8 data bytes) fits.
inline constexpr std::size_t MESG_BUFFER_SIZE = 13;

// Message ids.
inline constexpr std::uint8_t MESG_VERSION_ID = 0x3D;
inline constexpr std::uint8_t MESG_RESPONSE_EVENT_ID = 0x40;
inline constexpr std::uint8_t MESG_ASSIGN_CHANNEL_ID = 0x42;
inline constexpr std::uint8_t MESG_CHANNEL_MESG_PERIOD_ID = 0x43;
inline constexpr std::uint8_t MESG_CHANNEL_SEARCH_TIMEOUT_ID = 0x44;
inline constexpr std::uint8_t MESG_CHANNEL_RADIO_FREQ_ID = 0x45;
inline constexpr std::uint8_t MESG_SYSTEM_RESET_ID = 0x4A;
inline constexpr std::uint8_t MESG_OPEN_CHANNEL_ID = 0x4B;
inline constexpr std::uint8_t MESG_CLOSE_CHANNEL_ID = 0x4C;
inline constexpr std::uint8_t MESG_REQUEST_ID = 0x4D;
inline constexpr std::uint8_t MESG_BROADCAST_DATA_ID = 0x4E;
inline constexpr std::uint8_t MESG_ACKNOWLEDGED_DATA_ID = 0x4F;
inline constexpr std::uint8_t MESG_BURST_DATA_ID = 0x50;
inline constexpr std::uint8_t MESG_CHANNEL_ID_ID = 0x51;
inline constexpr std::uint8_t MESG_CAPABILITIES_ID = 0x54;
inline constexpr std::uint8_t MESG_OPEN_RX_SCAN_ID = 0x55;

// Data sizes of the answers read back.
inline constexpr std::size_t MESG_VERSION_SIZE = 9;
inline constexpr std::size_t MESG_CAPABILITIES_SIZE = 4;
inline constexpr std::size_t MESG_RESPONSE_EVENT_SIZE = 3;
// Payload of a broadcast, acknowledged or burst message.
inline constexpr std::size_t ANT_DATA_SIZE = 8;

// Channel layer.
inline constexpr std::uint8_t CHANNEL_0 = 0;
inline constexpr std::uint8_t PARAMETER_RX = 0x00;
inline constexpr std::uint8_t PARAMETER_TX_NOT_RX = 0x10;

// Channel responses and events (message 0x40): the second data byte is the id of
// the message answered, or MESG_EVENT_ID for an RF event; the third is the code.
inline constexpr std::uint8_t MESG_EVENT_ID = 0x01;
inline constexpr std::uint8_t RESPONSE_NO_ERROR = 0;
inline constexpr std::uint8_t EVENT_TX = 3;
inline constexpr std::uint8_t EVENT_TRANSFER_RX_FAILED = 4;
inline constexpr std::uint8_t EVENT_TRANSFER_TX_COMPLETED = 5;
inline constexpr std::uint8_t EVENT_TRANSFER_TX_FAILED = 6;

// Channel byte of a burst packet: channel, sequence number, last-packet flag.
inline constexpr std::uint8_t CHANNEL_NUMBER_MASK = 0x1F;
inline constexpr std::uint8_t SEQUENCE_NUMBER_MASK = 0x60;
inline constexpr unsigned SEQUENCE_NUMBER_SHIFT = 5;
inline constexpr std::uint8_t SEQUENCE_LAST_MESSAGE = 0x80;

// XORs every byte of [first, last) into `acc`.
template <class It> constexpr std::uint8_t xorChecksum(std::uint8_t acc, It first, It last) {
    for (; first != last; ++first)
        acc = static_cast<std::uint8_t>(acc ^ static_cast<std::uint8_t>(*first));
    return acc;
}

// A whole frame with its check byte; empty when `length` exceeds 255.
std::vector<std::uint8_t> buildAntFrame(std::uint8_t messageId, const std::uint8_t* data, std::size_t length);

// Sequence number of burst packet `index` of a burst: 0, then 1, 2, 3, 1, 2, 3, ...
constexpr std::uint8_t burstSequence(std::size_t index) {
    return index == 0 ? 0 : static_cast<std::uint8_t>((index - 1) % 3 + 1);
}
// Channel byte of that packet; the last packet carries the last-message bit.
constexpr std::uint8_t burstChannelByte(std::uint8_t channel, std::size_t index, bool last) {
    std::uint8_t s = burstSequence(index);
    if (last)
        s |= 4;
    return static_cast<std::uint8_t>(channel | (s << SEQUENCE_NUMBER_SHIFT));
}

// One parsed message: points into the parser's frame and is valid until its next byte.
struct AntMessage {
    std::uint8_t id = 0;
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
};

// Reads ANT frames byte by byte: waits for 0xA4, takes the length, the id, the data
// and the check byte; a frame whose check byte is wrong is dropped and the parser
// hunts for the next 0xA4. Holds one frame; never allocates.
class AntFrameParser {
public:
    enum class Status { Incomplete, Frame, BadChecksum };

    Status push(std::uint8_t byte);
    void reset() { m_state = 0; }

    // The frame just completed (after Frame or BadChecksum), sync byte first.
    const std::uint8_t* frame() const { return m_frame.data(); }
    std::size_t frameSize() const { return m_received; }
    AntMessage message() const { return {m_frame[2], m_frame.data() + MESG_HEADER_SIZE, m_frame[1]}; }

    // Feeds `n` bytes and calls `onFrame(const AntMessage&)` for every good frame;
    // answers the number of frames dropped for a wrong check byte.
    template <class OnFrame> std::size_t feed(const std::uint8_t* bytes, std::size_t n, OnFrame&& onFrame) {
        std::size_t bad = 0;
        for (std::size_t i = 0; i < n; ++i) {
            Status s = push(bytes[i]);
            if (s == Status::Frame)
                onFrame(message());
            else if (s == Status::BadChecksum)
                ++bad;
        }
        return bad;
    }

private:
    std::array<std::uint8_t, MESG_MAX_FRAME_SIZE> m_frame{};
    int m_state = 0;
    std::size_t m_expected = 0;
    std::size_t m_received = 0;
};

// Layouts of the messages the receivers send.
struct AntChannelResponse {
    std::uint8_t channel = 0;
    std::uint8_t messageId = 0; // MESG_EVENT_ID for an RF event
    std::uint8_t code = 0;
    bool isEvent() const { return messageId == MESG_EVENT_ID; }
};
struct AntDataMessage {
    std::uint8_t channel = 0;
    std::array<std::uint8_t, ANT_DATA_SIZE> data{};
};
struct AntBurstPacket {
    std::uint8_t channel = 0;
    std::uint8_t sequence = 0; // 0 for the first packet of a burst
    bool last = false;
    std::array<std::uint8_t, ANT_DATA_SIZE> data{};
};

// Each answers nothing when the id differs or the message is shorter than its layout.
// The parser keeps its frames in one buffer, so the bytes behind a short message are
// those of an earlier, longer one: taking them would read stale fields as current.
std::optional<AntChannelResponse> decodeChannelResponse(const AntMessage& m);
std::optional<AntDataMessage> decodeAcknowledgedData(const AntMessage& m);
std::optional<AntBurstPacket> decodeBurstPacket(const AntMessage& m);

template <typename Byte> class TAntProtocol;

// The message layer of the ANT serial protocol over a byte channel, shared by every
// receiver link: it lays out each message, appends the check byte and writes the
// frame. A request with an answer (`exchange`) first empties stale input and then
// reads and checks the answer within the reply time-out; `send` only writes, for
// messages without an answer or whose answer the caller picks out of its own input.
// Holds no lock: one thread at a time, and nobody else reading the channel
// meanwhile. Logs nothing; every failure is a false result.
template <> class TAntProtocol<unsigned char> : public IChannel {
public:
    using Message = std::array<unsigned char, MESG_BUFFER_SIZE>;

    // `channel` and `burstHook` are not owned; the hook may be null.
    TAntProtocol(IChannel* channel, SwToolkit::IFunction0<void>* burstHook, unsigned replyTimeoutMs);
    ~TAntProtocol() override = default;

    // Forwarded unchanged to the inner channel.
    bool write(const unsigned char* data, std::size_t n) override;
    std::size_t read(unsigned char* dest, std::size_t n, unsigned timeoutMs) override;
    bool setup(const unsigned char* data, std::size_t length) override;

    unsigned replyTimeout() const { return m_replyTimeoutMs; }
    void setReplyTimeout(unsigned ms) { m_replyTimeoutMs = ms; }

    // The messages, without their check byte (`send` and `exchange` add it).
    static Message assignChannelMessage(unsigned char channel, unsigned char type, unsigned char network);
    static Message channelIdMessage(unsigned char channel, std::uint16_t deviceNumber,
                                    unsigned char deviceType, unsigned char transmissionType);
    static Message channelPeriodMessage(unsigned char channel, std::uint16_t period);
    static Message rfFrequencyMessage(unsigned char channel, unsigned char frequency);
    static Message openChannelMessage(unsigned char channel);
    static Message closeChannelMessage(unsigned char channel);
    // `data` holds 8 bytes.
    static Message broadcastMessage(unsigned char channel, const unsigned char* data);
    static Message acknowledgedMessage(unsigned char channel, const unsigned char* data);
    // Packet `index` of a burst of `packetCount`: the channel byte carries the sequence
    // number and, on the last packet, the last-packet bit.
    static Message burstPacketMessage(unsigned char channel, std::size_t index, std::size_t packetCount,
                                      const unsigned char* data);

    // Where an out-pointer is given, the answer's data bytes are copied to it
    // (9 for the version, 4 for the capabilities, 3 for a channel response).
    bool readVersion(unsigned char* out);
    bool reset();
    bool readCapabilities(unsigned char* out);
    bool assignChannel(unsigned char channel, unsigned char type, unsigned char network,
                       unsigned char* response = nullptr);
    bool setChannelId(unsigned char channel, std::uint16_t deviceNumber, unsigned char deviceType,
                      unsigned char transmissionType, unsigned char* response = nullptr);
    bool setSearchTimeout(unsigned char channel, unsigned char timeout, unsigned char* response = nullptr);
    bool setChannelPeriod(unsigned char channel, std::uint16_t period, unsigned char* response = nullptr);
    bool setRFFrequency(unsigned char channel, unsigned char frequency, unsigned char* response = nullptr);
    bool openRxScanModeChannel(unsigned char channel, unsigned char* response = nullptr);
    bool openChannel(unsigned char channel, unsigned char* response = nullptr);
    bool closeChannel(unsigned char channel, unsigned char* response = nullptr);
    // `data` holds 8 bytes.
    bool sendBroadcastData(unsigned char channel, const unsigned char* data);
    bool sendAcknowledgedData(unsigned char channel, const unsigned char* data);
    // `data` holds packetCount x 8 bytes; the hook runs before each packet, which is only
    // written: input that comes between the packets is left for the caller. A failed
    // packet does not stop the others.
    bool sendBurstTransfer(unsigned char channel, const unsigned char* data, std::size_t packetCount);

    // Sets the check byte behind message[1] data bytes, flushes the input, writes the
    // frame and, unless `replyLength` is 0, reads and checks a frame of replyLength
    // data bytes whatever its id, copying its data to `out` when given.
    bool exchange(Message& message, unsigned char* out, std::size_t replyLength);
    // Sets the check byte and writes the frame; neither flushes nor reads.
    bool send(Message& message);
    // Reads and drops what input is waiting, in 13-byte reads that do not wait.
    void flushInput();

private:
    bool readReply(unsigned char* reply, std::size_t size);

    IChannel* m_channel;
    unsigned m_replyTimeoutMs;
    SwToolkit::IFunction0<void>* m_burstHook;
};

using AntProtocol = TAntProtocol<unsigned char>;

} // namespace Norvak::Communication
