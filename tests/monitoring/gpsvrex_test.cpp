/*
 * Checks that position records pass through the queue with their bytes unchanged, in order and
 * without loss.
 */
#include "monitoring/sdk/gpsvrex.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using Norvak::Monitoring::GpsVrex;
using Norvak::Monitoring::VrexData;

namespace {

TEST(GpsVrex, QueuesTheDataBytesAsTheyCame) {
    GpsVrex gps(515u << 16 | 7);
    EXPECT_EQ(gps.getId(), 515u << 16 | 7);
    EXPECT_STREQ(gps.typeName(), "GpsVrex");
    VrexData m;
    m.sensorId = gps.getId();
    m.data = {1, 2, 3, 4, 5, 6, 7, 8};
    gps.onData(m);
    GpsVrex::Data taken;
    ASSERT_EQ(gps.records().read_front(&taken, 1, 0), 1u);
    EXPECT_EQ(taken.bytes, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_STREQ(gps.typeName(), "GpsVrex");
}

TEST(GpsVrex, KeepsEveryRecordInOrder) {
    GpsVrex gps(515u << 16);
    for (int i = 0; i < 1000; ++i) {
        VrexData m;
        // Spreads the index over two bytes because one holds only 256 values: 999 becomes 231 in
        // byte 0 and 3 in byte 7, and 3 * 256 + 231 gives 999 again.
        m.data[0] = static_cast<std::uint8_t>(i);
        m.data[7] = static_cast<std::uint8_t>(i >> 8);
        gps.onData(m);
    }
    ASSERT_EQ(gps.records().size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        GpsVrex::Data taken;
        // Reading takes the record out, so the same call returns the next one each time.
        ASSERT_EQ(gps.records().read_front(&taken, 1, 0), 1u);
        EXPECT_EQ(taken.bytes[0] | taken.bytes[7] << 8, i);
    }
}

} // namespace
