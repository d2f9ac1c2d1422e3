/*
 * Gives drivers their fallback answers, the small state they share with their users, and the range
 * checks on records. The fallbacks refuse without touching their arguments; apart from two plain
 * zero counts they go through notSupported, which calls the virtual setLastError. The validators
 * are const: they answer true or false and leave the last-error byte alone, so a caller who wants
 * an error code for a bad record sets it itself. validateLog builds on validateLogHeader and then
 * fetches laps and samples from the log one by one.
 */
#include "devices/sdk/itrdevice.h"

#include "toolkit/verify.h"

#include <utility>

namespace Norvak {

// Like the fallbacks below, this leaves the output record untouched, so after false a caller must
// not take values from it.
bool ITrDevice::getSettings(TrDeviceSettings&) {
    return notSupported(false);
}
bool ITrDevice::setSettings(const TrDeviceSettings&) {
    return notSupported(false);
}
bool ITrDevice::getStatus(std::uint16_t&) {
    return notSupported(false);
}
bool ITrDevice::getHistory(TrDeviceHistory&) {
    return notSupported(false);
}
bool ITrDevice::resetHistory() {
    return notSupported(false);
}
// Zero is an ordinary answer here, not a refusal: the last-error byte keeps what an earlier call
// left in it.
unsigned ITrDevice::getLogCount() {
    return 0;
}
bool ITrDevice::deleteLog(unsigned) {
    return notSupported(false);
}
// Null is the refusal, so a caller tests the pointer before using it.
TrLog* ITrDevice::getLog(unsigned) {
    return notSupported<TrLog*>(nullptr);
}
bool ITrDevice::getLogHeader(TrDeviceLogHeader&, unsigned) {
    return notSupported(false);
}
bool ITrDevice::getWeatherLog(TrDeviceWeatherLog&) {
    return notSupported(false);
}
bool ITrDevice::getDevice(TrDeviceInfo&) {
    return notSupported(false);
}
bool ITrDevice::writePersonalData(const std::uint8_t*, unsigned, unsigned) {
    return notSupported(false);
}
bool ITrDevice::readPersonalData(std::uint8_t*, unsigned, unsigned) {
    return notSupported(false);
}
unsigned ITrDevice::getPersonalDataMaxLength() {
    return 0;
}
bool ITrDevice::getTime(TrDeviceTime&) {
    return notSupported(false);
}
bool ITrDevice::setTime(const TrDeviceTime&) {
    return notSupported(false);
}
// This zero comes with error 11, which tells a missing operation from a unit that merely has no
// entries.
unsigned ITrDevice::getVrexCount() {
    return notSupported(0u);
}
bool ITrDevice::getVrex(TrDeviceVrex&, unsigned) {
    return notSupported(false);
}
// Meaningful only right after a failed call: the operations here set the byte on refusal, and none
// of them puts it back to TR_ERR_NONE.
std::uint8_t ITrDevice::getLastError() const {
    return m_lastError;
}
// Only stores the pointer; this class never deletes it.
void ITrDevice::setOwner(TrDevice* owner) {
    m_owner = owner;
}
// Taken by value and moved in; passing an empty callback turns the progress reports off again.
void ITrDevice::setProgressCallback(TrDeviceProgressCallback callback) {
    m_progressCallback = std::move(callback);
}
// Virtual, and used by notSupported, so an override sees the refusals of the base class as well.
void ITrDevice::setLastError(std::uint8_t error) {
    m_lastError = error;
}

// Having no callback is the starting state, hence the test before the call. The callback runs
// inside the driver's own call and holds it up until it returns.
void ITrDevice::notifyProgress(double fraction, std::uint8_t stage) const {
    if (m_progressCallback)
        m_progressCallback(fraction, stage);
}

// Each validator checks its rules in a fixed order and stops at the first
// broken one; the VERIFY line quotes the rule as written here.

bool ITrDevice::validateSettings(const TrDeviceSettings& value) const {
    // Byte fields accept 0xff beside their normal range; birthYear uses 0xffff. Most order rules
    // compare that value as a plain number: a high limit of 0xff goes with any valid low one, but
    // a low limit of 0xff passes only if the high one is 0xff too. Zones 60, 70, 0xff, 0xff pass,
    // while 60, 0xff, 80, 90 fail. minHr and maxHr differ: their order rule is dropped as soon as
    // either is 0xff.
    return VERIFY(value.activityClass <= 10) && VERIFY(value.weight < 200) && VERIFY(value.height <= 2.3) &&
           VERIFY((value.historyHighLimit <= HR_MAX && value.historyHighLimit >= HR_MIN) ||
                  value.historyHighLimit == 0xff) &&
           VERIFY((value.historyLowLimit <= HR_MAX && value.historyLowLimit >= HR_MIN) ||
                  value.historyLowLimit == 0xff) &&
           VERIFY((value.historyMinLimit <= HR_MAX && value.historyMinLimit >= HR_MIN) ||
                  value.historyMinLimit == 0xff) &&
           VERIFY(value.historyMinLimit <= value.historyLowLimit &&
                  value.historyLowLimit <= value.historyHighLimit) &&
           VERIFY((value.hrHighLimit <= HR_MAX && value.hrHighLimit >= HR_MIN) ||
                  value.hrHighLimit == 0xff) &&
           VERIFY((value.hrLowLimit <= HR_MAX && value.hrLowLimit >= HR_MIN) || value.hrLowLimit == 0xff) &&
           VERIFY(value.hrLowLimit <= value.hrHighLimit) &&
           VERIFY((value.minHr <= HR_MAX && value.minHr >= HR_MIN) || value.minHr == 0xff) &&
           VERIFY((value.maxHr <= HR_MAX && value.maxHr >= HR_MIN) || value.maxHr == 0xff) &&
           VERIFY(value.minHr <= value.maxHr || value.maxHr == 0xff || value.minHr == 0xff) &&
           VERIFY(value.hrZone1 <= 100 || value.hrZone1 == 0xff) &&
           VERIFY(value.hrZone2 <= 100 || value.hrZone2 == 0xff) &&
           VERIFY(value.hrZone3 <= 100 || value.hrZone3 == 0xff) &&
           VERIFY(value.hrZone4 <= 100 || value.hrZone4 == 0xff) &&
           VERIFY(value.hrZone1 <= value.hrZone2 && value.hrZone2 <= value.hrZone3 &&
                  value.hrZone3 <= value.hrZone4) &&
           VERIFY((value.birthYear >= 1900 && value.birthYear <= 2099) || value.birthYear == 0xffff) &&
           VERIFY((value.birthMonth >= 1 && value.birthMonth <= 12) || value.birthMonth == 0xff) &&
           VERIFY((value.birthDay >= 1 && value.birthDay <= 31) || value.birthDay == 0xff) &&
           VERIFY(value.altitudeUnit < DSUNIT_COUNT || value.altitudeUnit == 0xff) &&
           VERIFY(value.clockMode < DSCLOCKMODE_COUNT || value.clockMode == 0xff) &&
           VERIFY(value.dateMode < DSDATEMODE_COUNT || value.dateMode == 0xff) &&
           VERIFY(value.distanceUnit < DSUNIT_COUNT || value.distanceUnit == 0xff) &&
           VERIFY(value.gender < 2 || value.gender == 0xff) &&
           VERIFY(value.heightUnit < DSUNIT_COUNT || value.heightUnit == 0xff) &&
           VERIFY(value.weightUnit < DSUNIT_COUNT || value.weightUnit == 0xff) &&
           VERIFY(value.verticalSpeedUnit < DSVERTICALSPEEDUNIT_COUNT || value.verticalSpeedUnit == 0xff) &&
           VERIFY(value.tones < DSDEFAULT_COUNT || value.tones == 0xff) &&
           VERIFY(value.temperatureUnit < DSUNIT_COUNT || value.temperatureUnit == 0xff) &&
           VERIFY(value.speedUnit < DSSPEEDUNIT_COUNT || value.speedUnit == 0xff) &&
           VERIFY(value.slopeUnit < DSUNIT_COUNT || value.slopeUnit == 0xff) &&
           VERIFY(value.rfLink < DSDEFAULT_COUNT || value.rfLink == 0xff) &&
           VERIFY(value.pressureUnit < DSUNIT_COUNT || value.pressureUnit == 0xff) &&
           VERIFY(value.lights < DSLIGHTS_COUNT || value.lights == 0xff) &&
           VERIFY(value.icons < DSDEFAULT_COUNT || value.icons == 0xff) &&
           VERIFY(value.hrUnit < DSHRUNIT_COUNT || value.hrUnit == 0xff) &&
           VERIFY(value.hrStoring < DSDEFAULT_COUNT || value.hrStoring == 0xff) &&
           VERIFY(value.hrLimitAlarm < DSDEFAULT_COUNT || value.hrLimitAlarm == 0xff) &&
           VERIFY(value.memoryFullWarning < 100 || value.memoryFullWarning == 0xff);
}

// Unlike the settings, no field may hold 0xff for a missing value. The day is held against 31 on
// its own, not against the month.
bool ITrDevice::validateTime(const TrDeviceTime& value) const {
    return VERIFY(value.year >= 2000 && value.year <= 2099) &&
           VERIFY(value.month >= 1 && value.month <= 12) && VERIFY(value.day > 0 && value.day <= 31) &&
           VERIFY(value.hour <= 23) && VERIFY(value.minute <= 59) && VERIFY(value.second <= 59);
}

// Each heart rate has only an upper bound, plus the order minimum, average, maximum, so a log with
// zeros in all three passes. durationHours is not restricted.
bool ITrDevice::validateLogHeader(const TrDeviceLogHeader& value) const {
    // Written so that an activity class that is not a number fails.
    return VERIFY(value.activityClass >= 0 && value.activityClass <= 10) &&
           VERIFY(value.year >= 2000 && value.year <= 2099) &&
           VERIFY(value.month >= 1 && value.month <= 12) && VERIFY(value.day >= 1 && value.day <= 31) &&
           VERIFY(value.hour <= 23) && VERIFY(value.minute <= 59) && VERIFY(value.second <= 59) &&
           VERIFY(value.durationTenths < 10) && VERIFY(value.durationSeconds < 60) &&
           VERIFY(value.durationMinutes < 60) && VERIFY(value.lowestMinute <= 59) &&
           VERIFY(value.highestMinute <= 59) && VERIFY(value.lowestSecond <= 59) &&
           VERIFY(value.highestSecond <= 59) && VERIFY(value.trainingEffect <= 5) &&
           VERIFY(value.hrAvg <= HR_MAX) && VERIFY(value.hrMax <= HR_MAX) && VERIFY(value.hrMin <= HR_MAX) &&
           VERIFY(value.hrMin <= value.hrAvg && value.hrAvg <= value.hrMax);
}

// Stops at the first failure, so a bad header means that no lap or sample is fetched. A log
// without laps and samples is valid once its header is.
bool ITrDevice::validateLog(const TrLog* log) const {
    if (!VERIFY(log != nullptr))
        return false;
    TrDeviceLogHeader header{};
    // validateLogHeader stands outside VERIFY because it already logs the rule that was broken.
    if (!VERIFY(log->getHeader(header)) || !validateLogHeader(header))
        return false;
    const unsigned laps = log->lapCount();
    for (unsigned i = 0; i < laps; ++i) {
        // A fresh record each time, so that a field getLap leaves alone is not judged by the
        // previous lap's value.
        TrDeviceLap lap{};
        if (!VERIFY(log->getLap(lap, i)))
            return false;
        // The sample carried inside the lap has its heart rate held to the same bound as the
        // separate samples below.
        if (!(VERIFY(lap.tenth <= 9) && VERIFY(lap.minute <= 59) && VERIFY(lap.second <= 59) &&
              VERIFY(lap.type < LAP_COUNT) && VERIFY(lap.speedAvg < 299792458) &&
              VERIFY(lap.hrAvg <= HR_MAX) && VERIFY(lap.sample.hr <= HR_MAX)))
            return false;
    }
    const unsigned samples = log->sampleCount();
    for (unsigned i = 0; i < samples; ++i) {
        TrDeviceSample sample{};
        // The order matters: the heart rate is looked at only when getSample has succeeded.
        if (!VERIFY(log->getSample(sample, i)) || !VERIFY(sample.hr <= HR_MAX))
            return false;
    }
    return true;
}

// The reset date and the date of the highest value are checked field by field and not against each
// other, so either may be the earlier. A history left all zero fails at its year.
bool ITrDevice::validateHistory(const TrDeviceHistory& value) const {
    return VERIFY(value.resetYear < 2100 && value.resetYear >= 2000) &&
           VERIFY(value.highestYear < 2100 && value.highestYear >= 2000) &&
           VERIFY(value.resetMonth > 0 && value.resetMonth <= 12) &&
           VERIFY(value.highestMonth > 0 && value.highestMonth <= 12) &&
           VERIFY(value.resetDay > 0 && value.resetDay <= 31) &&
           VERIFY(value.highestDay > 0 && value.highestDay <= 31) && VERIFY(value.resetHour <= 23) &&
           VERIFY(value.highestHour <= 23) && VERIFY(value.resetMinute <= 59) &&
           VERIFY(value.highestMinute <= 59);
}

// Null with error 11 means the driver offers no protocol; callers test the pointer first.
Communication::TCspProtocol<unsigned char>* ITrDeviceEx::protocol() {
    return notSupported<Communication::TCspProtocol<unsigned char>*>(nullptr);
}

} // namespace Norvak
