// Logs of the serial units (a Q9 and both Pulvan belts on pseudo-terminals)
// downloaded through the device manager become training logs of the current
// user, made by the real user manager.
#include "common/deviceprinters.h"
#include "devices/devicemanager.h"
#include "devices/q9testsupport.h"
#include "devices/sdk/trdevice.h"
#include "managers/usermanagertestutil.h"
#include "sim/pulvanunit.h"
#include "storage/traininglog.h"

#include "jobpump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::AntTest::ScopedEnv;
using Norvak::Communication::PORTS_VARIABLE;

// What a stored log must hold of a unit's log: its start, its duration and
// its laps (Pulvan belts keep none).
struct Expected {
    // This is the key by which downloadAndCheck pairs a stored log with its expectation, so no two
    // expected logs may share a start.
    SwToolkit::time_type start{};
    // In seconds. For a Q9 it includes the tenths.
    double duration = 0;
    double distance = 0;
    std::vector<std::pair<double, std::int32_t>> laps; // lap time, distance
};

// Rebuilds the stored values from the unit's raw fields alone, so the comparison does not depend
// on the download code.
Expected expectedOf(const Sim::SimQ9Log& log) {
    Expected e;
    e.start = {static_cast<std::int16_t>(log.year), log.month, log.day, log.hour, log.minute, log.second, 0};
    e.duration = log.durationInSeconds() + log.durationTenths * 0.1;
    // The unit counts distance in tens: a distanceTens of 123 must be stored as 1230.
    e.distance = log.distanceTens * 10.0;
    // A lap of 0 h 1 min 5 s and 3 tenths becomes 65.3 seconds.
    for (const Sim::SimQ9Lap& lap : log.laps)
        e.laps.emplace_back(lap.hours * 3600.0 + lap.minutes * 60.0 + lap.seconds + lap.tenths * 0.1,
                            static_cast<std::int32_t>(lap.distanceTens * 10));
    return e;
}

// Distance and laps keep their defaults, so the check demands a stored distance of 0 and an empty
// lap list.
Expected expectedOf(const Sim::SimBeltLog& log) {
    Expected e;
    e.start = {static_cast<std::int16_t>(log.year), log.month, log.day, log.hour, log.minute, log.second, 0};
    e.duration = log.durationHours * 3600.0 + log.durationMinutes * 60.0 + log.durationSeconds;
    return e;
}

// Each seed gives another year and therefore another start. Seeds above 11 would push the month
// past 12; the test uses 4 to 6 and 8 to 10, so the last log falls in month 11 of 2020.
Sim::SimBeltLog beltLog(unsigned seed) {
    Sim::SimBeltLog log;
    log.year = static_cast<std::uint16_t>(2010 + seed);
    log.month = static_cast<std::uint8_t>(1 + seed);
    log.day = static_cast<std::uint8_t>(3 + seed);
    log.hour = static_cast<std::uint8_t>(7 + seed);
    log.durationMinutes = static_cast<std::uint8_t>(20 + seed);
    log.limitUpper = 160;
    log.limitLower = 120;
    log.beats.stretches = {Q9Test::rhythm(200 + 50 * seed, 480, seed)};
    // Odd seeds are compressed, so a run of three seeds covers both forms: of 4, 5 and 6, only 5
    // is compressed.
    log.beats.compressed = seed % 2 == 1;
    return log;
}

class SerialDownloadTest : public UserManagerTesting::UserManagerFixture {
protected:
    void SetUp() override {
        UserManagerFixture::SetUp();
        prompt.active = true;
        m_userFolder = makeUser("Anna");
        // The user must be open before a download starts, as the logs go to the current user.
        manager().openUser(m_userFolder, true);
    }

