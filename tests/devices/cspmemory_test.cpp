// Chunked memory transfers of the command protocol against the simulated unit.
#include "common/waitlimit.h"
#include "csptestutil.h"
#include "devices/protocol/cspprotocol.h"
#include "sim/cspunit.h"
#include "sim/memorychannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <random>
#include <vector>

namespace {

using namespace Norvak::Communication;
using Norvak::Sim::CspUnit;
using Norvak::Sim::MemoryChannelPair;
using Norvak::Test::ProgressLog;
using Bytes = std::vector<std::uint8_t>;
using Protocol = TCspProtocol<unsigned char>;
using Fault = CspUnit::Fault;

using CspMemoryTest = Norvak::Test::CspTest;

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on every
// run and platform. Different seeds keep the data of separate steps apart.
Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(random());
    return b;
}

CspUnit::Config unitConfig(bool swapBytes, std::uint32_t checksumStart) {
    CspUnit::Config c;
    c.swapBytes = swapBytes;
    c.checksumStart = checksumStart;
    return c;
}

// The address a memory command frame names, decoded as the unit does.
std::uint32_t frameAddress(const Bytes& f, bool swapBytes) {
    // The address starts at byte 3, after the command and a two-byte size. The 32-bit form always
    // sends the high word first; swapBytes only decides the byte order within each word. Address
    // 0x10000 is thus 00 01 00 00 with swapBytes and 01 00 00 00 without.
    if (f[0] == CSP_READ_MEMORY || f[0] == CSP_WRITE_MEMORY)
        return swapBytes ? (f[3] << 8 | f[4]) : (f[4] << 8 | f[3]);
    if (swapBytes)
        return std::uint32_t(f[3]) << 24 | f[4] << 16 | f[5] << 8 | f[6];
    return std::uint32_t(f[4]) << 24 | f[3] << 16 | f[6] << 8 | f[5];
}

// One setting of byte order, checksum start and chunk sizes, given alike to the protocol and the
// simulated unit, which must agree on the first two to understand each other.
struct Combination {
    const char* name;
    bool swapBytes;
    std::uint32_t checksumStart;
    std::uint32_t maxRead;
    std::uint32_t maxWrite;
};

// GoogleTest finds this by its name and prints the combination's name in place of its raw bytes.
void PrintTo(const Combination& c, std::ostream* os) {
    *os << c.name;
}

class CspMemoryCombinationTest : public Norvak::Test::CspTest,
                                 public ::testing::WithParamInterface<Combination> {};

// The range runs from 0x8000 up to 0x18000, so the 16-bit address limit falls in its middle and
// both commands are used at length.
constexpr std::uint32_t START = 0x8000;
constexpr std::uint32_t SIZE = 0x10000;
constexpr unsigned TIMEOUT_MS = 250;

// Faults before the 64 KiB boundary, then on both pieces of the chunk that crosses it.
// Each fault costs one extra frame, so the split chunk's frames move back by the faults before them.
void planFaults(CspUnit& unit, std::size_t base, std::uint32_t chunk) {
    // For 196-byte chunks this is 32768 / 196 = 167. Chunk 167 starts at 0xFFDC, so 36 of its
    // bytes lie below the boundary. None of the chunk sizes used divides 0x8000 evenly, so there
    // is always a chunk to split.
    const std::size_t split = (0x10000 - START) / chunk; // index of the chunk that crosses 0x10000
    // The gaps of four leave room for the retry of one fault before the next. These four must come
    // before the split chunk, as the + 4 below counts on their extra frames.
    unit.faultAt(base + 3, Fault::DropReply);
    unit.faultAt(base + 7, Fault::CorruptChecksum);
    unit.faultAt(base + 11, Fault::LongPayload);
    unit.faultAt(base + 15, Fault::ShortPayload);
    unit.faultAt(base + split + 4, Fault::DropReply);       // the piece below 0x10000
    unit.faultAt(base + split + 6, Fault::CorruptChecksum); // the piece from 0x10000
}

// The split chunk's two pieces were each sent twice, with the 16-bit command below and the 32-bit above.
void checkSplitFrames(const std::vector<Bytes>& frames, std::size_t base, std::uint32_t chunk, bool swapBytes,
                      int narrow, int wide) {
    // The same index as in planFaults. With 196-byte chunks and base 0, frames 171 and 172 carry
    // the lower piece and its retry, 173 and 174 the upper piece and its retry.
    const std::size_t at = base + (0x10000 - START) / chunk + 4;
    ASSERT_GT(frames.size(), at + 3);
    EXPECT_EQ(frames[at][0], narrow);
    // Byte 5 of the 16-bit command is the number of bytes, so address plus count must end exactly
    // at the boundary.
    EXPECT_EQ(frameAddress(frames[at], swapBytes) + frames[at][5], 0x10000u);
    // A retry repeats the frame unchanged.
    EXPECT_EQ(frames[at + 1], frames[at]);
    EXPECT_EQ(frames[at + 2][0], wide);
    EXPECT_EQ(frameAddress(frames[at + 2], swapBytes), 0x10000u);
    EXPECT_EQ(frames[at + 3], frames[at + 2]);
}

