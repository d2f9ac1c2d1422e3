#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/simbelt.h"

namespace Norvak::Sim {

// The ANT serial messages as the USB receiver speaks them, written here apart from the
// program's own codec so that a fault in the one is not mirrored by the other:
// [0xA4][data length n][message id][n data bytes][XOR of every byte before it].
namespace AntWire {

inline constexpr std::uint8_t SYNC = 0xA4;

inline constexpr std::uint8_t VERSION_ID = 0x3D;
inline constexpr std::uint8_t RESPONSE_EVENT_ID = 0x40;
inline constexpr std::uint8_t ASSIGN_CHANNEL_ID = 0x42;
inline constexpr std::uint8_t CHANNEL_PERIOD_ID = 0x43;
inline constexpr std::uint8_t SEARCH_TIMEOUT_ID = 0x44;
inline constexpr std::uint8_t RADIO_FREQUENCY_ID = 0x45;
inline constexpr std::uint8_t SYSTEM_RESET_ID = 0x4A;
inline constexpr std::uint8_t OPEN_CHANNEL_ID = 0x4B;
inline constexpr std::uint8_t CLOSE_CHANNEL_ID = 0x4C;
inline constexpr std::uint8_t REQUEST_ID = 0x4D;
inline constexpr std::uint8_t BROADCAST_DATA_ID = 0x4E;
inline constexpr std::uint8_t ACKNOWLEDGED_DATA_ID = 0x4F;
inline constexpr std::uint8_t BURST_DATA_ID = 0x50;
inline constexpr std::uint8_t CHANNEL_ID_ID = 0x51;
inline constexpr std::uint8_t CAPABILITIES_ID = 0x54;
inline constexpr std::uint8_t OPEN_RX_SCAN_ID = 0x55;

// A 0x40 message is [channel][id of the message answered, or 1 for an RF event][code].
inline constexpr std::uint8_t RF_EVENT = 0x01;
inline constexpr std::uint8_t NO_ERROR = 0;
inline constexpr std::uint8_t EVENT_TX = 3;
inline constexpr std::uint8_t EVENT_TRANSFER_RX_FAILED = 4;
inline constexpr std::uint8_t EVENT_TRANSFER_TX_COMPLETED = 5;
inline constexpr std::uint8_t EVENT_TRANSFER_TX_FAILED = 6;

// Broadcast, acknowledged and burst messages carry a channel byte and eight data bytes.
inline constexpr std::size_t PAYLOAD = 8;

inline std::vector<std::uint8_t> frame(std::uint8_t id, const std::uint8_t* data, std::size_t n) {
    std::vector<std::uint8_t> f{SYNC, static_cast<std::uint8_t>(n), id};
    f.insert(f.end(), data, data + n);
    std::uint8_t check = 0;
    for (std::uint8_t b : f)
        check ^= b;
    f.push_back(check);
    return f;
}
inline std::vector<std::uint8_t> frame(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    return frame(id, data.data(), data.size());
}

// The channel byte of a burst packet: the channel in bits 0 to 4, the packet's
// sequence number in bits 5 and 6, the last-packet flag in bit 7. The first
// packet has number 0; the following ones count 1, 2, 3 and round again to 1.
inline std::uint8_t burstChannelByte(std::uint8_t channel, std::uint8_t sequence, bool last) {
    return static_cast<std::uint8_t>((channel & 0x1F) | ((sequence & 3) << 5) | (last ? 0x80 : 0));
}
inline std::uint8_t burstSequenceOf(std::uint8_t channelByte) {
    return static_cast<std::uint8_t>((channelByte >> 5) & 3);
}
inline bool isLastBurstPacket(std::uint8_t channelByte) {
    return (channelByte & 0x80) != 0;
}
inline std::uint8_t nextBurstSequence(std::uint8_t sequence) {
    return sequence == 3 ? 1 : static_cast<std::uint8_t>(sequence + 1);
}

// Collects frames from a byte stream: skips bytes until a sync byte, then takes the
// length, the id, the data and the check byte. A frame with a wrong check byte is
// reported as bad and the hunt for the next sync byte starts after it.
class FrameReader {
public:
    enum class Result { Pending, Good, Bad };

