/*
 * Builds the upload message of one log and the report message of the current totals, both as
 * complete byte strings under a NORVAK root. Values are read from their models, turned into text
 * by XmlForms and handed to an XmlWriter, which escapes the text and wraps long lines. Elements
 * are written strictly in sequence, so the order of the calls is the order in the message, and
 * each open needs its matching close. Nothing is written to disk here; the caller owns the
 * returned string and, for a log with credentials, must wipe it.
 */
#include "exchange/xmlmessages.h"

#include "exchange/xmlforms.h"
#include "exchange/xmlwriter.h"
#include "managers/reportmanager.h"
#include "storage/traininglog.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace Norvak::Training {

namespace {

using namespace XmlForms;
using SwToolkit::TimeTypeToDateTime;

// A log may lack a model. Its element is still written, with the type's zero value: a missing
// duration reads "0" and missing laps give an empty list.
template <class T> T valueOf(ModelToolkit::IValueModel<T>* model) {
    return model ? model->get() : T{};
}

// At most size - 1 bytes of the model's text.
std::string textOf(const ModelToolkit::IText* model, std::size_t size) {
    if (!model)
        return {};
    // Zeroed beforehand, so a model that writes nothing gives an empty text. The size includes the
    // terminator: 50 leaves room for 49 bytes.
    std::vector<char> buffer(size, '\0');
    model->getText(buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

void writeLap(XmlWriter& xml, const TrainingLapData& lap) {
    xml.open("LAP");
    xml.element("SPLITTIME", realLocale(lap.splitTime));
    xml.element("LAPTIME", realLocale(lap.lapTime));
    xml.element("LAPAVGHR", integer(lap.avgHr));
    xml.element("LAPDIST", integer(lap.distance));
    xml.element("LAPAVGSPD", realLocale(lap.avgSpeed));
    // The note is a fixed array that may be full to its last byte, so its length is bounded by the
    // array and not by a terminator alone.
    xml.element("LAPNOTES", std::string_view(lap.notes.data(), strnlen(lap.notes.data(), lap.notes.size())));
    xml.close("LAP");
}

} // namespace

namespace XmlMessages {

std::string logMessage(TrainingLog& log, const MessageHeader& header) {
    // Taken once and used twice, for the size estimate and for the LAP elements, so both see the
    // same laps.
    const std::vector<TrainingLapData> laps = valueOf(log.laps());
    // Room for the header values and each lap with its note, so the buffer
    // is rarely moved while it grows.
    std::size_t expected = 4096;
    // The extra eighth allows for escapes and line breaks: an 80-byte note counts as 256 + 90 =
    // 346 bytes.
    for (const TrainingLapData& lap : laps)
        expected += 256 + strnlen(lap.notes.data(), lap.notes.size()) * 9 / 8;
    // The estimate is no limit. When it falls short the writer moves to a larger buffer and wipes
    // the old one, so no copy of the password is left in freed memory.
    XmlWriter xml(expected);
    // Reads the user's date format once, so all dates in one message share it.
    const DateTimeText dates;

    xml.open("NORVAK");
    xml.open("HEADER");
    xml.element("MSGNAME", header.messageName);
    // Without credentials the header holds the message name alone; MSGPACKING goes with them and
    // is left out too.
    if (header.sendCredentials) {
        xml.element("USERNAME", header.userName);
        xml.element("PASSWORD", header.password);
        xml.element("MSGPACKING", "1");
    }
    xml.close("HEADER");

    const SwToolkit::time_type start = valueOf(log.startTime());
    xml.open("MSG");
    // At most 49 bytes of the name are kept. If the cut falls inside a UTF-8 character, the writer
    // drops the broken end.
    std::string name = textOf(log.descriptiveLogName(), 50);
    // An unnamed log is called after its start, for example by the date alone when it began at
    // 00:00:00.
    if (name.empty())
        name = dates.dateTime(TimeTypeToDateTime(start));
    xml.element("DESCRIPTIVELOGNAME", name);
    // Unlike the name made above, this gives the time alone when the start has no date part.
    xml.element("STARTTIME", dates.startTime(start));
    xml.element("TRAININGEFFECT", realLocale(valueOf(log.trainingEffect())));
    xml.element("DURATION", realLocale(valueOf(log.duration())));
    xml.element("DISTANCE", realLocale(valueOf(log.distance())));
    xml.element("BIKEDISTANCE", realLocale(valueOf(log.bikeDistance())));
    xml.element("FOOTDISTANCE", realLocale(valueOf(log.footDistance())));
    xml.element("GPSDISTANCE", realLocale(valueOf(log.gpsDistance())));
    xml.element("AVGSPEED", realLocale(valueOf(log.avgSpeed())));
    xml.element("TOTALENERGYCONSUMPTION", integer(valueOf(log.totalEnergyConsumption())));
    xml.element("LOGWEIGHT", realLocale(valueOf(log.logWeight())));
    xml.element("AVGHR", integer(valueOf(log.avgHr())));
    xml.element("MINHR", integer(valueOf(log.minHr())));
    xml.element("MAXHR", integer(valueOf(log.maxHr())));
    xml.element("RESTINGHR", integer(valueOf(log.restingHr())));
    xml.element("HRZONE1", integer(valueOf(log.hrZone1())));
    xml.element("HRZONE2", integer(valueOf(log.hrZone2())));
    xml.element("HRZONE3", integer(valueOf(log.hrZone3())));
    xml.element("HRZONEABOVE", integer(valueOf(log.hrZoneAbove())));
    xml.element("LOGHRZONEBELOWTIME", integer(valueOf(log.logHrZoneBelowTime())));
    xml.element("LOGHRZONE1TIME", integer(valueOf(log.logHrZone1Time())));
    xml.element("LOGHRZONE2TIME", integer(valueOf(log.logHrZone2Time())));
    xml.element("LOGHRZONE3TIME", integer(valueOf(log.logHrZone3Time())));
    xml.element("LOGHRZONEABOVETIME", integer(valueOf(log.logHrZoneAboveTime())));
    xml.element("LOGFBMAXHR", integer(valueOf(log.logFbMaxHr())));
    xml.element("LOGNOTES", textOf(log.logNotes(), 512));
    xml.element("FEELING", integer(valueOf(log.feeling())));
    xml.element("ISTESTLOG", flag(valueOf(log.isTestLog())));
    xml.element("HRLIMITBELOWTIME", integer(valueOf(log.hrLimitBelowTime())));
    xml.element("HRLIMITABOVETIME", integer(valueOf(log.hrLimitAboveTime())));
    xml.element("HRLIMITINTIME", integer(valueOf(log.hrLimitInTime())));
    // The names change sides here: the high limit is the model's hrLimitAbove and the low one
    // hrLimitBelow. The three elements before these are times, not limits.
    xml.element("HRHIGHLIMIT", integer(valueOf(log.hrLimitAbove())));
    xml.element("HRLOWLIMIT", integer(valueOf(log.hrLimitBelow())));
    xml.element("PEAKEPOC", realLocale(valueOf(log.peakEpoc())));
    xml.element("LOGTYPE", integer(valueOf(log.logType())));
    xml.element("ACTIVITYLEVEL", realLocale(valueOf(log.activityLevel())));
    // Laps stand directly in MSG after the log's own values, one LAP each in stored order; a log
    // without laps has none.
    for (const TrainingLapData& lap : laps)
        writeLap(xml, lap);
    xml.close("MSG");
    xml.close("NORVAK");
    return xml.take();
}

// Reads the report manager as it stands and starts no calculation of its own. No credentials go
// in, so the result needs no wiping.
std::string reportMessage(ReportManager& reports) {
    // The period first, as the totals belong to it.
    const SwToolkit::time_type start = reports.getStartTime().get();
    const SwToolkit::time_type end = reports.getEndTime().get();
    const DateTimeText dates;
    XmlWriter xml;
    xml.open("NORVAK");
    xml.open("REPORTDATA");
    xml.element("STARTTIME", dates.dateTime(TimeTypeToDateTime(start)));
    xml.element("ENDTIME", dates.dateTime(TimeTypeToDateTime(end)));
    xml.element("TOTALNBROFLOGS", integer(reports.getTotalNbrOfLogs().get()));
    // Durations take a point under every locale, while the distances take the user's separator.
    // With a decimal comma, 1234.5 is "1234.5" here and "1234,5" in the next element, so swapping
    // the two helpers changes the message.
    xml.element("TOTALDURATION", realPoint(reports.getTotalDuration().get()));
    xml.element("TOTALDISTANCE", realLocale(reports.getTotalDistance().get()));
    xml.element("BIKEDISTANCE", realLocale(reports.getBikeDistance().get()));
    xml.element("FOOTDISTANCE", realLocale(reports.getFootDistance().get()));
    xml.element("GPSDISTANCE", realLocale(reports.getGpsDistance().get()));
    xml.element("ENERGYCONSUMPTION", realLocale(reports.getEnergyConsumption().get()));
    xml.element("HRZONEBELOW", realLocale(reports.getHRZoneBelowTime().get()));
    xml.element("HRZONE1", realLocale(reports.getHRZone1Time().get()));
    xml.element("HRZONE2", realLocale(reports.getHRZone2Time().get()));
    xml.element("HRZONE3", realLocale(reports.getHRZone3Time().get()));
    xml.element("HRZONEABOVE", realLocale(reports.getHRZoneAboveTime().get()));
    // The five zone durations are rounded to 4 decimals, and also take a point. The mixed case of
    // these tags is part of the message, as XML names are case-sensitive.
    xml.element("TEZone1", real4Point(reports.getTEZone1Duration().get()));
    xml.element("TEZone2", real4Point(reports.getTEZone2Duration().get()));
    xml.element("TEZone3", real4Point(reports.getTEZone3Duration().get()));
    xml.element("TEZone4", real4Point(reports.getTEZone4Duration().get()));
    xml.element("TEZone5", real4Point(reports.getTEZone5Duration().get()));
    // Each total pairs an activity with its duration. Without activities no ACTIVITY element is
    // written.
    for (const ReportManager::ActivityTotal& total : reports.getActivityTotals().get()) {
        xml.open("ACTIVITY");
        xml.element("ACTDURATION", realPoint(total.second));
        xml.element("ACTNAME", total.first.nameText());
        xml.element("ACTCOLOR", integer(total.first.colour));
        xml.close("ACTIVITY");
    }
    xml.close("REPORTDATA");
    xml.close("NORVAK");
    return xml.take();
}

} // namespace XmlMessages
} // namespace Norvak::Training
