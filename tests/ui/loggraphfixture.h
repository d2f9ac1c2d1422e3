#pragma once
// The log graph tests share this: a log with heart-rate samples, laps,
// limits and zones made by the real user manager in a folder of the test's
// own, kilometres and km/h as display units, and every message box recorded
// (none is expected).
#include "calendarlogfixture.h"
#include "toolkit/messagebox.h"

#include <QImage>
#include <QLabel>
#include <string>
#include <vector>

namespace Norvak::Test {

struct Lap {
    double split;
    double time;
    int avgHr;
    int distance;
    double speed;
};

// What a graph reads of a log beyond what the calendar's charts read.
struct GraphFields {
    std::vector<unsigned char> samples;
    std::vector<Lap> laps;
    double duration = 1200.0;
    double distance = 0.0;
    double avgSpeed = 0.0;
    int maxHr = 180;
    int avgHr = 140;
    int fbMaxHr = 190;
    std::vector<int> zonePercents = {50, 60, 70, 80};
    int limitBelow = 120;
    int limitAbove = 160;
    std::vector<int> limitTimes = {0, 0, 0};      // below, in, above
    std::vector<int> zoneTimes = {0, 0, 0, 0, 0}; // below, 1, 2, 3, above
};

class LogGraphTest : public CalendarLogTest {
protected:
    void SetUp() override {
        CalendarLogTest::SetUp();
        SwToolkit::setMessageHandler([this](const std::string& text) { messages.push_back(text); });
        openUser();
        m_distance = Units::CurrentDistanceUnit();
        m_speed = Units::CurrentSpeedUnit();
        Units::CurrentDistanceUnit() = Units::DistanceUnit::unit_type::km;
        Units::CurrentSpeedUnit() = Units::SpeedUnit::unit_type::kmh;
    }

    void TearDown() override {
        // No binding may name a property its object lacks.
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? std::string() : messages.front());
        Units::CurrentDistanceUnit() = m_distance;
        Units::CurrentSpeedUnit() = m_speed;
        SwToolkit::setMessageHandler({});
        CalendarLogTest::TearDown();
    }

    std::shared_ptr<Training::TrainingLog> graphLog(const GraphFields& f) {
        LogFields base;
        // A user's logs never share a start.
        base.start = calendarAt(2024, 5, 6 + m_logs++, 9);
        base.duration = f.duration;
        base.samples = f.samples;
        base.distance = f.distance;
        base.avgSpeed = f.avgSpeed;
        base.limits = f.limitTimes;
        base.zones = f.zoneTimes;
        auto log = makeLog(base);
        if (!log)
            return nullptr;
        std::vector<Training::TrainingLapData> laps;
        for (const Lap& l : f.laps) {
            Training::TrainingLapData lap;
            lap.splitTime = l.split;
            lap.lapTime = l.time;
            lap.avgHr = l.avgHr;
            lap.distance = l.distance;
            lap.avgSpeed = l.speed;
            laps.push_back(lap);
        }
        log->laps()->set(laps);
        log->maxHr()->set(f.maxHr);
        log->avgHr()->set(f.avgHr);
        log->logFbMaxHr()->set(f.fbMaxHr);
        log->hrZone1()->set(f.zonePercents[0]);
        log->hrZone2()->set(f.zonePercents[1]);
        log->hrZone3()->set(f.zonePercents[2]);
        log->hrZoneAbove()->set(f.zonePercents[3]);
        log->hrLimitBelow()->set(f.limitBelow);
        log->hrLimitAbove()->set(f.limitAbove);
        return log;
    }

    // A label shown as its window shows it: not hidden by itself.
    static bool shown(const QWidget* w) { return !w->isHidden(); }

    std::vector<std::string> messages;

private:
    Units::DistanceUnit::unit_type m_distance{};
    Units::SpeedUnit::unit_type m_speed{};
    int m_logs = 0;
};

} // namespace Norvak::Test