    Result push(std::uint8_t byte) {
        if (m_frame.empty() && byte != SYNC)
            return Result::Pending;
        m_frame.push_back(byte);
        if (m_frame.size() < 4 || m_frame.size() < std::size_t{m_frame[1]} + 4)
            return Result::Pending;
        std::uint8_t check = 0;
        for (std::size_t i = 0; i + 1 < m_frame.size(); ++i)
            check ^= m_frame[i];
        m_done = std::move(m_frame);
        m_frame.clear();
        return check == m_done.back() ? Result::Good : Result::Bad;
    }
    void reset() { m_frame.clear(); }

    // The frame just completed, sync byte first, and its parts.
    const std::vector<std::uint8_t>& frame() const { return m_done; }
    std::uint8_t id() const { return m_done[2]; }
    const std::uint8_t* data() const { return m_done.data() + 3; }
    std::size_t length() const { return m_done.size() - 4; }

private:
    std::vector<std::uint8_t> m_frame;
    std::vector<std::uint8_t> m_done;
};

} // namespace AntWire

// A unit on the far side of the radio link (a wrist unit, or a scripted stand-in).
class ISimUnit {
public:
    virtual ~ISimUnit() = default;
    // One command from the host: the data of its acknowledged message or burst after
    // the host's sequence byte, filler included. Answers the reply frame to send back
    // (it travels behind the unit's own sequence byte), or nothing.
    virtual std::vector<std::uint8_t> onRequest(const std::vector<std::uint8_t>& payload) = 0;
};

// The radio's pace. Real timing follows the period the host sets (units of 1/32768 s);
// fast timing keeps the same order of events at about a millisecond per period.
struct AntSimTiming {
    // Zero: the channel period the host set.
    std::chrono::microseconds channelPeriod{0};
    std::chrono::microseconds burstPacketInterval{3000};
    // The receiver is deaf for this long after a reset request.
    std::chrono::microseconds resetPause{500000};
    // In receive-scan mode each sensor broadcasts about every sensorPeriod,
    // give or take sensorJitter (both in sensor time). The sensors' own clocks
    // run sensorSpeed times as fast as the real one: fast timing squeezes a
    // minute of heart beats into a few seconds.
    std::chrono::microseconds sensorPeriod{250000};
    std::chrono::microseconds sensorJitter{30000};
    double sensorSpeed = 1.0;

    static AntSimTiming real() { return {}; }
    static AntSimTiming fast() {
        AntSimTiming t{std::chrono::microseconds(1000), std::chrono::microseconds(50),
                       std::chrono::microseconds(5000)};
        t.sensorSpeed = 10.0;
        return t;
    }
};

// Response codes the simulated receiver gives besides RESPONSE_NO_ERROR.
inline constexpr std::uint8_t CHANNEL_IN_WRONG_STATE = 0x15;
inline constexpr std::uint8_t TRANSFER_IN_PROGRESS = 0x1F;
inline constexpr std::uint8_t INVALID_MESSAGE = 0x28;

// What the simulated receiver has seen and done so far.
struct AntSimStats {
    unsigned framesReceived = 0; // good frames from the host, silence excluded
    unsigned badFramesReceived = 0;
    unsigned resets = 0;
    unsigned versionRequests = 0;
    unsigned capabilityRequests = 0;
    unsigned channelOpens = 0;
    unsigned channelCloses = 0;
    unsigned broadcasts = 0;   // broadcast data messages from the host
    unsigned acknowledged = 0; // acknowledged messages from the host, pings included
    unsigned bursts = 0;       // complete bursts from the host
    unsigned eventTx = 0;
    unsigned transfersCompleted = 0;
    unsigned transfersFailed = 0;
    unsigned unitRequests = 0;
    unsigned unitAcknowledged = 0; // unit replies sent as one acknowledged message
    unsigned unitBursts = 0;       // unit replies sent as a burst
    unsigned framesDropped = 0;    // output lost because the host did not read
    bool channelOpen = false;
    bool scanMode = false; // the channel was opened in receive-scan mode
    bool unitPresent = false;
    std::uint16_t channelPeriod = 8192;
    unsigned sensorMessages = 0;  // sensor broadcasts sent to the host in scan mode
    unsigned lostMessages = 0;    // sensor broadcasts lost on the air
    unsigned shortMessages = 0;   // sensor broadcasts sent cut short
    unsigned ignoredRequests = 0; // host frames a silent receiver did not answer
};

// A USB ANT receiver on the master side of a pseudo-terminal at 115200 baud. The
// program opens devicePath() as its serial port. The receiver answers the set-up
// requests, broadcasts once per channel period while its channel is open (EVENT_TX),
// carries the host's acknowledged messages and bursts to the attached unit (EVENT 5
// or 6) and sends the unit's replies back as acknowledged or burst messages. Fault
// switches make it misbehave the way real receivers and links do. Its thread runs
// from start() to stop(); the destructor stops it and closes everything. start, stop,
// unplug and replug belong to one thread; everything else may be called from any.
class AntReceiverSim {
public:
    static constexpr std::array<std::uint8_t, 9> VERSION{'V', 'R', 'X', '1', '.', '0', '0', 'S', 0};
    static constexpr std::array<std::uint8_t, 4> CAPABILITIES{8, 3, 0, 0};

