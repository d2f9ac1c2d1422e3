/*
 * Checks the codec that builds, sends and parses the receiver's frames, using in-memory channels
 * instead of a port. A frame is a sync byte, a length byte, an id, the data and an XOR check byte
 * over all bytes before it. The request tests compare the written bytes with fixed frames and look
 * at the recorded reads, which show the order of flush, write and answer. Further groups cover
 * burst numbering, the incremental parser with noise and broken frames, and the decoders that turn
 * a parsed message into fields.
 */
#include "devices/protocol/antcodec.h"
#include "sim/scriptedchannel.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace Norvak::Communication;
using Bytes = std::vector<std::uint8_t>;
using Norvak::Sim::ScriptedChannel;

Bytes frame(std::uint8_t id, const Bytes& data) {
    return buildAntFrame(id, data.data(), data.size());
}
// The answer to a request on channel 0: three data bytes, so 7 bytes as a frame. The second data
// byte names the request that is being answered.
Bytes channelResponse(std::uint8_t id) {
    return frame(MESG_RESPONSE_EVENT_ID, {0, id, RESPONSE_NO_ERROR});
}

// Counts its calls and records how many writes the channel had seen at each.
class CountingHook : public Norvak::SwToolkit::IFunction0<void> {
public:
    // Must be given the same channel the codec writes to, otherwise the recorded counts say
    // nothing about the order of hook and write.
    explicit CountingHook(const ScriptedChannel& channel) : m_channel(channel) {}
    void operator()() override { writesSeen.push_back(m_channel.writes().size()); }
    std::vector<std::size_t> writesSeen;

private:
    const ScriptedChannel& m_channel;
};

// Fails the writes whose numbers (from 0) are listed.
class FailingChannel : public IChannel {
public:
    explicit FailingChannel(std::vector<std::size_t> failing) : m_failing(std::move(failing)) {}
    bool write(const std::uint8_t* data, std::size_t n) override {
        writes.emplace_back(data, data + n);
        // The write was appended just above, so its number is size - 1. A list of {1} fails the
        // second write, and the failed bytes are still recorded.
        return std::find(m_failing.begin(), m_failing.end(), writes.size() - 1) == m_failing.end();
    }
    // Delivers nothing, so this channel suits only sends that expect no answer.
    std::size_t read(std::uint8_t*, std::size_t, unsigned) override { return 0; }
    bool setup(const std::uint8_t*, std::size_t) override { return true; }
    std::vector<Bytes> writes;

private:
    std::vector<std::size_t> m_failing;
};

// ---------------------------------------------------------------- requests

struct RequestCase {
    // Also used as the suffix of the test's name, so it has to be unique and limited to characters
    // GoogleTest accepts there.
    std::string name;
    // Performs one request on the codec it is given and returns the codec's result.
    std::function<bool(AntProtocol&)> call;
    Bytes expected;    // the frame written
    // Zero means that the request has no answer and that the codec must not wait for one.
    std::size_t reply; // data bytes read back
};

class AntRequestBytes : public ::testing::TestWithParam<RequestCase> {};

// Runs one table row: scripts an answer of the right length if there is one, makes the call, and
// compares the single write and the reads. The scripted id is 0x40 for every row, which works
// because the codec does not compare the answer's id with the request.
TEST_P(AntRequestBytes, WritesTheGoldenFrameAndReadsItsAnswer) {
    const RequestCase& c = GetParam();
    ScriptedChannel channel;
    if (c.reply > 0)
        channel.addReply(frame(0x40, Bytes(c.reply, 0x11)));
    AntProtocol codec(&channel, nullptr, 2000);
    ASSERT_TRUE(c.call(codec));
    ASSERT_EQ(channel.writes().size(), 1u);
    EXPECT_EQ(channel.writes()[0], c.expected);
    // The flush read comes first; an answer is read only where the request has one.
    ASSERT_FALSE(channel.reads().empty());
    EXPECT_EQ(channel.reads()[0].timeoutMs, 0u);
    if (c.reply > 0) {
        ASSERT_EQ(channel.reads().size(), 2u);
        // The four extra bytes are sync, length, id and check byte. A version answer with 9 data
        // bytes is therefore read as 13 bytes, a channel response as 7.
        EXPECT_EQ(channel.reads()[1].asked, c.reply + 4);
        EXPECT_EQ(channel.reads()[1].timeoutMs, 2000u);
    } else {
        // Waiting for an answer here would cost the full reply time-out on every reset, broadcast
        // or acknowledged message.
        EXPECT_EQ(channel.reads().size(), 1u);
    }
}

