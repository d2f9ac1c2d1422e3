/*
 * Checks that unpackZeroRuns restores what packZeroRuns made, that data full of zeros shrinks, and
 * that damaged input is refused. The packed form carries counts that take more bytes as they grow,
 * and unpacking succeeds only if the result fills the target exactly.
 */
#include "storage/zeroruns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Norvak::Storage::packZeroRuns;
using Norvak::Storage::unpackZeroRuns;

namespace {

std::vector<unsigned char> bytes(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values)
        out.push_back(static_cast<unsigned char>(v));
    return out;
}

std::vector<unsigned char> unpacked(const std::string& packed, std::size_t size, bool& ok) {
    // Prefilled with AA so that a zero the unpacker forgets to write shows up as a difference.
    std::vector<unsigned char> out(size, 0xAA);
    ok = unpackZeroRuns(packed, out.data(), out.size());
    return out;
}

} // namespace

TEST(ZeroRuns, EveryShapeOfBytesComesBackAsItWas) {
    std::vector<unsigned char> lap(544, 0);
    // Imitates the numbers of a lap: 32 mixed bytes with single zeros among them (0, 61, 62, 0, 64
    // and so on).
    for (int i = 0; i < 32; ++i)
        lap[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i % 3 == 0 ? 0 : 60 + i);
    lap[40] = 'x'; // a note of one letter
    std::vector<unsigned char> longLiteral(20000);
    // Runs through 1 to 255 without a 0, so all 20000 bytes are literals.
    for (std::size_t i = 0; i < longLiteral.size(); ++i)
        longLiteral[i] = static_cast<unsigned char>(1 + i % 255);
    std::vector<unsigned char> longRun(70000, 0);
    longRun.back() = 9;
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"nothing", {}},
        {"one zero", bytes({0})},
        {"zeros only", std::vector<unsigned char>(100, 0)},
        {"no zeros", bytes({1, 2, 3})},
        {"run first", bytes({0, 0, 0, 0, 0, 7})},
        {"run last", bytes({7, 0, 0, 0, 0, 0})},
        {"short runs stay literal", bytes({5, 0, 6, 0, 0, 7, 0, 0, 0, 8})},
        {"short run at the end", bytes({5, 0, 0})},
        {"a run of exactly four", bytes({5, 0, 0, 0, 0, 6})},
        {"a lap", lap},
        {"a literal longer than a one-byte count", longLiteral},
        {"a run longer than a two-byte count", longRun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string packed = packZeroRuns(c.bytes.data(), c.bytes.size());
        bool ok = false;
        EXPECT_EQ(unpacked(packed, c.bytes.size(), ok), c.bytes);
        EXPECT_TRUE(ok);
    }
    // What the laps of a log are packed for.
    EXPECT_LT(packZeroRuns(lap.data(), lap.size()).size(), 50u);
    EXPECT_LT(packZeroRuns(longRun.data(), longRun.size()).size(), 8u);
}

TEST(ZeroRuns, PackedBytesOfAnotherLengthOrDamagedAreRefused) {
    const std::vector<unsigned char> original = bytes({1, 2, 0, 0, 0, 0, 0, 3});
    const std::string packed = packZeroRuns(original.data(), original.size());
    bool ok = true;
    unpacked(packed, original.size() - 1, ok);
    EXPECT_FALSE(ok) << "too short a target";
    unpacked(packed, original.size() + 1, ok);
    EXPECT_FALSE(ok) << "too long a target";
    unpacked(packed.substr(0, packed.size() - 1), original.size(), ok);
    EXPECT_FALSE(ok) << "cut short";
    // A count that claims more literals than there are bytes.
    unpacked(std::string("\x7F\x01", 2), 200, ok);
    EXPECT_FALSE(ok);
    // A count that never ends.
    unpacked(std::string(12, '\xFF'), 4, ok);
    EXPECT_FALSE(ok);
}