    explicit AntReceiverSim(AntSimTiming timing = AntSimTiming::real());
    ~AntReceiverSim();
    AntReceiverSim(const AntReceiverSim&) = delete;
    AntReceiverSim& operator=(const AntReceiverSim&) = delete;

    // Creates the pseudo-terminal (slave in raw mode) and starts the thread.
    bool start();
    // Ends the thread and closes both sides; nothing stays behind.
    void stop();
    // The slave's device path; empty while unplugged or stopped.
    std::string devicePath() const;

    void attachUnit(std::shared_ptr<ISimUnit> unit);
    // The user's button press: the unit listens on the channel from now on.
    void pressButton() { setUnitPresent(true); }
    // False: the unit is absent; transfers to it fail.
    void setUnitPresent(bool present);

    // Fault switches; each count applies to the next occasions.
    // Requests with `messageId` are answered with `code` and not carried out (0 clears).
    void setResponseCode(std::uint8_t messageId, std::uint8_t code);
    // The next k host transfers are not acknowledged by the unit (EVENT 6).
    void dropAcknowledgements(unsigned k);
    // The next k frames to the host carry a wrong check byte.
    void corruptChecksums(unsigned k);
    // The next k answers to requests come behind an EVENT_TX frame.
    void sendEventsBeforeResponses(unsigned k);
    // The next k unit bursts break off half way with EVENT_TRANSFER_RX_FAILED.
    void failBursts(unsigned k);
    // The next k unit bursts are sent twice, the same sequence byte in front.
    void repeatBursts(unsigned k);
    // The next k unit bursts end with the last-packet flag half way.
    void truncateBursts(unsigned k);

    // The team receiver's sensors. In receive-scan mode every sensor sends a
    // broadcast (id 0x4E) of 13 data bytes: the channel, the sensor id's bytes
    // in the order number high, number low, type low, type high, and the
    // sensor's 8 data bytes. Sensors may come and go at any time.
    // A belt with this number whose beats follow the curve; its clock starts now.
    void addBelt(std::uint16_t number, HeartRateCurve curve);
    // A sensor of another type (GPS_SENSOR, OTHER_SENSOR) sending a counter.
    void addSensor(std::uint16_t type, std::uint16_t number);
    // The sensor is taken away; false when there was none.
    bool removeSensor(std::uint32_t sensorId);
    // The sensor sends nothing for this long (sensor time); a belt goes on beating.
    void silenceSensor(std::uint32_t sensorId, std::chrono::milliseconds span);
    // The next k sensor broadcasts are lost on the air.
    void loseSensorMessages(unsigned k);
    // The next k sensor broadcasts reach the host with only 9 data bytes.
    void shortenSensorMessages(unsigned k);
    // A silent receiver reads the host's frames and answers none of them.
    void setSilent(bool silent);
    // The next k host frames are read and not answered, as by a receiver still waking up.
    void ignoreFrames(unsigned k);
    // Output goes out a few bytes at a time with pauses between, so frames
    // reach the host split over several reads.
    void setTrickle(bool trickle);
    // The belt's beat intervals so far (empty for an unknown belt), and its
    // beats in its own time; a belt taken away keeps them.
    std::vector<int> trueIntervals(std::uint16_t beltNumber) const;
    std::vector<std::int64_t> trueBeats(std::uint16_t beltNumber) const;