const std::uint8_t ZEROS[8] = {};
// The first byte is not zero, so the frame differs from a zero-filled one. Bytes 1 to 7 cancel out
// under XOR, so only 0x21 changes the check byte, from 0xE2 to 0xC3.
const std::uint8_t DATA[8] = {0x21, 1, 2, 3, 4, 5, 6, 7};

// The expected frames are written out as bytes, so an error in the frame builder cannot hide in
// the expectation. Take the frequency request: 0xA4 ^ 0x02 ^ 0x45 ^ 0x00 ^ 0x41 gives 0xA2.
// Two-byte values travel low byte first, which the device number 0x1234 shows as 0x34, 0x12.
INSTANTIATE_TEST_SUITE_P(
    SetUpMessages, AntRequestBytes,
    ::testing::Values(
        RequestCase{"reset", [](AntProtocol& c) { return c.reset(); }, {0xA4, 0x01, 0x4A, 0x00, 0xEF}, 0},
        RequestCase{"readVersion",
                    [](AntProtocol& c) { return c.readVersion(nullptr); },
                    {0xA4, 0x02, 0x4D, 0x00, 0x3D, 0xD6},
                    9},
        RequestCase{"readCapabilities",
                    [](AntProtocol& c) { return c.readCapabilities(nullptr); },
                    {0xA4, 0x02, 0x4D, 0x00, 0x54, 0xBF},
                    4},
        RequestCase{"assignTxChannel",
                    [](AntProtocol& c) { return c.assignChannel(CHANNEL_0, PARAMETER_TX_NOT_RX, 1); },
                    {0xA4, 0x03, 0x42, 0x00, 0x10, 0x01, 0xF4},
                    3},
        RequestCase{"assignRxChannel",
                    [](AntProtocol& c) { return c.assignChannel(CHANNEL_0, PARAMETER_RX, 1); },
                    {0xA4, 0x03, 0x42, 0x00, 0x00, 0x01, 0xE4},
                    3},
        RequestCase{"wristUnitChannelId",
                    [](AntProtocol& c) { return c.setChannelId(CHANNEL_0, 1, 10, 2); },
                    {0xA4, 0x05, 0x51, 0x00, 0x01, 0x00, 0x0A, 0x02, 0xF9},
                    3},
        RequestCase{"teamReceiverChannelId",
                    [](AntProtocol& c) { return c.setChannelId(CHANNEL_0, 0, 0, 2); },
                    {0xA4, 0x05, 0x51, 0x00, 0x00, 0x00, 0x00, 0x02, 0xF2},
                    3},
        RequestCase{
            "deviceNumberLowByteFirst",
            [](AntProtocol& c) { return c.setChannelId(CHANNEL_0, 0x1234, 10, 2); },
            {0xA4, 0x05, 0x51, 0x00, 0x34, 0x12, 0x0A, 0x02, 0xA4 ^ 0x05 ^ 0x51 ^ 0x34 ^ 0x12 ^ 0x0A ^ 0x02},
            3},
        RequestCase{"searchTimeout",
                    [](AntProtocol& c) { return c.setSearchTimeout(CHANNEL_0, 12); },
                    {0xA4, 0x02, 0x44, 0x00, 0x0C, 0xEE},
                    3},
        RequestCase{"channelPeriod",
                    [](AntProtocol& c) { return c.setChannelPeriod(CHANNEL_0, 6554); },
                    {0xA4, 0x03, 0x43, 0x00, 0x9A, 0x19, 0x67},
                    3},
        RequestCase{"rfFrequency",
                    [](AntProtocol& c) { return c.setRFFrequency(CHANNEL_0, 65); },
                    {0xA4, 0x02, 0x45, 0x00, 0x41, 0xA2},
                    3},
        RequestCase{"openChannel",
                    [](AntProtocol& c) { return c.openChannel(CHANNEL_0); },
                    {0xA4, 0x01, 0x4B, 0x00, 0xEE},
                    3},
        RequestCase{"closeChannel",
                    [](AntProtocol& c) { return c.closeChannel(CHANNEL_0); },
                    {0xA4, 0x01, 0x4C, 0x00, 0xE9},
                    3},
        RequestCase{"openRxScan",
                    [](AntProtocol& c) { return c.openRxScanModeChannel(CHANNEL_0); },
                    {0xA4, 0x01, 0x55, 0x00, 0xF0},
                    3},
        RequestCase{"broadcast",
                    [](AntProtocol& c) { return c.sendBroadcastData(CHANNEL_0, ZEROS); },
                    {0xA4, 0x09, 0x4E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xE3},
                    0},
        RequestCase{"acknowledged",
                    [](AntProtocol& c) { return c.sendAcknowledgedData(CHANNEL_0, DATA); },
                    {0xA4, 0x09, 0x4F, 0x00, 0x21, 1, 2, 3, 4, 5, 6, 7, 0xC3},
                    0}),
    [](const auto& info) { return info.param.name; });

