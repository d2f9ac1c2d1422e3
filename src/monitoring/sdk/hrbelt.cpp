/*
 * Turns belt messages into beat intervals and a heart-rate estimate. onData filters the messages,
 * processMessage compares each with the last accepted one to decide which intervals are new, and
 * addInterval passes them to the recording and the calculator. The last message's belt time is
 * shared: stopRecording and popBeatInterval measure silence from it.
 */
#include "monitoring/sdk/hrbelt.h"

#include "toolkit/clock.h"

#include <algorithm>

namespace Norvak::Monitoring {

namespace {

int u16(const VrexData& m, int index) {
    return m.data[index] | (m.data[index + 1] << 8);
}
int latestBeat(const VrexData& m) {
    return u16(m, 2);
}
int beatBefore(const VrexData& m) {
    return u16(m, 4);
}
int beatBeforeThat(const VrexData& m) {
    return u16(m, 6);
}
// The mask carries the difference across a wrap of the 16-bit beat time: 100 after 65500 gives
// 136.
int elapsed16(int later, int earlier) {
    return (later - earlier) & 0xFFFF;
}

} // namespace

bool agreesWithin(int x, int y, int percent) {
    if (x == y)
        return true;
    const long long lo = std::min(x, y);
    const long long hi = std::max(x, y);
    if (hi == 0)
        return false;
    // The smaller as a whole percentage of the larger: 400 against 800 gives 50, which just agrees
    // within 50.
    const long long ratio = lo * 100 / hi;
    return 100 - percent <= ratio && ratio <= 100 + percent;
}

HrBelt::HrBelt(std::uint32_t sensorId) : m_id(sensorId), m_clockBase(SwToolkit::clock().monotonicNow()) {
    m_lastRateTick = 0;
}

std::uint32_t HrBelt::beltClock() const {
    const auto since = SwToolkit::clock().monotonicNow() - m_clockBase;
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

int HrBelt::heartRate() const {
    Lock lock(m_lock);
    return beltClock() - m_lastRateTick < STALE_MS ? m_heartRate : -1;
}

void HrBelt::setHeartRate(int value) {
    Lock lock(m_lock);
    m_heartRate = value;
    m_lastRateTick = beltClock();
}

void HrBelt::onData(const VrexData& message) {
    Lock lock(m_lock);
    // A repeat between beats: the belt sends the same beat again until the next one.
    if (std::equal(message.data.begin() + 1, message.data.end(), m_lastMessage.data.begin() + 1))
        return;
    const int check = message.data[0];
    if (check != 1 && (check < 30 || check > 240))
        return;
    // Must run before m_lastMessage is replaced, since it compares the two; the stored time is
    // then belt time.
    processMessage(message);
    m_lastMessage = message;
    m_lastMessage.time = beltClock();
}

void HrBelt::processMessage(const VrexData& message) {
    const std::uint32_t now = beltClock();
    const VrexData& prev = m_lastMessage;
    const int a = elapsed16(latestBeat(message), beatBefore(message));
    const int b = elapsed16(beatBefore(message), beatBeforeThat(message));
    const std::uint8_t count = message.data[1];
    const long long sinceLast = static_cast<long long>(now) - prev.time;

    if (m_freshStart) {
        addInterval(b);
        addInterval(a);
        m_freshStart = false;
        return;
    }
    // Next message in sequence: its two older beats are already known, so one interval is new. The
    // cast lets the count wrap from 255 to 0.
    if (count == static_cast<std::uint8_t>(prev.data[1] + 1) && beatBefore(message) == latestBeat(prev) &&
        beatBeforeThat(message) == beatBefore(prev)) {
        addInterval(a);
        return;
    }
    // One message was lost, but its beat is still in this one, so both intervals are new. Count
    // and beat times can match by chance after a long silence, hence the check against the time
    // elapsed.
    if (count == static_cast<std::uint8_t>(prev.data[1] + 2) && beatBeforeThat(message) == latestBeat(prev) &&
        agreesWithin(a + b, static_cast<int>(std::min<long long>(sinceLast, 0x7FFFFFFF)), 50)) {
        addInterval(b);
        addInterval(a);
        return;
    }
    // Beats were lost: the time the two intervals do not explain is recorded first,
    // as fillers and one rest.
    long long gap = sinceLast;
    // With 13800 ms since the last message and a + b = 1600, 12200 remain: one filler of 5000,
    // then a rest of 7200.
    if (gap > a + b) {
        gap -= a + b;
        while (gap > LONG_GAP_MS) {
            addInterval(FILLER_MS);
            gap -= FILLER_MS;
        }
        addInterval(static_cast<int>(gap));
    }
    addInterval(b);
    addInterval(a);
}

void HrBelt::addInterval(int x) {
    if (m_recording && x != 0)
        m_intervals.push_back(x);
    if (x >= FILLER_MS) {
        // The estimate is left to go stale.
        m_calculator.reset();
        return;
    }
    // Until five rates are in, the calculator answers -1, and that is stored as the estimate.
    setHeartRate(m_calculator.add(x));
}

void HrBelt::startRecording() {
    Lock lock(m_lock);
    m_intervals.clear();
    m_recording = true;
    m_freshStart = true;
}

void HrBelt::stopRecording() {
    Lock lock(m_lock);
    long long gap = static_cast<long long>(beltClock()) - m_lastMessage.time;
    while (gap > LONG_GAP_MS) {
        addInterval(FILLER_MS);
        gap -= FILLER_MS;
    }
    addInterval(static_cast<int>(gap));
    m_recording = false;
}

int HrBelt::popBeatInterval() {
    Lock lock(m_lock);
    if (m_intervals.empty() && beltClock() - m_lastMessage.time > LONG_GAP_MS) {
        // Moving the time forward keeps this filler from being counted again by the next message
        // or by stopRecording.
        m_lastMessage.time += FILLER_MS;
        addInterval(FILLER_MS);
    }
    if (m_intervals.empty())
        return 0;
    const int first = m_intervals.front();
    m_intervals.pop_front();
    return first;
}

} // namespace Norvak::Monitoring