    // The receiver is pulled out: the thread ends and the master side closes, so the
    // slave hangs up. False when it was not plugged in.
    bool unplug();
    // Plugged in again on a new pseudo-terminal with a fresh receiver state; the new
    // path, empty on failure.
    std::string replug();

    AntSimStats stats() const;
    // The host's good frames, oldest first (the last 512).
    std::vector<std::vector<std::uint8_t>> hostFrames() const;
    // Waits until `condition` holds for the stats, at most `limit`.
    bool waitFor(const std::function<bool(const AntSimStats&)>& condition,
                 std::chrono::milliseconds limit) const;

private:
    using Clock = std::chrono::steady_clock;
    struct HostTransfer {
        bool burst = false;
        bool failed = false;
        std::vector<std::uint8_t> payload;
    };
    struct TeamSensor {
        std::uint32_t id = 0;
        std::unique_ptr<SimBelt> belt; // null for other sensors
        Clock::time_point added{};
        Clock::time_point nextAt{};
        Clock::time_point silentUntil{};
        std::uint8_t counter = 0;
    };
    struct UnitCall {
        std::vector<std::uint8_t> payload;
        Clock::time_point replyAt;
    };

    bool openPty();
    void closePty();
    void resetRadio();
    void run();
    void handleInput(const std::uint8_t* bytes, std::size_t n, Clock::time_point now);
    void handleFrame(std::uint8_t id, const std::uint8_t* data, std::size_t length, Clock::time_point now);
    void handleRequest(const std::uint8_t* data, std::size_t length);
    void handleBurstPacket(const std::uint8_t* data);
    void runSlot(Clock::time_point slot, std::vector<UnitCall>& calls);
    void sendUnitReply(const std::vector<std::uint8_t>& reply, Clock::time_point at);
    void respond(std::uint8_t channel, std::uint8_t messageId, std::uint8_t code);
    void answer(std::vector<std::uint8_t> frame);
    void emit(std::vector<std::uint8_t> frame);
    void schedule(Clock::time_point at, std::vector<std::uint8_t> frame);
    void emitDue(Clock::time_point now);
    void writeOutput();
    Clock::duration period() const;
    void runSensors(Clock::time_point now);
    void sendSensorMessage(TeamSensor& sensor, Clock::time_point now);
    Clock::duration nextSensorPause();
    Clock::duration toReal(std::chrono::microseconds sensorTime) const;
    Clock::time_point nextDeadline(Clock::time_point now) const;

    const AntSimTiming m_timing;

    // Owned by start/stop/unplug/replug; the thread uses them only while it runs.
    int m_master = -1;
    int m_slave = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_path;
    std::shared_ptr<ISimUnit> m_unit;
    AntSimStats m_stats;
    std::deque<std::vector<std::uint8_t>> m_hostFrames;

    // Radio state (under m_mutex).
    bool m_scanMode = false;
    Clock::time_point m_nextSlot{};
    Clock::time_point m_silentUntil{};
    std::deque<HostTransfer> m_transfers;
    std::vector<std::uint8_t> m_burstIn;
    bool m_burstInProgress = false;
    std::multimap<Clock::time_point, std::vector<std::uint8_t>> m_timed;
    std::vector<std::uint8_t> m_out;
    unsigned m_unitSequence = 0;
    AntWire::FrameReader m_reader;
    // Sequence number the next packet of the host's burst must carry.
    std::uint8_t m_nextBurstSequence = 0;

    // Fault switches (under m_mutex).
    std::map<std::uint8_t, std::uint8_t> m_responseCodes;
    unsigned m_dropAcks = 0;
    unsigned m_corrupt = 0;
    unsigned m_eventsBefore = 0;
    unsigned m_failBursts = 0;
    unsigned m_repeatBursts = 0;
    unsigned m_truncateBursts = 0;
    unsigned m_loseSensor = 0;
    unsigned m_shortenSensor = 0;
    bool m_silent = false;
    unsigned m_ignore = 0;
    bool m_trickle = false;

    // The team receiver's sensors (under m_mutex).
    std::vector<TeamSensor> m_sensors;
    std::vector<std::unique_ptr<SimBelt>> m_goneBelts;
    std::mt19937 m_jitter{516};
};

} // namespace Norvak::Sim