TEST(AntProtocolExchange, CopiesTheAnswerWhateverItsIdAndHandsBackChannelResponses) {
    const Bytes version{'A', 'B', 'C', '1', '.', '2', '3', 'x', 0};
    // One scripted answer per request, in order. The first carries an id that is not the one of a
    // version answer.
    ScriptedChannel channel({frame(0x3E, version), channelResponse(MESG_ASSIGN_CHANNEL_ID)});
    AntProtocol codec(&channel, nullptr, 2000);

    std::uint8_t out[9] = {};
    ASSERT_TRUE(codec.readVersion(out));
    EXPECT_EQ(Bytes(out, out + 9), version);

    // Filled with 0xFF beforehand, because the expected answer contains zeros that an untouched,
    // zeroed buffer would also show.
    std::uint8_t response[3] = {0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(codec.assignChannel(CHANNEL_0, PARAMETER_TX_NOT_RX, 1, response));
    EXPECT_EQ(Bytes(response, response + 3), (Bytes{0, MESG_ASSIGN_CHANNEL_ID, RESPONSE_NO_ERROR}));
}

// Tries four answers: none at all, one byte too few, a wrong check byte and a wrong sync byte.
// Each must make the request fail and leave the caller's buffer as it was.
TEST(AntProtocolExchange, RefusesShortLateOrDamagedAnswers) {
    Bytes good = frame(MESG_VERSION_ID, Bytes(9, 7));
    Bytes badCheck = good;
    badCheck.back() ^= 1;
    Bytes badSync = good;
    badSync[0] = 0xA5;
    // Changing the sync byte also changes the XOR, so the check byte is adjusted by the same
    // difference. That leaves the sync byte as the only thing wrong with this frame.
    badSync.back() ^= 0xA4 ^ 0xA5;
    // Lacks only the check byte: 12 of 13 bytes.
    const Bytes shortAnswer(good.begin(), good.end() - 1);
    for (const Bytes& reply : {Bytes{}, shortAnswer, badCheck, badSync}) {
        ScriptedChannel channel({reply});
        AntProtocol codec(&channel, nullptr, 400);
        // Ones differ from the sevens in the answer, so a copy made before the checks would be
        // noticed.
        std::uint8_t out[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_FALSE(codec.readVersion(out));
        EXPECT_EQ(out[0], 1) << "a refused answer is not copied";
        ASSERT_GE(channel.reads().size(), 2u);
        EXPECT_EQ(channel.reads()[1].timeoutMs, 400u);
    }
}

// Old input must be gone before the request is written, or its bytes would be taken for the
// answer. The 30 bytes are fetched as 13, 13 and 4; the short third read ends the flush, and the
// fourth read is the answer.
TEST(AntProtocolExchange, FlushesPendingInputIn13ByteReadsBeforeWriting) {
    ScriptedChannel channel({channelResponse(MESG_OPEN_CHANNEL_ID)});
    channel.preload(Bytes(30, 0x55));
    AntProtocol codec(&channel, nullptr, 2000);
    ASSERT_TRUE(codec.openChannel(CHANNEL_0));
    ASSERT_EQ(channel.reads().size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(channel.reads()[i].asked, 13u);
        EXPECT_EQ(channel.reads()[i].timeoutMs, 0u);
    }
    EXPECT_EQ(channel.reads()[0].got, 13u);
    EXPECT_EQ(channel.reads()[1].got, 13u);
    EXPECT_EQ(channel.reads()[2].got, 4u);
    // The answer read after the write saw only the response, not the stale bytes.
    EXPECT_EQ(channel.sinceLastWrite(), channelResponse(MESG_OPEN_CHANNEL_ID));
}

// The messages whose answer the caller picks out of its own input go out as they are.
TEST(AntProtocolSend, WritesTheFrameWithNeitherFlushNorReply) {
    // Each expected frame below is the one the request with its own answer handling would write;
    // what differs is that no read may happen.
    const std::uint8_t zeros[8] = {};
    const std::vector<std::pair<AntProtocol::Message, Bytes>> cases{
        {AntProtocol::assignChannelMessage(CHANNEL_0, PARAMETER_TX_NOT_RX, 1),
         {0xA4, 0x03, 0x42, 0x00, 0x10, 0x01, 0xF4}},
        {AntProtocol::channelIdMessage(CHANNEL_0, 1, 10, 2),
         {0xA4, 0x05, 0x51, 0x00, 0x01, 0x00, 0x0A, 0x02, 0xF9}},
        {AntProtocol::channelPeriodMessage(CHANNEL_0, 6554), {0xA4, 0x03, 0x43, 0x00, 0x9A, 0x19, 0x67}},
        {AntProtocol::rfFrequencyMessage(CHANNEL_0, 65), {0xA4, 0x02, 0x45, 0x00, 0x41, 0xA2}},
        {AntProtocol::openChannelMessage(CHANNEL_0), {0xA4, 0x01, 0x4B, 0x00, 0xEE}},
        {AntProtocol::closeChannelMessage(CHANNEL_0), {0xA4, 0x01, 0x4C, 0x00, 0xE9}},
        {AntProtocol::broadcastMessage(CHANNEL_0, zeros),
         {0xA4, 0x09, 0x4E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xE3}},
        {AntProtocol::acknowledgedMessage(CHANNEL_0, zeros),
         {0xA4, 0x09, 0x4F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xE2}},
    };
    for (auto [message, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(expected));
        ScriptedChannel channel;
        // Pending input is placed here on purpose: a flush would show up as a read and would take
        // bytes the caller still needs.
        channel.preload(Bytes(30, 0x55));
        AntProtocol codec(&channel, nullptr, 2000);
        ASSERT_TRUE(codec.send(message));
        ASSERT_EQ(channel.writes().size(), 1u);
        EXPECT_EQ(channel.writes()[0], expected);
        EXPECT_TRUE(channel.reads().empty());
    }
}

// A failed write ends the exchange at once, although an answer is scripted. Otherwise the caller
// would wait for an answer to a request that never went out.
TEST(AntProtocolExchange, FailedWriteIsFalseAndNothingIsRead) {
    ScriptedChannel channel({channelResponse(MESG_OPEN_CHANNEL_ID)});
    channel.setWriteResult(false);
    AntProtocol codec(&channel, nullptr, 2000);
    EXPECT_FALSE(codec.openChannel(CHANNEL_0));
    EXPECT_EQ(channel.reads().size(), 1u) << "only the flush";
    EXPECT_FALSE(codec.reset());
}

// A null channel is accepted by the constructor and turns each call into a plain failure: false,
// or 0 bytes for a read.
TEST(AntProtocolExchange, WithoutAChannelEveryRequestFails) {
    AntProtocol codec(nullptr, nullptr, 2000);
    EXPECT_FALSE(codec.reset());
    EXPECT_FALSE(codec.readVersion(nullptr));
    std::uint8_t b = 0;
    EXPECT_FALSE(codec.write(&b, 1));
    EXPECT_EQ(codec.read(&b, 1, 0), 0u);
    EXPECT_FALSE(codec.setup(&b, 1));
}

// The length byte inside the message decides how many bytes are sent, so it has to be checked
// first. With 9 data bytes the frame is 13 bytes long; 10 is refused before anything is written.
TEST(AntProtocolExchange, RefusesALengthByteTheWorkCopyCannotHold) {
    ScriptedChannel channel;
    AntProtocol codec(&channel, nullptr, 2000);
    AntProtocol::Message m{MESG_TX_SYNC, 10, MESG_BROADCAST_DATA_ID};
    EXPECT_FALSE(codec.exchange(m, nullptr, 0));
    EXPECT_TRUE(channel.writes().empty());
    m[1] = 9;
    // An expected answer of zero bytes means success as soon as the write succeeds.
    EXPECT_TRUE(codec.exchange(m, nullptr, 0));
    ASSERT_EQ(channel.writes().size(), 1u);
    EXPECT_EQ(channel.writes()[0].size(), 13u);
}

// The request fails because no answer is scripted, but its second read already shows the new
// waiting time.
TEST(AntProtocolExchange, ReplyTimeoutCanBeChangedBetweenRequests) {
    ScriptedChannel channel;
    AntProtocol codec(&channel, nullptr, 2000);
    EXPECT_EQ(codec.replyTimeout(), 2000u);
    codec.setReplyTimeout(400);
    EXPECT_FALSE(codec.readVersion(nullptr));
    EXPECT_EQ(codec.replyTimeout(), 400u);
    ASSERT_EQ(channel.reads().size(), 2u);
    EXPECT_EQ(channel.reads()[1].timeoutMs, 400u);
}

// The codec is itself a channel. Used that way it passes raw bytes through without framing, check
// byte or flush, and hands back the inner channel's result.
TEST(AntProtocolChannel, ForwardsWriteReadAndSetupToTheInnerChannel) {
    ScriptedChannel channel({{9, 8, 7}});
    AntProtocol codec(&channel, nullptr, 2000);
    const std::uint8_t out[2] = {1, 2};
    ASSERT_TRUE(codec.write(out, 2));
    EXPECT_EQ(channel.writes().back(), (Bytes{1, 2}));
    std::uint8_t in[3] = {};
    EXPECT_EQ(codec.read(in, 3, 55), 3u);
    EXPECT_EQ(channel.reads().back().timeoutMs, 55u);
    EXPECT_EQ(Bytes(in, in + 3), (Bytes{9, 8, 7}));
    EXPECT_TRUE(codec.setup(out, 2));
    channel.setWriteResult(false);
    EXPECT_FALSE(codec.write(out, 2));
}

// ---------------------------------------------------------------- bursts

TEST(AntProtocolBurst, SequenceBitsAndLastPacketFlag) {
    // The first byte of a packet's data holds the last-packet flag in bit 7 and the sequence in
    // bits 5 and 6. The sequence is 0 only for the first packet and then runs 1, 2, 3, 1 and so
    // on. The eighth packet has number 7, so (7 - 1) % 3 + 1 is 1, which gives 0x20, and with the
    // flag 0xA0.
    const std::vector<std::pair<std::size_t, Bytes>> cases = {
        {1, {0x80}},
        {3, {0x00, 0x20, 0xC0}},
        {5, {0x00, 0x20, 0x40, 0x60, 0xA0}},
        {8, {0x00, 0x20, 0x40, 0x60, 0x20, 0x40, 0x60, 0xA0}},
    };
    for (const auto& [packets, expected] : cases) {
        ScriptedChannel channel;
        CountingHook hook(channel);
        AntProtocol codec(&channel, &hook, 2000);
        // The length is passed in packets of 8 bytes. Counting values make a swapped or repeated
        // packet visible.
        Bytes data(packets * 8);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(codec.sendBurstTransfer(CHANNEL_0, data.data(), packets));
        ASSERT_EQ(channel.writes().size(), packets);
        for (std::size_t i = 0; i < packets; ++i) {
            const Bytes& w = channel.writes()[i];
            ASSERT_EQ(w.size(), 13u);
            EXPECT_EQ(w[2], MESG_BURST_DATA_ID);
            EXPECT_EQ(w[3], expected[i]) << packets << " packets, packet " << i;
            EXPECT_EQ(Bytes(w.begin() + 4, w.begin() + 12),
                      Bytes(data.begin() + 8 * i, data.begin() + 8 * i + 8));
            // The check byte covers the twelve bytes before it, sync byte included.
            EXPECT_EQ(w[12], xorChecksum(0, w.begin(), w.begin() + 12));
            // The hook runs once before each packet is written.
            EXPECT_EQ(hook.writesSeen[i], i);
        }
        EXPECT_EQ(hook.writesSeen.size(), packets);
        EXPECT_TRUE(channel.reads().empty()) << "a burst has no answer: the input is left alone";
    }
}

TEST(AntProtocolBurst, KeepsTheChannelNumberBesideTheSequenceBits) {
    ScriptedChannel channel;
    AntProtocol codec(&channel, nullptr, 2000);
    const Bytes data(16, 0);
    ASSERT_TRUE(codec.sendBurstTransfer(3, data.data(), 2));
    EXPECT_EQ(channel.writes()[0][3], 0x03);
    // Second and last packet on channel 3: 0x80 for the flag, 0x20 for sequence 1 and 0x03 for the
    // channel.
    EXPECT_EQ(channel.writes()[1][3], 0xA3);
}

// The second of four packets fails, yet all four are written. The caller learns from the result
// only that something failed, not which packet.
TEST(AntProtocolBurst, AFailedPacketDoesNotStopTheOthers) {
    FailingChannel channel({1});
    AntProtocol codec(&channel, nullptr, 2000);
    const Bytes data(32, 0x42);
    EXPECT_FALSE(codec.sendBurstTransfer(CHANNEL_0, data.data(), 4));
    EXPECT_EQ(channel.writes.size(), 4u);
}

// ---------------------------------------------------------------- frames and parser

TEST(AntFrame, BuildsFramesOfEveryLengthThatTheParserReadsBack) {
    // Covers the empty frame, usual message sizes and the largest value the length byte can hold.
    for (std::size_t n : {0u, 1u, 3u, 9u, 13u, 254u, 255u}) {
        Bytes data(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<std::uint8_t>(0xA4 + i); // sync bytes inside the data too
        const Bytes f = frame(0x77, data);
        ASSERT_EQ(f.size(), n + 4);
        AntFrameParser parser;
        std::vector<Bytes> got;
        // Returns the number of frames dropped for a wrong check byte. Since the data begins with
        // 0xA4, zero drops and one frame prove that the parser trusts the length and does not
        // restart at a sync byte inside a frame.
        EXPECT_EQ(parser.feed(f.data(), f.size(),
                              [&](const AntMessage& m) {
                                  EXPECT_EQ(m.id, 0x77);
                                  got.emplace_back(m.data, m.data + m.length);
                              }),
                  0u);
        ASSERT_EQ(got.size(), 1u) << n;
        EXPECT_EQ(got[0], data);
        EXPECT_EQ(parser.frameSize(), n + 4);
    }
    // A length of 256 does not fit in the length byte, so the builder returns an empty frame
    // instead of a wrapped length.
    EXPECT_TRUE(buildAntFrame(1, Bytes(256).data(), 256).empty());
}

// Noise before a sync byte is skipped and not counted; only the complete frame with the wrong
// check byte adds to the result. The frame right behind it must still be found.
TEST(AntFrameParser, SkipsNoiseAndDropsFramesWithAWrongCheckByte) {
    const Bytes good1 = frame(MESG_RESPONSE_EVENT_ID, {0, 1, EVENT_TX});
    Bytes bad = frame(MESG_ACKNOWLEDGED_DATA_ID, Bytes(9, 0x31));
    bad.back() ^= 0x5A;
    const Bytes good2 = frame(MESG_BURST_DATA_ID, Bytes(9, 0x32));
    Bytes input{0x00, 0x13, 0xFF, 0x4E};
    // The cast gives all three pointers the same type, which the braced list needs; without it
    // &bad would be a pointer to a non-const vector.
    for (const Bytes* b : {&good1, static_cast<const Bytes*>(&bad), &good2})
        input.insert(input.end(), b->begin(), b->end());

    AntFrameParser parser;
    std::vector<std::uint8_t> ids;
    const std::size_t dropped =
        parser.feed(input.data(), input.size(), [&](const AntMessage& m) { ids.push_back(m.id); });
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(ids, (Bytes{MESG_RESPONSE_EVENT_ID, MESG_BURST_DATA_ID}));
}

// Parser state has to last from one feed to the next, because a read from a port may end anywhere
// in a frame.
TEST(AntFrameParser, AFrameSplitOverManyFeedsParsesLikeOnePiece) {
    Bytes data{0, 1, 2, 4, 2, 10, 11, 12, 13, 14, 15, 16, 17};
    const Bytes f = frame(MESG_BROADCAST_DATA_ID, data);
    AntFrameParser parser;
    int frames = 0;
    for (std::uint8_t b : f)
        parser.feed(&b, 1, [&](const AntMessage&) { ++frames; });
    EXPECT_EQ(frames, 1);
}

// The parser must not wait for a data byte when the length is zero. The three bytes 0xA4, 0x00 and
// 0x6F are followed directly by their XOR.
TEST(AntFrameParser, ALengthZeroFrameEndsWithTheCheckByteAfterTheId) {
    const Bytes f{0xA4, 0x00, 0x6F, 0xA4 ^ 0x6F};
    AntFrameParser parser;
    EXPECT_EQ(parser.push(f[0]), AntFrameParser::Status::Incomplete);
    EXPECT_EQ(parser.push(f[1]), AntFrameParser::Status::Incomplete);
    EXPECT_EQ(parser.push(f[2]), AntFrameParser::Status::Incomplete);
    EXPECT_EQ(parser.push(f[3]), AntFrameParser::Status::Frame);
    EXPECT_EQ(parser.message().length, 0u);
    EXPECT_EQ(parser.message().id, 0x6F);
}

TEST(AntFrameParser, ATruncatedFrameSwallowsWhatFollowsUntilItsLengthIsReached) {
    // A frame announcing 9 data bytes breaks off after 4 bytes; the parser takes the
    // next bytes as its rest, drops it on the check byte and hunts again.
    const Bytes truncated{0xA4, 0x09, 0x4F, 0x00};
    const Bytes event = frame(MESG_RESPONSE_EVENT_ID, {0, 1, EVENT_TRANSFER_TX_COMPLETED});
    Bytes input = truncated;
    // The broken frame promises 13 bytes and has 4. It swallows the 7 bytes of the first event and
    // 2 of the second, fails its check, and the rest of the second holds no sync byte. Only the
    // third event is parsed.
    for (int i = 0; i < 3; ++i)
        input.insert(input.end(), event.begin(), event.end());

    AntFrameParser parser;
    int frames = 0;
    const std::size_t dropped = parser.feed(input.data(), input.size(), [&](const AntMessage& m) {
        ++frames;
        EXPECT_EQ(decodeChannelResponse(m)->code, EVENT_TRANSFER_TX_COMPLETED);
    });
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(frames, 1);

    AntFrameParser cut;
    // A frame that is merely unfinished is neither reported nor counted as dropped, since its rest
    // could still arrive.
    EXPECT_EQ(cut.feed(truncated.data(), truncated.size(), [&](const AntMessage&) { ADD_FAILURE(); }), 0u);
}

TEST(AntFrameParser, ResetForgetsAFrameInProgress) {
    const Bytes event = frame(MESG_RESPONSE_EVENT_ID, {0, 1, EVENT_TX});
    AntFrameParser parser;
    // Stops after sync, length and id, so the parser is in the middle of a frame when it is reset.
    parser.feed(event.data(), 3, [](const AntMessage&) {});
    parser.reset();
    int frames = 0;
    parser.feed(event.data(), event.size(), [&](const AntMessage&) { ++frames; });
    EXPECT_EQ(frames, 1);
}

// ---------------------------------------------------------------- message layouts

AntMessage messageOf(const Bytes& f) {
    // Builds a view on the frame's bytes without parsing or checking them. The data pointer aims
    // into f, so f has to stay alive while the message is used.
    return {f[2], f.data() + 3, f[1]};
}

TEST(AntMessages, ChannelResponsesAndEvents) {
    struct Case {
        Bytes data;
        bool event;
        std::uint8_t code;
    };
    // Events and answers share one message id. The second data byte tells them apart: the event
    // marker means an event, and otherwise it is the id of the request being answered.
    const std::vector<Case> cases = {
        {{0, MESG_EVENT_ID, EVENT_TX}, true, EVENT_TX},
        {{0, MESG_EVENT_ID, EVENT_TRANSFER_RX_FAILED}, true, EVENT_TRANSFER_RX_FAILED},
        {{0, MESG_EVENT_ID, EVENT_TRANSFER_TX_COMPLETED}, true, EVENT_TRANSFER_TX_COMPLETED},
        {{0, MESG_EVENT_ID, EVENT_TRANSFER_TX_FAILED}, true, EVENT_TRANSFER_TX_FAILED},
        {{0, MESG_OPEN_CHANNEL_ID, RESPONSE_NO_ERROR}, false, RESPONSE_NO_ERROR},
    };
    for (const Case& c : cases) {
        const Bytes f = frame(MESG_RESPONSE_EVENT_ID, c.data);
        const auto r = decodeChannelResponse(messageOf(f));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->channel, 0);
        EXPECT_EQ(r->messageId, c.data[1]);
        EXPECT_EQ(r->isEvent(), c.event);
        EXPECT_EQ(r->code, c.code);
    }
    // Two data bytes are too few for channel, id and code, and the right length under another
    // message id is refused as well.
    EXPECT_FALSE(decodeChannelResponse(messageOf(frame(MESG_RESPONSE_EVENT_ID, {0, 1}))));
    EXPECT_FALSE(decodeChannelResponse(messageOf(frame(MESG_ACKNOWLEDGED_DATA_ID, {0, 1, 3}))));
}

TEST(AntMessages, AcknowledgedDataAndBurstPackets) {
    const Bytes ack{0, 0x22, 5, 0, 1, 9, 0x0D, 0, 0};
    const auto a = decodeAcknowledgedData(messageOf(frame(MESG_ACKNOWLEDGED_DATA_ID, ack)));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->channel, 0);
    EXPECT_EQ(Bytes(a->data.begin(), a->data.end()), Bytes(ack.begin() + 1, ack.end()));
    // Eight data bytes would leave only seven after the channel byte, so nothing is decoded.
    EXPECT_FALSE(decodeAcknowledgedData(messageOf(frame(MESG_ACKNOWLEDGED_DATA_ID, Bytes(8, 0)))));

    struct Case {
        std::uint8_t channelByte;
        std::uint8_t channel;
        std::uint8_t sequence;
        bool last;
    };
    // Reads the packed byte back apart: bits 0 to 4 are the channel, 5 and 6 the sequence, 7 the
    // last flag. 0xA3 is 1010 0011 in binary, hence channel 3, sequence 1 and last.
    for (const Case& c : {Case{0x00, 0, 0, false}, Case{0x20, 0, 1, false}, Case{0x60, 0, 3, false},
                          Case{0xC0, 0, 2, true}, Case{0x80, 0, 0, true}, Case{0xA3, 3, 1, true}}) {
        Bytes data{c.channelByte, 1, 2, 3, 4, 5, 6, 7, 8};
        const auto p = decodeBurstPacket(messageOf(frame(MESG_BURST_DATA_ID, data)));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->channel, c.channel);
        EXPECT_EQ(p->sequence, c.sequence);
        EXPECT_EQ(p->last, c.last);
        EXPECT_EQ(p->data[7], 8);
    }
    // Nine data bytes fit both message kinds, so the id alone has to decide here.
    EXPECT_FALSE(decodeBurstPacket(messageOf(frame(MESG_ACKNOWLEDGED_DATA_ID, Bytes(9, 0)))));
}

} // namespace
