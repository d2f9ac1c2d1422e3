/*
 * Turns ANT requests into checksummed byte frames and received bytes back into messages. On the
 * way out, constant templates supply sync, length and id, the static message builders fill in the
 * data bytes, and `send` adds the check byte and writes the frame. Answers come back by two
 * separate routes: `exchange` reads one reply of known size straight from the channel, while
 * `AntFrameParser` takes bytes the caller pushes and the decode functions pick the fields out of
 * its finished frame. `exchange` drops waiting input before it writes, so input the caller still
 * wants must be taken before the call.
 */
#include "devices/protocol/antcodec.h"

#include "toolkit/clock.h"

#include <algorithm>
#include <chrono>

namespace Norvak::Communication {

namespace {

using Message = AntProtocol::Message;

// Sync, length and id of a request; the data bytes are filled in per call.
constexpr Message requestTemplate(unsigned char length, unsigned char id) {
    // The zero fill matters: data bytes that nothing sets later go out as 0, such as m[3] of the
    // version and capabilities requests.
    Message m{};
    m[0] = MESG_TX_SYNC;
    m[1] = length;
    m[2] = id;
    return m;
}

// The second data byte names the message wanted. With its check byte this goes out as A4 02 4D 00
// 3D D6.
constexpr Message VERSION_TEMPLATE = [] {
    Message m = requestTemplate(2, MESG_REQUEST_ID);
    m[4] = MESG_VERSION_ID;
    return m;
}();
constexpr Message CAPABILITIES_TEMPLATE = [] {
    Message m = requestTemplate(2, MESG_REQUEST_ID);
    m[4] = MESG_CAPABILITIES_ID;
    return m;
}();
constexpr Message RESET_TEMPLATE = requestTemplate(1, MESG_SYSTEM_RESET_ID);
// The length counts the data bytes from m[3] on and must match what the builder fills, here m[3]
// to m[5]. `send` places the check byte by it, so a length one too small would overwrite the last
// field.
constexpr Message ASSIGN_TEMPLATE = requestTemplate(3, MESG_ASSIGN_CHANNEL_ID);
constexpr Message CHANNEL_ID_TEMPLATE = requestTemplate(5, MESG_CHANNEL_ID_ID);
constexpr Message SEARCH_TIMEOUT_TEMPLATE = requestTemplate(2, MESG_CHANNEL_SEARCH_TIMEOUT_ID);
constexpr Message PERIOD_TEMPLATE = requestTemplate(3, MESG_CHANNEL_MESG_PERIOD_ID);
constexpr Message FREQUENCY_TEMPLATE = requestTemplate(2, MESG_CHANNEL_RADIO_FREQ_ID);
constexpr Message RX_SCAN_TEMPLATE = requestTemplate(1, MESG_OPEN_RX_SCAN_ID);
constexpr Message OPEN_TEMPLATE = requestTemplate(1, MESG_OPEN_CHANNEL_ID);
constexpr Message CLOSE_TEMPLATE = requestTemplate(1, MESG_CLOSE_CHANNEL_ID);
// Channel byte plus 8 data bytes. With the 4 bytes of overhead this fills all 13 bytes of a
// `Message`, so no longer request fits.
constexpr Message BROADCAST_TEMPLATE = requestTemplate(9, MESG_BROADCAST_DATA_ID);
constexpr Message ACKNOWLEDGED_TEMPLATE = requestTemplate(9, MESG_ACKNOWLEDGED_DATA_ID);
constexpr Message BURST_TEMPLATE = requestTemplate(9, MESG_BURST_DATA_ID);

// A receiver that never stops talking must not keep the flush going for ever;
// this is far more than a second of input at 115200 baud.
constexpr int MAX_FLUSH_READS = 1024;

} // namespace

// Also answers an empty vector when `data` is null but `length` is not 0. A null `data` with
// length 0 is allowed and gives a 4-byte frame.
std::vector<std::uint8_t> buildAntFrame(std::uint8_t messageId, const std::uint8_t* data,
                                        std::size_t length) {
    if (length > MESG_MAX_DATA_SIZE || (length > 0 && !data))
        return {};
    std::vector<std::uint8_t> frame;
    frame.reserve(length + MESG_FRAME_OVERHEAD);
    frame.push_back(MESG_TX_SYNC);
    frame.push_back(static_cast<std::uint8_t>(length));
    frame.push_back(messageId);
    frame.insert(frame.end(), data, data + length);
    // The checksum is worked out before the byte is appended, so it covers sync, length, id and
    // data but not itself.
    frame.push_back(xorChecksum(0, frame.begin(), frame.end()));
    return frame;
}

// `m_state` is 0 while hunting for the sync byte, 1 for the length, 2 for the id and 3 for the
// data and check byte. Only state 0 looks for 0xA4, so the same value inside a frame is taken as
// plain data.
AntFrameParser::Status AntFrameParser::push(std::uint8_t byte) {
    switch (m_state) {
    case 0:
        if (byte != MESG_TX_SYNC)
            return Status::Incomplete;
        // The count restarts here and not when a frame ends, so that `frameSize` and `message`
        // still describe the finished frame after `push` has returned.
        m_received = 0;
        m_frame[m_received++] = byte;
        m_state = 1;
        return Status::Incomplete;
    case 1:
        // A length byte of 3 makes 7 bytes in all. For a length of 0 the total is 4, so the first
        // byte after the id is already the check byte.
        m_expected = static_cast<std::size_t>(byte) + MESG_FRAME_OVERHEAD;
        m_frame[m_received++] = byte;
        m_state = 2;
        return Status::Incomplete;
    case 2:
        m_frame[m_received++] = byte;
        m_state = 3;
        return Status::Incomplete;
    default:
        // m_expected is at most 259, the size of m_frame, so this store stays inside.
        m_frame[m_received++] = byte;
        if (m_received < m_expected)
            return Status::Incomplete;
        // Done before the check, so that a good and a bad frame both leave the parser hunting for
        // the next sync byte.
        m_state = 0;
        // The range stops short of the check byte just stored. For A4 03 40 00 42 00 the XOR is
        // A5, so a final A5 completes a good frame.
        if (xorChecksum(0, m_frame.begin(), m_frame.begin() + (m_received - 1)) == byte)
            return Status::Frame;
        return Status::BadChecksum;
    }
}

// The length is a minimum: a longer message is accepted and its extra bytes are ignored.
std::optional<AntChannelResponse> decodeChannelResponse(const AntMessage& m) {
    if (m.id != MESG_RESPONSE_EVENT_ID || m.length < MESG_RESPONSE_EVENT_SIZE)
        return std::nullopt;
    return AntChannelResponse{m.data[0], m.data[1], m.data[2]};
}

std::optional<AntDataMessage> decodeAcknowledgedData(const AntMessage& m) {
    if (m.id != MESG_ACKNOWLEDGED_DATA_ID || m.length < 1 + ANT_DATA_SIZE)
        return std::nullopt;
    AntDataMessage d;
    d.channel = m.data[0];
    std::copy_n(m.data + 1, ANT_DATA_SIZE, d.data.begin());
    return d;
}

std::optional<AntBurstPacket> decodeBurstPacket(const AntMessage& m) {
    if (m.id != MESG_BURST_DATA_ID || m.length < 1 + ANT_DATA_SIZE)
        return std::nullopt;
    AntBurstPacket p;
    // The first data byte packs three fields. 0xA1, for example, gives channel 1, sequence 1 and
    // the last-packet flag.
    p.channel = m.data[0] & CHANNEL_NUMBER_MASK;
    p.sequence = static_cast<std::uint8_t>((m.data[0] & SEQUENCE_NUMBER_MASK) >> SEQUENCE_NUMBER_SHIFT);
    p.last = (m.data[0] & SEQUENCE_LAST_MESSAGE) != 0;
    std::copy_n(m.data + 1, ANT_DATA_SIZE, p.data.begin());
    return p;
}

TAntProtocol<unsigned char>::TAntProtocol(IChannel* channel, SwToolkit::IFunction0<void>* burstHook,
                                          unsigned replyTimeoutMs)
    : m_channel(channel), m_replyTimeoutMs(replyTimeoutMs), m_burstHook(burstHook) {}

// Without a channel the three forwarders fail quietly: `write` and `setup` answer false, `read`
// answers 0 bytes.
bool TAntProtocol<unsigned char>::write(const unsigned char* data, std::size_t n) {
    return m_channel && m_channel->write(data, n);
}

std::size_t TAntProtocol<unsigned char>::read(unsigned char* dest, std::size_t n, unsigned timeoutMs) {
    return m_channel ? m_channel->read(dest, n, timeoutMs) : 0;
}

bool TAntProtocol<unsigned char>::setup(const unsigned char* data, std::size_t length) {
    return m_channel && m_channel->setup(data, length);
}

Message TAntProtocol<unsigned char>::assignChannelMessage(unsigned char channel, unsigned char type,
                                                          unsigned char network) {
    Message m = ASSIGN_TEMPLATE;
    m[3] = channel;
    m[4] = type;
    m[5] = network;
    return m;
}

// The device number goes out low byte first: 0x1234 becomes 0x34 in m[4] and 0x12 in m[5].
Message TAntProtocol<unsigned char>::channelIdMessage(unsigned char channel, std::uint16_t deviceNumber,
                                                      unsigned char deviceType,
                                                      unsigned char transmissionType) {
    Message m = CHANNEL_ID_TEMPLATE;
    m[3] = channel;
    m[4] = static_cast<unsigned char>(deviceNumber & 0xFF);
    m[5] = static_cast<unsigned char>(deviceNumber >> 8);
    m[6] = deviceType;
    m[7] = transmissionType;
    return m;
}

// The period is sent low byte first as well: 8070 (0x1F86) becomes 0x86, then 0x1F.
Message TAntProtocol<unsigned char>::channelPeriodMessage(unsigned char channel, std::uint16_t period) {
    Message m = PERIOD_TEMPLATE;
    m[3] = channel;
    m[4] = static_cast<unsigned char>(period & 0xFF);
    m[5] = static_cast<unsigned char>(period >> 8);
    return m;
}

Message TAntProtocol<unsigned char>::rfFrequencyMessage(unsigned char channel, unsigned char frequency) {
    Message m = FREQUENCY_TEMPLATE;
    m[3] = channel;
    m[4] = frequency;
    return m;
}

Message TAntProtocol<unsigned char>::openChannelMessage(unsigned char channel) {
    Message m = OPEN_TEMPLATE;
    m[3] = channel;
    return m;
}

Message TAntProtocol<unsigned char>::closeChannelMessage(unsigned char channel) {
    Message m = CLOSE_TEMPLATE;
    m[3] = channel;
    return m;
}

Message TAntProtocol<unsigned char>::broadcastMessage(unsigned char channel, const unsigned char* data) {
    Message m = BROADCAST_TEMPLATE;
    m[3] = channel;
    // The payload takes m[4] to m[11], which leaves m[12], the last byte, for the check byte.
    std::copy_n(data, ANT_DATA_SIZE, m.begin() + 4);
    return m;
}

Message TAntProtocol<unsigned char>::acknowledgedMessage(unsigned char channel, const unsigned char* data) {
    Message m = ACKNOWLEDGED_TEMPLATE;
    m[3] = channel;
    std::copy_n(data, ANT_DATA_SIZE, m.begin() + 4);
    return m;
}

// For three packets on channel 0 the channel bytes are 0x00, 0x20 and 0xC0. A burst of a single
// packet is first and last at once and gets 0x80.
Message TAntProtocol<unsigned char>::burstPacketMessage(unsigned char channel, std::size_t index,
                                                        std::size_t packetCount, const unsigned char* data) {
    Message m = BURST_TEMPLATE;
    m[3] = burstChannelByte(channel, index, index + 1 == packetCount);
    std::copy_n(data, ANT_DATA_SIZE, m.begin() + 4);
    return m;
}

bool TAntProtocol<unsigned char>::readVersion(unsigned char* out) {
    // A copy is needed because `send` writes the check byte into the message, and the template is
    // constant.
    Message m = VERSION_TEMPLATE;
    return exchange(m, out, MESG_VERSION_SIZE);
}

// True means only that the frame was written. No answer is awaited, so whatever the receiver sends
// afterwards stays in the input.
bool TAntProtocol<unsigned char>::reset() {
    Message m = RESET_TEMPLATE;
    return exchange(m, nullptr, 0);
}

bool TAntProtocol<unsigned char>::readCapabilities(unsigned char* out) {
    Message m = CAPABILITIES_TEMPLATE;
    return exchange(m, out, MESG_CAPABILITIES_SIZE);
}

// True means that a well-formed answer came, whatever its code. A caller that must know whether
// the receiver accepted the request passes `response` and looks at response[2]. The other requests
// with a `response` parameter work the same way.
bool TAntProtocol<unsigned char>::assignChannel(unsigned char channel, unsigned char type,
                                                unsigned char network, unsigned char* response) {
    Message m = assignChannelMessage(channel, type, network);
    return exchange(m, response, MESG_RESPONSE_EVENT_SIZE);
}

bool TAntProtocol<unsigned char>::setChannelId(unsigned char channel, std::uint16_t deviceNumber,
                                               unsigned char deviceType, unsigned char transmissionType,
                                               unsigned char* response) {
    Message m = channelIdMessage(channel, deviceNumber, deviceType, transmissionType);
    return exchange(m, response, MESG_RESPONSE_EVENT_SIZE);
}

bool TAntProtocol<unsigned char>::setSearchTimeout(unsigned char channel, unsigned char timeout,
                                                   unsigned char* response) {
    Message m = SEARCH_TIMEOUT_TEMPLATE;
    m[3] = channel;
    m[4] = timeout;
    return exchange(m, response, MESG_RESPONSE_EVENT_SIZE);
}

bool TAntProtocol<unsigned char>::setChannelPeriod(unsigned char channel, std::uint16_t period,
                                                   unsigned char* response) {
    Message m = channelPeriodMessage(channel, period);
    return exchange(m, response, MESG_RESPONSE_EVENT_SIZE);
}

bool TAntProtocol<unsigned char>::setRFFrequency(unsigned char channel, unsigned char frequency,
                                                 unsigned char* response) {
    Message m = rfFrequencyMessage(channel, frequency);
    return exchange(m, response, MESG_RESPONSE_EVENT_SIZE);
}

bool TAntProtocol<unsigned char>::openRxScanModeChannel(unsigned char channel, unsigned char* response) {
    Message m = RX_SCAN_TEMPLATE;
    m[3] = channel;
    return exchange(m, response, MESG_RESPONSE_EVENT_SIZE);
}

bool TAntProtocol<unsigned char>::openChannel(unsigned char channel, unsigned char* response) {
    Message m = openChannelMessage(channel);
    return exchange(m, response, MESG_RESPONSE_EVENT_SIZE);
}

bool TAntProtocol<unsigned char>::closeChannel(unsigned char channel, unsigned char* response) {
    Message m = closeChannelMessage(channel);
    return exchange(m, response, MESG_RESPONSE_EVENT_SIZE);
}

// Goes through `exchange`, so waiting input is dropped before the write. A caller that parses its
// own input can build the message with `broadcastMessage` and use `send` instead.
bool TAntProtocol<unsigned char>::sendBroadcastData(unsigned char channel, const unsigned char* data) {
    Message m = broadcastMessage(channel, data);
    return exchange(m, nullptr, 0);
}

bool TAntProtocol<unsigned char>::sendAcknowledgedData(unsigned char channel, const unsigned char* data) {
    Message m = acknowledgedMessage(channel, data);
    return exchange(m, nullptr, 0);
}

// With a `packetCount` of 0 nothing is sent and the result is true.
bool TAntProtocol<unsigned char>::sendBurstTransfer(unsigned char channel, const unsigned char* data,
                                                    std::size_t packetCount) {
    bool result = true;
    for (std::size_t i = 0; i < packetCount; ++i) {
        Message m = burstPacketMessage(channel, i, packetCount, data + ANT_DATA_SIZE * i);
        if (m_burstHook)
            (*m_burstHook)();
        // `send` must stand on the left: with the operands swapped, one failed packet would
        // short-circuit the sending of all later ones.
        result = send(m) && result;
    }
    return result;
}

bool TAntProtocol<unsigned char>::exchange(Message& message, unsigned char* out, std::size_t replyLength) {
    // A longer reply would not fit the 259-byte buffer below.
    if (replyLength > MESG_MAX_DATA_SIZE || !m_channel)
        return false;
    const std::size_t n = message[1];
    // Refused before the flush, so a message that is never sent leaves the input alone.
    if (n + MESG_FRAME_OVERHEAD > message.size())
        return false;
    // The answer's id is not compared, so a late answer to an earlier request could pass for this
    // one if it were still waiting.
    flushInput();
    if (!send(message))
        return false;
    if (replyLength == 0)
        return true;

    std::array<unsigned char, MESG_MAX_FRAME_SIZE> reply{};
    // A channel response has 3 data bytes, so 7 bytes are read.
    const std::size_t size = replyLength + MESG_FRAME_OVERHEAD;
    if (!readReply(reply.data(), size))
        return false;
    if (reply[0] != MESG_TX_SYNC ||
        xorChecksum(0, reply.begin(), reply.begin() + (size - 1)) != reply[size - 1])
        return false;
    // Reached only after the checks, so a failed exchange leaves `out` untouched.
    if (out)
        std::copy_n(reply.begin() + MESG_HEADER_SIZE, replyLength, out);
    return true;
}

bool TAntProtocol<unsigned char>::send(Message& message) {
    const std::size_t n = message[1];
    // The work copy holds no more; a longer length byte would place the check byte outside it.
    if (n + MESG_FRAME_OVERHEAD > message.size() || !m_channel)
        return false;
    // With 9 data bytes the check byte goes to index 12 and 13 bytes are written. The sum stops
    // before that index, so sending the same message again gives the same byte.
    message[n + 3] = xorChecksum(0, message.begin(), message.begin() + (n + 3));
    return m_channel->write(message.data(), n + MESG_FRAME_OVERHEAD);
}

void TAntProtocol<unsigned char>::flushInput() {
    if (!m_channel)
        return;
    std::array<unsigned char, MESG_BUFFER_SIZE> scratch{};
    for (int i = 0; i < MAX_FLUSH_READS; ++i) {
        // A read that does not fill the 13-byte buffer shows that the input has run dry. Otherwise
        // the loop gives up after 1024 full reads, which is 13312 bytes.
        if (m_channel->read(scratch.data(), scratch.size(), 0) < scratch.size())
            return;
    }
}

// One read normally brings the whole answer; a channel that hands over what has come so
// far is asked again for the rest until the reply time-out has passed.
bool TAntProtocol<unsigned char>::readReply(unsigned char* reply, std::size_t size) {
    using namespace std::chrono;
    // One deadline covers the whole answer, so input that trickles in cannot extend the wait. With
    // a time-out of 500 ms and a first part after 120 ms, the next read may wait at most 380 ms.
    const auto deadline = SwToolkit::clock().monotonicNow() + milliseconds(m_replyTimeoutMs);
    std::size_t got = 0;
    unsigned timeout = m_replyTimeoutMs;
    while (got < size) {
        const std::size_t r = m_channel->read(reply + got, size - got, timeout);
        // 0 means that nothing came in time. A count above what was asked for would push `got`
        // past `size` and make `size - got` wrap round.
        if (r == 0 || r > size - got)
            break;
        got += r;
        const auto left = duration_cast<milliseconds>(deadline - SwToolkit::clock().monotonicNow()).count();
        // Leaving here also keeps a negative remainder from turning into a huge unsigned time-out.
        if (left <= 0)
            break;
        timeout = static_cast<unsigned>(left);
    }
    // Judged by the byte count alone, so an answer completed by a read that ended just past the
    // deadline still counts.
    return got == size;
}

} // namespace Norvak::Communication
