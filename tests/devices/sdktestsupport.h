#pragma once
#include "common/tempfolder.h"
#include "devices/sdk/trlog.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <string>

namespace Norvak::Test {

// How often `what` occurs in `text`.
inline std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A test in its own folder that can read what the code under test added to
// the error log since the last mark.
class SdkTest : public TempFolderTest {
protected:
    void mark() { m_mark = errorLog().size(); }

    std::string newLogText() const {
        const std::string log = errorLog();
        return log.size() > m_mark ? log.substr(m_mark) : std::string();
    }

    static std::size_t count(const std::string& text, const std::string& what) { return countOf(text, what); }

    std::size_t newVerifyLines() const { return count(newLogText(), "VERIFY("); }

private:
    std::size_t m_mark = 0;
};

// The start and the whole duration a delivered header must show of a simulated
// unit's log (any log type with the unit's field names).
template <class SimulatedLog>
void expectStartAndDuration(const TrDeviceLogHeader& h, const SimulatedLog& log) {
    EXPECT_EQ(h.year, log.year);
    EXPECT_EQ(h.month, log.month);
    EXPECT_EQ(h.day, log.day);
    EXPECT_EQ(h.hour, log.hour);
    EXPECT_EQ(h.minute, log.minute);
    EXPECT_EQ(h.second, log.second);
    EXPECT_EQ(h.durationHours, log.durationHours);
    EXPECT_EQ(h.durationMinutes, log.durationMinutes);
    EXPECT_EQ(h.durationSeconds, log.durationSeconds);
}

// A log header that every validator accepts.
inline TrDeviceLogHeader validHeader() {
    TrDeviceLogHeader h{};
    h.year = 2008;
    h.month = 5;
    h.day = 17;
    h.hour = 18;
    h.minute = 30;
    h.second = 5;
    h.durationHours = 1;
    h.durationMinutes = 12;
    h.durationSeconds = 40;
    h.durationTenths = 3;
    h.hrMin = 80;
    h.hrAvg = 140;
    h.hrMax = 181;
    h.trainingEffect = 3.2;
    h.activityClass = 6.0;
    return h;
}

} // namespace Norvak::Test