    // Downloads through a device manager that opens `models`, storing `added`
    // logs, and checks that each expected log is stored once with its values.
    void downloadAndCheck(const char* models, const std::vector<Expected>& expected, std::size_t added) {
        DeviceManagerLinks links;
        // The lambda keeps only the pointer, so `models` must outlive the device manager; the
        // callers pass string literals.
        links.openDevice = [models] { return std::make_unique<TrDevice>(models, nullptr); };
        DeviceManager download(std::move(links));
        download.setUserManager(&manager(), &manager());
        // Created ahead of the request, so that the first progress report is caught too.
        Norvak::Test::EventSpy<DeviceProgress&> progress;
        { DeviceManager::RequestEvent request(GetLogsFromDevice{}); }
        ASSERT_TRUE(m_pump.runUntil([&] { return !download.isDownloading(); }));
        ASSERT_FALSE(progress.values.empty());
        const DeviceProgress& last = progress.values.back();
        EXPECT_EQ(last.state, DownloadState::Finished);
        // Counts this download's logs only: 3 for the second belt, although the index then holds
        // 6.
        EXPECT_EQ(last.current, added);
        EXPECT_EQ(last.total, 0u);

        const std::vector<LogDescriptor> index = manager().getLogDescriptors().get();
        // Together with exactly one match per expected log below, equal sizes rule out both
        // duplicates and unexpected extra logs.
        ASSERT_EQ(index.size(), expected.size());
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.start.year);
            int found = 0;
            for (const LogDescriptor& d : index) {
                // The id is appended directly to the folder string, without adding a separator.
                TrainingLog log(m_userFolder + std::to_string(d.logId));
                if (log.startTime()->get() != e.start)
                    continue;
                ++found;
                EXPECT_EQ(log.logType()->get(), 0);
                EXPECT_NEAR(log.duration()->get(), e.duration, 1e-9);
                EXPECT_DOUBLE_EQ(log.distance()->get(), e.distance);
                const std::vector<TrainingLapData> laps = log.laps()->get();
                // Has to stop here on a mismatch, because the loop indexes both lists with the
                // same k.
                ASSERT_EQ(laps.size(), e.laps.size());
                double split = 0;
                for (std::size_t k = 0; k < laps.size(); ++k) {
                    // Split times are running sums: laps of 60.5 and 62 seconds give splits of
                    // 60.5 and 122.5. Rounding can add up here, hence the wider tolerance below.
                    split += e.laps[k].first;
                    EXPECT_NEAR(laps[k].lapTime, e.laps[k].first, 1e-9);
                    EXPECT_NEAR(laps[k].splitTime, split, 1e-6);
                    EXPECT_EQ(laps[k].distance, e.laps[k].second);
                }
            }
            EXPECT_EQ(found, 1);
        }
    }

    Norvak::Test::JobPump m_pump;
    std::string m_userFolder;
    std::vector<Expected> m_stored;
};

TEST_F(SerialDownloadTest, AQ9sLogsBecomeTheUsersTrainingLogs) {
    Sim::Q9Unit unit;
    std::vector<Expected> expected;
    for (unsigned k = 0; k < 3; ++k) {
        const Sim::SimQ9Log log = Q9Test::fullLog(k, k % 2 == 1); // raw and compressed beats
        ASSERT_TRUE(unit.addLog(log)) << Sim::Q9Unit::checkLog(log);
        expected.push_back(expectedOf(log));
    }
    // Declared after the unit, so the variable is restored before the unit is destroyed.
    ScopedEnv ports(PORTS_VARIABLE, unit.portEntry(Q9Test::Q9_PORT));
    downloadAndCheck("Q9", expected, expected.size());
}

TEST_F(SerialDownloadTest, ThePulvanBeltsLogsBecomeTheUsersTrainingLogs) {
    unsigned first = 0;
    for (const Sim::PulvanUnitConfig& config :
         {Sim::PulvanUnitConfig::oldBelt(), Sim::PulvanUnitConfig::newBelt()}) {
        Sim::PulvanUnit belt(config);
        SCOPED_TRACE(belt.newFirmware() ? "new belt" : "old belt");
        std::vector<Expected> expected;
        // The belts get seeds 4 to 6 and 8 to 10, which keeps all six starts distinct within the
        // one user's logs.
        first += 4;
        for (unsigned k = first; k < first + 3; ++k) {
            const Sim::SimBeltLog log = beltLog(k);
            ASSERT_TRUE(belt.addLog(log)) << Sim::PulvanUnit::checkLog(log);
            expected.push_back(expectedOf(log));
        }
        // Lasts for one pass of the loop, so each download is pointed at the current belt's port.
        ScopedEnv ports(PORTS_VARIABLE, belt.portEntry("Norvak USB Serial Port (Belt)"));
        // The second belt's logs come on top of the first one's.
        std::vector<Expected> all = m_stored;
        all.insert(all.end(), expected.begin(), expected.end());
        downloadAndCheck("PULVAN", all, expected.size());
        // Carries the first belt's three logs into the second pass, which must find them unchanged
        // beside the new ones.
        m_stored = all;
    }
}

} // namespace
