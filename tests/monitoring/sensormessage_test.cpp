/*
 * Takes hand-built receiver bytes through the frame parser and the decoder and checks which of
 * them come out as sensor messages. One helper wraps an id and data into a frame, another feeds
 * bytes to a parser in pieces of a chosen size and collects what decodes. The last test goes round
 * the parser and hands messages to the decoder directly, so that it can pick a length or pointer
 * at will.
 */
#include "monitoring/sdk/sensormessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

using Norvak::Communication::AntFrameParser;
using Norvak::Communication::AntMessage;
using Norvak::Monitoring::decodeSensorMessage;
using Norvak::Monitoring::VrexData;

namespace {

// Sync, length, id, data and the XOR of all of them, laid out here by hand.
std::vector<std::uint8_t> frame(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> f{0xA4, static_cast<std::uint8_t>(data.size()), id};
    f.insert(f.end(), data.begin(), data.end());
    std::uint8_t x = 0;
    for (std::uint8_t b : f)
        x ^= b;
    f.push_back(x);
    return f;
}

// The number stands high byte first and the type low byte first: 0x01, 0x02 is 1 * 256 + 2 = 258,
// and 0x04, 0x02 is 2 * 256 + 4 = 516. The eight data bytes all differ, so a copy shifted by one
// shows.
const std::vector<std::uint8_t> beltBroadcast{0x00, 0x01, 0x02, 0x04, 0x02, 11, 12, 13, 14, 15, 16, 17, 18};

// Every sensor message decoded from the bytes, fed in pieces of `chunk`.
std::vector<VrexData> decodeAll(const std::vector<std::uint8_t>& bytes, std::size_t chunk) {
    AntFrameParser parser;
    std::vector<VrexData> out;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        parser.feed(bytes.data() + at, n, [&](const AntMessage& m) {
            if (auto v = decodeSensorMessage(m))
                out.push_back(*v);
        });
    }
    return out;
}

TEST(SensorMessage, BroadcastGivesTypeNumberAndDataBytes) {
    // The frame is 17 bytes long: it comes byte by byte, in four pieces, or in one.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{100}}) {
        const auto got = decodeAll(frame(0x4E, beltBroadcast), chunk);
        ASSERT_EQ(got.size(), 1u) << chunk;
        EXPECT_EQ(got[0].sensorId >> 16, 516u);
        EXPECT_EQ(got[0].sensorId & 0xFFFF, 258u);
        EXPECT_EQ(got[0].time, 0u);
        EXPECT_EQ(got[0].data, (std::array<std::uint8_t, 8>{11, 12, 13, 14, 15, 16, 17, 18}));
    }
}

TEST(SensorMessage, FrameTable) {
    auto bad = frame(0x4E, beltBroadcast);
    bad.back() ^= 0x01;
    // frame() gives these 12 bytes a matching length and checksum, so it is their number alone
    // that rules them out.
    const std::vector<std::uint8_t> shortData(beltBroadcast.begin(), beltBroadcast.end() - 1);
    struct Case {
        std::vector<std::uint8_t> middle;
        std::size_t expected;
        const char* why;
    };
    // The good frames on either side give two messages, so 3 means that the middle one decoded as
    // well.
    const Case cases[] = {
        {bad, 2, "a wrong check byte drops its frame; the good one after it counts"},
        {frame(0x4E, shortData), 2, "a broadcast one byte short is dropped, not filled from the last one"},
        {frame(0x4F, beltBroadcast), 2, "another message id is skipped"},
        {{0x00, 0x13, 0xFF}, 2, "noise before the sync byte is skipped"},
        {frame(0x4E, beltBroadcast), 3, "a good frame between good frames"},
    };
    const auto good = frame(0x4E, beltBroadcast);
    for (const Case& k : cases) {
        // The odd frame comes after a full one, so stale bytes would show.
        std::vector<std::uint8_t> bytes = good;
        bytes.insert(bytes.end(), k.middle.begin(), k.middle.end());
        bytes.insert(bytes.end(), good.begin(), good.end());
        EXPECT_EQ(decodeAll(bytes, 3).size(), k.expected) << k.why;
    }
}

TEST(SensorMessage, OnlyTheBroadcastIdWithItsFullLayoutDecodes) {
    const std::uint8_t data[13] = {0, 1, 2, 4, 2, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(decodeSensorMessage(AntMessage{0x4E, data, 13}).has_value());
    EXPECT_FALSE(decodeSensorMessage(AntMessage{0x4E, data, 12}).has_value());
    // A full length with no data behind it must be refused before a byte is read.
    EXPECT_FALSE(decodeSensorMessage(AntMessage{0x4E, nullptr, 13}).has_value());
    EXPECT_FALSE(decodeSensorMessage(AntMessage{0x50, data, 13}).has_value());
}

} // namespace