void checkProgress(const std::vector<int>& values, std::uint32_t chunk) {
    // Rounded up, since a shorter last chunk counts too: 65536 bytes in chunks of 196 make 335
    // chunks and 334 reports. The split chunk reports once, although it takes two commands.
    const std::size_t chunks = (SIZE + chunk - 1) / chunk;
    EXPECT_EQ(values.size(), chunks - 1);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    ASSERT_FALSE(values.empty());
    EXPECT_GE(values.front(), 0);
    EXPECT_GE(values.back(), 99);
    // 100 can appear before the last chunk through rounding: 334 chunks of 196 are 99.9 %.
    EXPECT_LE(values.back(), 100);
}

// Writes and then reads 64 KiB with six faults each way. Results, frames on the wire, failure
// count and progress are checked after each direction.
TEST_P(CspMemoryCombinationTest, Moves64KiBAcrossTheSplitThroughFaults) {
    const auto& c = GetParam();
    MemoryChannelPair pair;
    CspUnit unit(pair.device(), unitConfig(c.swapBytes, c.checksumStart));
    std::int32_t failed = 0;
    ProgressLog readProgress, writeProgress;
    Protocol protocol(&pair.host(), c.maxRead, c.maxWrite, c.swapBytes, c.checksumStart, 10, TIMEOUT_MS,
                      &failed, &readProgress, &writeProgress);

    const Bytes written = randomBytes(SIZE, 1);
    // The unit has seen no frame yet, so the faults count from 0.
    planFaults(unit, 0, c.maxWrite);
    ASSERT_TRUE(protocol.writeTo(START, written.data(), SIZE));
    // Each planned fault must cost exactly one failed attempt.
    EXPECT_EQ(failed, 6);
    // The whole memory is compared with an image that is zero outside the range, which catches
    // stray writes on either side.
    Bytes expected(unit.memory().size(), 0);
    std::copy(written.begin(), written.end(), expected.begin() + START);
    EXPECT_EQ(unit.memory(), expected) << "nothing may land outside the range written";
    checkSplitFrames(unit.frames(), 0, c.maxWrite, c.swapBytes, CSP_WRITE_MEMORY, CSP_WRITE_MEMORY32);
    checkProgress(writeProgress.values, c.maxWrite);
    EXPECT_TRUE(readProgress.values.empty());

    // Read back different contents than were written, so a read cannot pass by echoing the write.
    const Bytes stored = randomBytes(SIZE, 2);
    unit.setMemory(START, stored);
    // The protocol adds to this counter, so it is cleared to count the read alone.
    failed = 0;
    // Frame numbers go on from the write, so the read's faults and checks are placed after those
    // frames.
    const std::size_t base = unit.frameCount();
    planFaults(unit, base, c.maxRead);
    // One byte more than is read: it must keep its 0xEE, or the read ran past the end.
    Bytes got(SIZE + 1, 0xEE);
    ASSERT_TRUE(protocol.readFrom(got.data(), START, SIZE));
    EXPECT_EQ(failed, 6);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), got.begin()));
    EXPECT_EQ(got.back(), 0xEE);
    checkSplitFrames(unit.frames(), base, c.maxRead, c.swapBytes, CSP_READ_MEMORY, CSP_READ_MEMORY32);
    checkProgress(readProgress.values, c.maxRead);
    // Still the write's own count, so reading reported nothing to the write progress.
    EXPECT_EQ(writeProgress.values.size(), (SIZE + c.maxWrite - 1) / c.maxWrite - 1);
}

