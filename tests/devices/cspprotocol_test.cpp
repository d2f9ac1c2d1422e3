// Frames, reply checks, raw frames and refused requests of the command protocol.
#include "csptestutil.h"
#include "devices/protocol/cspprotocol.h"
#include "sim/cspunit.h"
#include "sim/memorychannel.h"
#include "sim/scriptedchannel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Norvak::Communication;
using Norvak::Sim::CspUnit;
using Norvak::Sim::MemoryChannelPair;
using Norvak::Sim::ScriptedChannel;
using Bytes = std::vector<std::uint8_t>;
using Protocol = TCspProtocol<unsigned char>;

using CspProtocolTest = Norvak::Test::CspTest;

// One request and the single frame it must put on the wire. swapBytes and checksumStart go to the
// protocol's constructor, so the same call can appear twice with different bytes expected.
struct GoldenFrame {
    const char* name;
    bool swapBytes;
    std::uint32_t checksumStart;
    std::function<void(Protocol&)> call;
    Bytes frame;
};

// Each frame is a command byte, a two-byte length with the high byte first, the payload, and an
// XOR over everything from checksumStart on. For "set time" from 0 that is 0x11 ^ 0x00 ^ 0x06 =
// 0x17, and the six time bytes turn it into 0x38. From 3 an empty payload leaves 0x00.
TEST_F(CspProtocolTest, CommandFramesHaveTheGivenBytes) {
    unsigned char reply[16];
    const unsigned char time[] = {24, 6, 15, 13, 45, 30};
    const unsigned char all = 255;
    const unsigned char data[] = {0xAA, 0x55};
    const unsigned char raw[] = {1, 2, 3};
    // Addresses that need more than 16 bits switch to other command bytes, 0x15 for 0x05 and 0x16
    // for 0x06, with four address bytes. Without swapBytes only the bytes within each 16-bit half
    // are turned round: 0x12345 goes out as 01 00 45 23, the high half still first.
    const GoldenFrame cases[] = {
        {"get time, checksum from 0",
         true,
         0,
         [&](Protocol& p) { p.command(CSP_GET_TIME, nullptr, 0, reply, 6); },
         {0x12, 0x00, 0x00, 0x12}},
        {"get time, checksum from 3",
         false,
         3,
         [&](Protocol& p) { p.command(CSP_GET_TIME, nullptr, 0, reply, 6); },
         {0x12, 0x00, 0x00, 0x00}},
        {"device version",
         true,
         0,
         [&](Protocol& p) { p.command(CspProtocol::GET_DEVICEVERSION, nullptr, 0, reply, 4); },
         {0x0F, 0x00, 0x00, 0x0F}},
        {"set time",
         true,
         0,
         [&](Protocol& p) { p.command(CSP_SET_TIME, time, 6, nullptr, 0); },
         {0x11, 0x00, 0x06, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x1E, 0x38}},
        {"delete all logs",
         true,
         0,
         [&](Protocol& p) { p.command(CSP_DELETE_LOG, &all, 1, reply, 1); },
         {0x21, 0x00, 0x01, 0xFF, 0xDF}},
        {"read 16 at 0x1234, high byte first",
         true,
         0,
         [&](Protocol& p) { p.readFrom(reply, 0x1234, 16); },
         {0x05, 0x00, 0x03, 0x12, 0x34, 0x10, 0x30}},
        {"read 16 at 0x1234, low byte first",
         false,
         0,
         [&](Protocol& p) { p.readFrom(reply, 0x1234, 16); },
         {0x05, 0x00, 0x03, 0x34, 0x12, 0x10, 0x30}},
        {"read 16 at 0x12345, high byte first",
         true,
         0,
         [&](Protocol& p) { p.readFrom(reply, 0x12345, 16); },
         {0x15, 0x00, 0x05, 0x00, 0x01, 0x23, 0x45, 0x10, 0x67}},
        {"read 16 at 0x12345, halves low byte first",
         false,
         0,
         [&](Protocol& p) { p.readFrom(reply, 0x12345, 16); },
         {0x15, 0x00, 0x05, 0x01, 0x00, 0x45, 0x23, 0x10, 0x67}},
        {"write 2 at 0x0102, checksum from 3",
         true,
         3,
         [&](Protocol& p) { p.writeTo(0x0102, data, 2); },
         {0x06, 0x00, 0x05, 0x01, 0x02, 0x02, 0xAA, 0x55, 0xFE}},
        {"write 2 at 0x10000, halves low byte first",
         false,
         0,
         [&](Protocol& p) { p.writeTo(0x10000, data, 2); },
         {0x16, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x02, 0xAA, 0x55, 0xED}},
        {"raw frame",
         true,
         0,
         [&](Protocol& p) { p.write(raw, 3); },
         {0xF3, 0x00, 0x03, 0x01, 0x02, 0x03, 0xF0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel;
        // The channel has no reply to give, so the outcome of the call doesn't matter here. The
        // single attempt (the last argument but one) matters, since a retry would add a second
        // write.
        Protocol protocol(&channel, 196, 196, c.swapBytes, c.checksumStart, 1, 10);
        c.call(protocol);
        ASSERT_EQ(channel.writes().size(), 1u);
        EXPECT_EQ(channel.writes()[0], c.frame);
    }
}

struct ReplyCase {
    const char* name;
    std::uint32_t checksumStart;
    Bytes reply;
    bool accepted;
};

// The checksums in the table are worked out so that each bad reply breaks one rule only. The reply
// to another command, for example, has 0x3A, which is right for its first byte 0x13, so only the
// echo check can refuse it.
TEST_F(CspProtocolTest, RepliesWithWrongEchoLengthOrChecksumAreRefused) {
    const Bytes time = {24, 6, 15, 13, 45, 30};
    const ReplyCase cases[] = {
        {"good", 0, {0x12, 0x00, 0x06, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x1E, 0x3B}, true},
        {"good, header outside the checksum",
         3,
         {0x12, 0x00, 0x06, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x1E, 0x2F},
         true},
        {"header left out of a checksum that covers it",
         0,
         {0x12, 0x00, 0x06, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x1E, 0x2F},
         false},
        {"header counted into a checksum that leaves it out",
         3,
         {0x12, 0x00, 0x06, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x1E, 0x3B},
         false},
        {"echo of another command", 0, {0x13, 0x00, 0x06, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x1E, 0x3A}, false},
        {"one byte too many, right checksum",
         0,
         {0x12, 0x00, 0x07, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x1E, 0x00, 0x3A},
         false},
        {"one byte too few, right checksum",
         0,
         {0x12, 0x00, 0x05, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x26},
         false},
        {"wrong checksum", 0, {0x12, 0x00, 0x06, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x1E, 0x3C}, false},
        {"cut short", 0, {0x12, 0x00, 0x06, 0x18, 0x06}, false},
        {"header cut short", 0, {0x12, 0x00}, false},
        {"nothing", 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel({c.reply});
        std::int32_t failed = 0;
        Protocol protocol(&channel, 196, 196, true, c.checksumStart, 1, 10, &failed);
        // The 0xEE filling shows that a refused reply leaves the caller's buffer as it was, even
        // when the payload had arrived before the checksum turned out wrong.
        Bytes out(6, 0xEE);
        EXPECT_EQ(protocol.command(CSP_GET_TIME, nullptr, 0, out.data(), out.size()), c.accepted);
        EXPECT_EQ(out, c.accepted ? time : Bytes(6, 0xEE));
        // With one attempt allowed, a refused reply adds exactly one to the failure counter.
        EXPECT_EQ(failed, c.accepted ? 0 : 1);
    }
}

// The payload length is taken from the second and third header byte: 0x01FC is 508 and 0x01FB is
// 507. The limit lies between these two.
TEST_F(CspProtocolTest, ReadsOnlyWhatTheAnnouncedLengthAllows) {
    // 508 payload bytes would overflow a frame: refused after the header, nothing more is asked for.
    ScriptedChannel channel({{0x12, 0x01, 0xFC, 0x00, 0x00}});
    Protocol protocol(&channel, 196, 196, true, 0, 1, 10);
    unsigned char out[6];
    EXPECT_FALSE(protocol.command(CSP_GET_TIME, nullptr, 0, out, 6));
    // One read empties the input and one fetches the three header bytes. A third would mean that
    // the announced length was believed.
    ASSERT_EQ(channel.reads().size(), 2u);
    EXPECT_EQ(channel.reads()[0].timeoutMs, 0u); // emptying the input
    EXPECT_EQ(channel.reads()[1].asked, 3u);
    EXPECT_EQ(channel.reads()[1].timeoutMs, 10u);

    // 507 is allowed: the payload and checksum are asked for with the reply time-out.
    ScriptedChannel longer({{0x12, 0x01, 0xFB, 0x00}});
    Protocol second(&longer, 196, 196, true, 0, 1, 10);
    EXPECT_FALSE(second.command(CSP_GET_TIME, nullptr, 0, out, 6));
    ASSERT_EQ(longer.reads().size(), 3u);
    // 507 payload bytes and the checksum byte are asked for in one read.
    EXPECT_EQ(longer.reads()[2].asked, 508u);
    // The script holds four bytes and the header took three, so one is left and the command fails
    // as cut short.
    EXPECT_EQ(longer.reads()[2].got, 1u);
}

TEST_F(CspProtocolTest, MemoryReplyMustEchoTheRequestedAddress) {
    // The payload repeats the address and the count before the data, so its length is 2 + 1 + 4 =
    // 7.
    const Bytes good = {0x05, 0x00, 0x07, 0x01, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF, 0x25};
    // The checksum is right for the changed address (0x24 instead of 0x25), so nothing but the
    // address comparison can refuse this reply.
    const Bytes otherAddress = {0x05, 0x00, 0x07, 0x01, 0x01, 0x04, 0xDE, 0xAD, 0xBE, 0xEF, 0x24};

    ScriptedChannel channel({otherAddress, good});
    std::int32_t failed = 0;
    // Two attempts: the first takes the reply for 0x0101 and counts as failed, the second gets the
    // good one.
    Protocol protocol(&channel, 196, 196, true, 0, 2, 10, &failed);
    Bytes out(4, 0);
    ASSERT_TRUE(protocol.readFrom(out.data(), 0x0100, 4));
    EXPECT_EQ(out, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(failed, 1);
    ASSERT_EQ(channel.writes().size(), 2u);
    EXPECT_EQ(channel.writes()[0], (Bytes{0x05, 0x00, 0x03, 0x01, 0x00, 0x04, 0x03}));
    EXPECT_EQ(channel.writes()[1], channel.writes()[0]);
}

TEST_F(CspProtocolTest, RetriesSendTheSameFrameAgain) {
    // The reply of a write is read into a buffer of its own, so the retry still carries the data.
    const Bytes reply = {0x06, 0x00, 0x03, 0x01, 0x00, 0x02, 0x06};
    Bytes corrupted = reply;
    corrupted.back() ^= 0x01;
    // One entry for each attempt: no answer at all, a reply with a wrong checksum, then the good
    // reply. Two failures stay below the limit of three attempts.
    ScriptedChannel channel({{}, corrupted, reply});
    std::int32_t failed = 0;
    Protocol protocol(&channel, 196, 196, true, 0, 3, 10, &failed);
    const unsigned char data[] = {0xAA, 0x55};
    ASSERT_TRUE(protocol.writeTo(0x0100, data, 2));
    EXPECT_EQ(failed, 2);
    // The reply names only address and count, while the request carries the data as well. If the
    // reply were read over the request, the second or third frame would differ from this one.
    const Bytes frame = {0x06, 0x00, 0x05, 0x01, 0x00, 0x02, 0xAA, 0x55, 0xFF};
    EXPECT_EQ(channel.writes(), (std::vector<Bytes>{frame, frame, frame}));
}

TEST_F(CspProtocolTest, LeftoverInputIsThrownAwayBeforeEachCommand) {
    // A reply that would be right but arrived before the command was sent is not taken.
    ScriptedChannel channel;
    // 700 bytes are more than the largest frame of 512, so a single read of a frame's size would
    // leave some of them, and the reply queued behind them, in the input.
    channel.preload(Bytes(700, 0x12));
    channel.preload({0x12, 0x00, 0x06, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x1E, 0x3B});
    Protocol protocol(&channel, 196, 196, true, 0, 1, 10);
    unsigned char out[6];
    // The queued reply is valid in every byte, so the command can fail only because the input was
    // emptied before the frame was sent.
    EXPECT_FALSE(protocol.command(CSP_GET_TIME, nullptr, 0, out, 6));
    EXPECT_EQ(channel.pending(), 0u);
    ASSERT_EQ(channel.writes().size(), 1u);
}

TEST_F(CspProtocolTest, FailedWritesAndZeroRetries) {
    ScriptedChannel refusing;
    refusing.setWriteResult(false);
    std::int32_t failed = 0;
    // Each of the four attempts tries the write again and counts as a failure of its own. The
    // channel records the frames although it refuses them.
    Protocol protocol(&refusing, 196, 196, true, 0, 4, 10, &failed);
    unsigned char out[6];
    EXPECT_FALSE(protocol.command(CSP_GET_TIME, nullptr, 0, out, 6));
    EXPECT_EQ(failed, 4);
    EXPECT_EQ(refusing.writes().size(), 4u);
    for (const auto& r : refusing.reads())
        EXPECT_EQ(r.timeoutMs, 0u) << "no reply is awaited after a failed write";

    ScriptedChannel channel({{0x12, 0x00, 0x06, 0x18, 0x06, 0x0F, 0x0D, 0x2D, 0x1E, 0x3B}});
    // An attempt count of 0 sends nothing and fails, even though a good reply is waiting. The
    // counter is shared with the protocol above and stays at 4, as no attempt was made.
    Protocol none(&channel, 196, 196, true, 0, 0, 10, &failed);
    EXPECT_FALSE(none.command(CSP_GET_TIME, nullptr, 0, out, 6));
    EXPECT_TRUE(channel.writes().empty());
    EXPECT_EQ(failed, 4);
}

TEST_F(CspProtocolTest, RawFramesTravelBetweenTwoProtocols) {
    MemoryChannelPair pair;
    Protocol host(&pair.host(), 196, 196, true, 0, 1, 10);
    Protocol device(&pair.device(), 196, 196, true, 0, 1, 10);
    // 508 is the most a raw frame carries: 3 header bytes, 508 data bytes and 1 checksum byte make
    // 512.
    Bytes data(508);
    // 7 is odd, so the low byte of i * 7 runs through all 256 values before it repeats, and a
    // shifted or lost byte shows up in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(host.write(data.data(), data.size()));
    Bytes got(508);
    EXPECT_EQ(device.read(got.data(), got.size(), 1000), 508u);
    EXPECT_EQ(got, data);
    EXPECT_TRUE(host.setup(nullptr, 0));
}

// n is the count the caller asks for and result the count that read returns, which is either all
// of n or 0.
struct RawCase {
    const char* name;
    Bytes input;
    std::size_t n;
    std::size_t result;
};

// The raw checksum covers marker and length too: 0xF3 ^ 0x03 ^ 1 ^ 2 ^ 3 = 0xF0. The case with the
// wrong marker has a matching 0xF1, so the marker itself must be compared. A length of 7 for three
// bytes passes because the caller's n decides how much is read.
TEST_F(CspProtocolTest, RawFrameReadsCheckMarkerAndChecksum) {
    const RawCase cases[] = {
        {"good", {0xF3, 0x00, 0x03, 0x01, 0x02, 0x03, 0xF0}, 3, 3},
        {"length bytes are not compared", {0xF3, 0x00, 0x07, 0x01, 0x02, 0x03, 0xF4}, 3, 3},
        {"wrong marker", {0xF2, 0x00, 0x03, 0x01, 0x02, 0x03, 0xF1}, 3, 0},
        {"wrong checksum", {0xF3, 0x00, 0x03, 0x01, 0x02, 0x03, 0xF1}, 3, 0},
        {"cut short", {0xF3, 0x00, 0x03, 0x01, 0x02, 0x03}, 3, 0},
        {"nothing asked", {0xF3, 0x00, 0x03, 0x01, 0x02, 0x03, 0xF0}, 0, 0},
        {"more than a frame holds", Bytes(520, 0xF3), 509, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChannel channel;
        channel.preload(c.input);
        Protocol protocol(&channel, 196, 196, true, 0, 1, 10);
        // One byte more than asked for, to show that a good read stops at n and a refused one
        // writes nothing.
        Bytes dest(c.n + 1, 0xEE);
        EXPECT_EQ(protocol.read(dest.data(), c.n, 10), c.result);
        if (c.result) {
            EXPECT_EQ(dest, (Bytes{1, 2, 3, 0xEE}));
        } else {
            EXPECT_EQ(dest, Bytes(c.n + 1, 0xEE));
        }
        // Counts of 0 and above 508 are turned down before the channel is read, so the waiting
        // input stays where it is.
        if (c.n == 0 || c.n > 508) {
            EXPECT_TRUE(channel.reads().empty());
        }
    }
}

TEST_F(CspProtocolTest, ImpossibleRequestsAreRefusedWithoutTouchingTheChannel) {
    ScriptedChannel channel;
    Protocol protocol(&channel, 196, 196, true, 0, 3, 10);
    Bytes big(600, 1);
    unsigned char out[16];
    // The limits are checked before any attempt. 509 bytes are one too many for a frame, a null
    // pointer with a length above 0 has no data behind it, and 300 does not fit the single command
    // byte.
    EXPECT_FALSE(protocol.write(big.data(), 509));
    EXPECT_FALSE(protocol.write(nullptr, 3));
    EXPECT_EQ(protocol.read(nullptr, 3, 10), 0u);
    EXPECT_FALSE(protocol.command(CSP_SET_SETTINGS, big.data(), 509, nullptr, 0));
    EXPECT_FALSE(protocol.command(CSP_SET_SETTINGS, nullptr, 14, nullptr, 0));
    EXPECT_FALSE(protocol.command(300, nullptr, 0, nullptr, 0));
    EXPECT_FALSE(protocol.readFrom(nullptr, 0, 4));
    EXPECT_FALSE(protocol.writeTo(0, nullptr, 4));
    // Moving zero bytes counts as done: it succeeds without a frame, unlike the refusals above.
    EXPECT_TRUE(protocol.readFrom(out, 0, 0));
    EXPECT_TRUE(protocol.writeTo(0, out, 0));
    // The transfer would run past the last address.
    EXPECT_FALSE(protocol.readFrom(big.data(), 0xFFFFFF00u, 0x200));
    EXPECT_TRUE(channel.writes().empty());
    EXPECT_TRUE(channel.reads().empty());

    // A chunk size of 0 would never end.
    Protocol stuck(&channel, 0, 0, true, 0, 3, 10);
    EXPECT_FALSE(stuck.readFrom(out, 0, 4));
    EXPECT_FALSE(stuck.writeTo(0, out, 4));
    EXPECT_TRUE(channel.writes().empty());

    // Without a channel each call fails in its own way, false for command and write and 0 bytes
    // for read.
    Protocol unconnected(nullptr, 196, 196, true, 0, 3, 10);
    EXPECT_FALSE(unconnected.command(CSP_GET_TIME, nullptr, 0, out, 6));
    EXPECT_FALSE(unconnected.write(out, 3));
    EXPECT_EQ(unconnected.read(out, 3, 10), 0u);
}

// The count in a memory frame is a single byte, so the chunk size of 300 given to the constructor
// is cut to 255.
TEST_F(CspProtocolTest, ChunksNeverExceedTheOneByteCount) {
    MemoryChannelPair pair;
    CspUnit unit(pair.device(), {});
    Bytes pattern(300);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    unit.setMemory(0x100, pattern);
    Protocol protocol(&pair.host(), 300, 300, true, 0, 2, 1000);
    Bytes got(300);
    ASSERT_TRUE(protocol.readFrom(got.data(), 0x100, 300));
    EXPECT_EQ(got, pattern);
    const auto frames = unit.frames();
    ASSERT_EQ(frames.size(), 2u);
    // Byte 5 is the count, after three header bytes and two address bytes. 300 bytes are split
    // into 255 and 45.
    EXPECT_EQ(frames[0][5], 255);
    EXPECT_EQ(frames[1][5], 45);
}

} // namespace
