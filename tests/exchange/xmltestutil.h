#pragma once
// The log of the XML fixture, and the shell tools the XML tests check with.
#include "storage/traininglog.h"
#include "toolkit/datetime.h"

#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace Norvak::Test {

// The output and exit status of a shell command.
struct CommandResult {
    std::string out;
    int status = -1;
};

inline CommandResult runCommand(const std::string& command) {
    CommandResult result;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
            result.out.append(buffer, n);
        const int status = ::pclose(p);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

inline std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The text between "<tag>" and "</tag>" of the first such element, or
// "(none)" when there is none.
inline std::string elementText(const std::string& xml, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const auto start = xml.find(open);
    if (start == std::string::npos)
        return "(none)";
    const auto from = start + open.size();
    const auto end = xml.find("</" + tag + ">", from);
    return end == std::string::npos ? "(unclosed)" : xml.substr(from, end - from);
}

inline int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The log of tests/fixtures/xml/log.xml: two laps, long notes, characters to
// escape and characters outside ISO-8859-15.
inline std::shared_ptr<Training::TrainingLog> fixtureLog(const std::string& pathWithoutExtension) {
    auto log = std::make_shared<Training::TrainingLog>(pathWithoutExtension);
    log->logId()->set(1);
    log->descriptiveLogName()->setText("\xE2\x82\xAC M\xC3\xBCller \xCE\xA9");
    log->startTime()->set(SwToolkit::time_type{2007, 3, 10, 9, 5, 7, 0});
    log->trainingEffect()->set(3.2);
    log->duration()->set(3725.5);
    log->distance()->set(10234.5);
    log->bikeDistance()->set(0);
    log->footDistance()->set(10100);
    log->gpsDistance()->set(12.25);
    log->avgSpeed()->set(2.75);
    log->totalEnergyConsumption()->set(812);
    log->logWeight()->set(72.5);
    log->avgHr()->set(151);
    log->minHr()->set(92);
    log->maxHr()->set(178);
    log->restingHr()->set(55);
    log->hrZone1()->set(120);
    log->hrZone2()->set(140);
    log->hrZone3()->set(160);
    log->hrZoneAbove()->set(175);
    log->logHrZoneBelowTime()->set(300);
    log->logHrZone1Time()->set(900);
    log->logHrZone2Time()->set(1500);
    log->logHrZone3Time()->set(700);
    log->logHrZoneAboveTime()->set(325);
    log->logFbMaxHr()->set(190);
    // A bell (dropped), a tab (kept), "œ" (in ISO-8859-15) and "¤" (not).
    log->logNotes()->setText("Tom & Jerry <run> \"fast\" it's\x07 fine\tok, c\xC5\x93ur \xC2\xA4");
    log->feeling()->set(3);
    log->isTestLog()->set(true);
    log->hrLimitBelowTime()->set(400);
    log->hrLimitAboveTime()->set(200);
    log->hrLimitInTime()->set(3125);
    log->hrLimitAbove()->set(165);
    log->hrLimitBelow()->set(120);
    log->peakEpoc()->set(85.3);
    log->logType()->set(0);
    log->activityLevel()->set(6.5);

    std::vector<Training::TrainingLapData> laps(2);
    laps[0].splitTime = 1800.5;
    laps[0].lapTime = 1800.5;
    laps[0].avgHr = 148;
    laps[0].distance = 5000;
    laps[0].avgSpeed = 2.777;
    // 81 characters, a blank and three more, 80 characters, a blank, the rest.
    laps[0].setNotes("Warmup & drills by the lake, then tempo along the shore path to the old boathouse    "
                     "Second half into the wind, kept the cadence high and the arms loose all the way. "
                     "Felt strong.");
    laps[1].splitTime = 3725.5;
    laps[1].lapTime = 1925;
    laps[1].avgHr = 154;
    laps[1].distance = 5234;
    laps[1].avgSpeed = 2.71896;
    // 83 characters, then a line feed and two blanks.
    laps[1].setNotes(
        "Hill repeats: six times up the caf\xC3\xA9 lane, walking down, the last two were hard ones\n"
        "  Cool-down jog, 2 km.");
    log->laps()->set(laps);
    return log;
}

} // namespace Norvak::Test