// The four byte-order and checksum settings, with the chunk sizes the drivers use.
INSTANTIATE_TEST_SUITE_P(AddressOrderAndChecksum, CspMemoryCombinationTest,
                         ::testing::Values(Combination{"HighFirstChecksumFrom0", true, 0, 196, 196},
                                           Combination{"HighFirstChecksumFrom3", true, 3, 100, 100},
                                           Combination{"LowFirstChecksumFrom0", false, 0, 75, 50},
                                           Combination{"LowFirstChecksumFrom3", false, 3, 50, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sixteen bytes lie on each side of 0x10000. They would fit into one chunk, so it is the boundary
// alone that makes two commands.
TEST_F(CspMemoryTest, ReadAcrossTheSplitUsesBothCommands) {
    MemoryChannelPair pair;
    CspUnit unit(pair.device(), unitConfig(true, 0));
    const Bytes stored = randomBytes(0x20, 3);
    unit.setMemory(0xFFF0, stored);
    Protocol protocol(&pair.host(), 196, 196, true, 0, 2, 1000);
    Bytes got(0x20);
    ASSERT_TRUE(protocol.readFrom(got.data(), 0xFFF0, 0x20));
    EXPECT_EQ(got, stored);
    // A frame is command, size, payload and checksum. In the first, the payload is address FF F0
    // and count 10, and the checksum is the exclusive-or of the bytes before it: 05 ^ 00 ^ 03 ^ FF
    // ^ F0 ^ 10 = 19. The second needs four address bytes, so its size is 5.
    EXPECT_EQ(unit.frames(), (std::vector<Bytes>{{0x05, 0x00, 0x03, 0xFF, 0xF0, 0x10, 0x19},
                                                 {0x15, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x10, 0x01}}));
}

TEST_F(CspMemoryTest, ProgressIsTheRoundedShareAfterEachChunkButTheLast) {
    MemoryChannelPair pair;
    CspUnit unit(pair.device(), unitConfig(true, 0));
    ProgressLog readProgress, writeProgress;
    Protocol protocol(&pair.host(), 196, 196, true, 0, 2, 1000, nullptr, &readProgress, &writeProgress);
    Bytes buffer = randomBytes(400, 4);
    ASSERT_TRUE(protocol.writeTo(0x200, buffer.data(), 400));
    // 400 bytes go as 196, 196 and 8: 196 / 400 is 49 %, 392 / 400 is 98 %, and the last chunk
    // reports nothing.
    EXPECT_EQ(writeProgress.values, (std::vector<int>{49, 98}));
    EXPECT_TRUE(readProgress.values.empty());
    ASSERT_TRUE(protocol.readFrom(buffer.data(), 0x200, 400));
    EXPECT_EQ(readProgress.values, (std::vector<int>{49, 98}));

    // One chunk: nothing to report.
    ASSERT_TRUE(protocol.readFrom(buffer.data(), 0x200, 196));
    // Still the two values from the read before.
    EXPECT_EQ(readProgress.values.size(), 2u);

    // 19.6 %, 39.2 %, 58.8 %, 78.4 %, 98 %: rounded, not cut.
    readProgress.values.clear();
    buffer.resize(1000);
    ASSERT_TRUE(protocol.readFrom(buffer.data(), 0x200, 1000));
    EXPECT_EQ(readProgress.values, (std::vector<int>{20, 39, 59, 78, 98}));
}

// Covers a single command and a chunked read, as both must give up after the set number of
// attempts.
TEST_F(CspMemoryTest, SilentUnitFailsAfterEveryAttemptHasTimedOut) {
    MemoryChannelPair pair; // nothing answers on the device end
    std::int32_t failed = 0;
    ProgressLog progress;
    constexpr unsigned timeout = 40;
    Protocol protocol(&pair.host(), 196, 196, true, 0, 3, timeout, &failed, &progress);

    const auto started = std::chrono::steady_clock::now();
    unsigned char out[6];
    EXPECT_FALSE(protocol.command(CSP_GET_TIME, nullptr, 0, out, 6));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(failed, 3);
    // A command without payload is four bytes long: the command, two for the size and the
    // checksum. Nothing takes them off the device end, so all three frames are still there.
    EXPECT_EQ(pair.device().pending(), 3u * 4u) << "one frame per attempt";
    std::size_t waits = 0;
    // Counts only the waits for the first three bytes of a reply that ran the full time-out and
    // got nothing; other reads of the channel are passed over.
    for (const auto& r : pair.host().reads())
        if (r.timeoutMs == timeout && r.asked == 3 && r.got == 0)
            ++waits;
    EXPECT_EQ(waits, 3u);
    EXPECT_GE(elapsed, std::chrono::milliseconds(3 * timeout));
    // The allowance is generous, since a busy machine may be slow; the check is there to catch an
    // endless wait.
    EXPECT_LT(elapsed, std::chrono::milliseconds(3 * timeout) + Norvak::Test::WAIT_LIMIT) << "must not hang";

    failed = 0;
    // Filled with a known value, to show that a failed read leaves the caller's buffer alone.
    Bytes dest(400, 0xEE);
    EXPECT_FALSE(protocol.readFrom(dest.data(), 0x100, 400));
    EXPECT_EQ(failed, 3) << "the first chunk fails, the rest are not tried";
    EXPECT_EQ(dest, Bytes(400, 0xEE));
    EXPECT_TRUE(progress.values.empty());
}

// Here the command is lost on the way out, while the faults above spoil the reply. The transfers
// must still complete and the data come back unchanged.
TEST_F(CspMemoryTest, LostCommandFramesAreRetried) {
    MemoryChannelPair pair;
    CspUnit unit(pair.device(), unitConfig(false, 3));
    std::int32_t failed = 0;
    Protocol protocol(&pair.host(), 50, 50, false, 3, 4, TIMEOUT_MS, &failed);
    const Bytes data = randomBytes(120, 5);
    // One write is lost before the data goes out and two more fail before it is read back, which
    // makes the three failures counted at the end.
    pair.host().dropWrites(1);
    ASSERT_TRUE(protocol.writeTo(0x300, data.data(), 120));
    pair.host().failWrites(2);
    Bytes got(120);
    ASSERT_TRUE(protocol.readFrom(got.data(), 0x300, 120));
    EXPECT_EQ(got, data);
    EXPECT_EQ(failed, 3);
}

TEST_F(CspMemoryTest, LateRepliesAreNotTakenForTheNextChunk) {
    // One reply comes after its time-out; the unit then answers the retries of that chunk one
    // by one, a little later each, so their replies are still on the way when the next chunk is
    // asked for. Only the address echo tells them from the next chunk's reply.
    MemoryChannelPair pair;
    CspUnit unit(pair.device(), unitConfig(true, 0));
    const Bytes stored = randomBytes(1000, 6);
    // 1000 bytes from 0xFE00 end at 0x101E8, so late replies are met with both address widths.
    unit.setMemory(0xFE00, stored);
    unit.setDelay(5);
    // The third frame is answered after 150 ms with a time-out of 60 ms. The attempts run out at
    // about 60 and 120 ms, so at least two fail before the first answer arrives.
    unit.faultAt(2, Fault::Delay, 150);
    std::int32_t failed = 0;
    Protocol protocol(&pair.host(), 50, 50, true, 0, 10, 60, &failed);
    Bytes got(1000);
    ASSERT_TRUE(protocol.readFrom(got.data(), 0xFE00, 1000));
    EXPECT_EQ(got, stored);
    EXPECT_GE(failed, 2);
}

// Sets values and reads them back through command(), which passes null and 0 for a side that
// carries no data.
TEST_F(CspMemoryTest, UnitCommandsRoundTrip) {
    MemoryChannelPair pair;
    CspUnit::Config config = unitConfig(true, 0);
    config.deviceVersion = {20, 0, 10, 4};
    config.cspVersion = 3;
    config.logCount = 1;
    CspUnit unit(pair.device(), config);
    Protocol protocol(&pair.host(), 75, 50, true, 0, 2, 1000);

    unsigned char version[4];
    ASSERT_TRUE(protocol.command(CspProtocol::GET_DEVICEVERSION, nullptr, 0, version, 4));
    EXPECT_EQ(Bytes(version, version + 4), (Bytes{20, 0, 10, 4}));
    unsigned char csp = 0;
    ASSERT_TRUE(protocol.command(CSP_GET_CSP_VERSION, nullptr, 0, &csp, 1));
    EXPECT_EQ(csp, 3);

    // 29 February just before midnight: all six bytes must come back as they were sent.
    const unsigned char time[] = {24, 2, 29, 23, 59, 58};
    ASSERT_TRUE(protocol.command(CSP_SET_TIME, time, 6, nullptr, 0));
    unsigned char readTime[6];
    ASSERT_TRUE(protocol.command(CSP_GET_TIME, nullptr, 0, readTime, 6));
    EXPECT_EQ(Bytes(readTime, readTime + 6), Bytes(time, time + 6));

    const Bytes settings = randomBytes(14, 7);
    ASSERT_TRUE(protocol.command(CSP_SET_SETTINGS, settings.data(), 14, nullptr, 0));
    unsigned char readSettings[14];
    ASSERT_TRUE(protocol.command(CSP_GET_SETTINGS, nullptr, 0, readSettings, 14));
    EXPECT_EQ(Bytes(readSettings, readSettings + 14), settings);

    // Deleting the only log, then all: the unit names the log deleted, 0 when none was.
    unsigned char n = 1, deleted = 0xEE;
    ASSERT_TRUE(protocol.command(CSP_DELETE_LOG, &n, 1, &deleted, 1));
    EXPECT_EQ(deleted, 1);
    // 255 stands for all logs. None is left by now, so the unit answers 0 and the command still
    // succeeds.
    n = 255;
    ASSERT_TRUE(protocol.command(CSP_DELETE_LOG, &n, 1, &deleted, 1));
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(unit.logCount(), 0);

    // A reply of the wrong size for what was asked is refused.
    unsigned char tooLong[7];
    // The unit sends six bytes of time where seven are expected, so the command must fail rather
    // than fill part of the buffer and report success.
    EXPECT_FALSE(protocol.command(CSP_GET_TIME, nullptr, 0, tooLong, 7));
}

} // namespace
