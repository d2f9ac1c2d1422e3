#pragma once
#include "monitoring/sdk/hrcalculator.h"
#include "monitoring/sdk/ivrexdevice.h"
#include "os/thread.h"
#include "toolkit/valuemodel.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Norvak::Monitoring {

// One heart-rate belt. Each belt message carries a beat count and the times of
// the last three beats; from them the belt recovers every beat-to-beat
// interval, also across lost messages, keeps a heart-rate estimate and, while
// a run records, keeps the intervals in order.
//
// Messages arrive on the receiver's job thread, the belt manager reads from
// the GUI thread: every operation on the state takes the belt's re-entrant
// lock. The belt clock is the monotonic clock of SwToolkit::clock().
class HrBelt : public IVrexDevice, public ModelToolkit::IValue<int> {
public:
    // An interval this long or longer breaks the estimate, and the stretches of
    // silence are recorded in pieces of this length.
    static constexpr int FILLER_MS = 5000;
    // Longer silences than this are cut into fillers before the rest is recorded.
    static constexpr std::uint32_t LONG_GAP_MS = 10000;
    // The estimate goes stale this long after it was last set.
    static constexpr std::uint32_t STALE_MS = 5000;

    explicit HrBelt(std::uint32_t sensorId);

    std::uint32_t getId() const override { return m_id; }
    const char* typeName() const override { return "HrBelt"; }
    void onData(const VrexData& message) override;

    // The last estimate, or -1 when there is none or it is stale.
    virtual int heartRate() const;
    virtual void setHeartRate(int value);

    int get() const override { return heartRate(); }
    void set(const int& v) override { setHeartRate(v); }

    // Starts a new recording; the next message gives both its intervals.
    void startRecording();
    // Records the time since the last beat, then stops recording.
    void stopRecording();
    // The oldest recorded interval in milliseconds, removed; 0 when none is left.
    int popBeatInterval();

private:
    using Lock = SwToolkit::TLock<Os::TMutex>;

    std::uint32_t beltClock() const;
    void processMessage(const VrexData& message);
    void addInterval(int x);

    std::uint32_t m_id;
    int m_heartRate = -1;
    mutable Os::TMutex m_lock;
    std::deque<int> m_intervals;
    std::uint32_t m_lastRateTick = 0;
    std::chrono::steady_clock::time_point m_clockBase;
    VrexData m_lastMessage;
    bool m_recording = false;
    bool m_freshStart = false;
    THrCalculator<int> m_calculator;
};

// True when x equals y or the smaller is within `percent` of the larger.
bool agreesWithin(int x, int y, int percent);

} // namespace Norvak::Monitoring

namespace Norvak::SwToolkit {
// New belts are announced on the receiver's job thread.
template <> struct EventLockPolicy<Monitoring::HrBelt*> { using type = std::recursive_mutex; };
} // namespace Norvak::SwToolkit

namespace Norvak::Monitoring {

// Announces a new belt; the registry keeps owning it.
using NewHrBeltEvent = SwToolkit::TValueEvent<HrBelt*>;

} // namespace Norvak::Monitoring
