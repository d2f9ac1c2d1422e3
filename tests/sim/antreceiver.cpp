/*
 * Plays an ANT radio receiver on a pseudo-terminal, so that a host program can open the slave path
 * like a serial port. One thread polls the master, turns incoming bytes into frames and handles
 * them; answers go straight to the output buffer, while data transfers queue until a channel slot
 * decides their outcome. In scan mode the slots stop and simulated sensors broadcast on their own
 * timers instead. Frames meant for a later moment wait in a timed queue until due. The setters arm
 * faults, mostly as counters that the thread uses up. One mutex guards the radio state, but the
 * thread handle and descriptors lie outside it, so starting and stopping belong to one caller at a
 * time.
 */
#include "sim/antreceiver.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace Norvak::Sim {

using namespace AntWire;
using namespace std::chrono;

namespace {

// Bounds that keep a host that stops reading, or a runaway unit, from growing anything.
constexpr std::size_t MAX_OUTPUT = 64 * 1024;
constexpr std::size_t MAX_TIMED_FRAMES = 4096;
constexpr std::size_t MAX_HOST_FRAMES = 512;
constexpr std::size_t MAX_PENDING_TRANSFERS = 8;
constexpr std::size_t MAX_HOST_BURST = 64 * PAYLOAD;
// Compared with the reply as the unit returned it, before the sequence byte and the padding are
// added.
constexpr std::size_t MAX_UNIT_REPLY = 2048;
// Longest sleep of the thread, so a lost wake-up never holds up a stop for long.
constexpr auto MAX_WAIT = milliseconds(100);

// The low five bits of the first data byte hold the channel; in burst packets the upper three
// carry the sequence and the last-packet flag.
constexpr std::uint8_t CHANNEL_NUMBER_MASK = 0x1F;
constexpr std::uint8_t CHANNEL_0 = 0;

// An event shares its message id with command responses. RF_EVENT in the place of the command's id
// is what lets the host tell the two apart.
std::vector<std::uint8_t> eventFrame(std::uint8_t code) {
    return frame(RESPONSE_EVENT_ID, {CHANNEL_0, RF_EVENT, code});
}

// Without raw mode the line discipline would echo, translate or hold back bytes of the binary
// frames. A descriptor whose settings can't be read is left as it is.
void setRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return;
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    t.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &t);
}

// Resetting the descriptor to -1 makes a second call do nothing, which stop() relies on when it
// runs again on a stopped receiver.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

AntReceiverSim::AntReceiverSim(AntSimTiming timing) : m_timing(timing) {}

AntReceiverSim::~AntReceiverSim() {
    stop();
}

// Does nothing but return true when the thread already exists. Otherwise the descriptors and the
// radio state must be ready before the thread is created, since it uses both at once.
bool AntReceiverSim::start() {
    if (m_thread.joinable())
        return true;
    if (!openPty())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        resetRadio();
        // Ends a reset pause left from an earlier run, so a replugged receiver listens
        // immediately.
        m_silentUntil = {};
    }
    // Must come before the thread starts: stop() leaves the flag set, and run() would return at
    // its first check.
    m_stopping = false;
    m_thread = std::thread(&AntReceiverSim::run, this);
    return true;
}

// May be called repeatedly or before any start. The thread is joined before closePty() because it
// polls, reads and writes the descriptors.
void AntReceiverSim::stop() {
    if (m_thread.joinable()) {
        // The flag is set before the wake-up is written, so the thread finds it set once the
        // eventfd ends its poll.
        m_stopping = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    closePty();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Closes the channel in the statistics but leaves the counters, so a test can still read them
    // after an unplug.
    resetRadio();
    m_out.clear();
    m_changed.notify_all();
}

// Empty while the receiver is stopped, as closePty() clears the path.
std::string AntReceiverSim::devicePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

bool AntReceiverSim::unplug() {
    if (!m_thread.joinable())
        return false;
    stop();
    return true;
}

// A new pseudo-terminal is opened, so the path may differ from the one before; callers should use
// the returned one. An empty string means the start failed.
std::string AntReceiverSim::replug() {
    stop();
    return start() ? devicePath() : std::string();
}

// The thread copies the shared pointer before it calls the unit, so a unit replaced here stays
// alive until a call already under way returns.
void AntReceiverSim::attachUnit(std::shared_ptr<ISimUnit> unit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unit = std::move(unit);
}

// Absence makes runSlot() fail the host's transfers. Commands and broadcasts are handled as
// before.
void AntReceiverSim::setUnitPresent(bool present) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats.unitPresent = present;
}

// The command is then answered with this code and not carried out. NO_ERROR removes the entry and
// restores normal handling; a system reset is never overridden.
void AntReceiverSim::setResponseCode(std::uint8_t messageId, std::uint8_t code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (code == NO_ERROR)
        m_responseCodes.erase(messageId);
    else
        m_responseCodes[messageId] = code;
}

// The count is used up by transfers that would otherwise have been delivered, not by those that
// fail for another reason.
void AntReceiverSim::dropAcknowledgements(unsigned k) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropAcks = k;
}

// Applies to the next k frames of whatever kind, including events and sensor messages, in the
// order they reach emit().
void AntReceiverSim::corruptChecksums(unsigned k) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corrupt = k;
}

// Puts one event ahead of each of the next k answers, not k events ahead of a single one.
void AntReceiverSim::sendEventsBeforeResponses(unsigned k) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eventsBefore = k;
}

// Of the three burst faults this one is checked first, then truncation, then repetition. A reply
// takes one path at most, and a reply that fits a single packet uses up none of the counts.
void AntReceiverSim::failBursts(unsigned k) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failBursts = k;
}

void AntReceiverSim::repeatBursts(unsigned k) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repeatBursts = k;
}

void AntReceiverSim::truncateBursts(unsigned k) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_truncateBursts = k;
}

void AntReceiverSim::addBelt(std::uint16_t number, HeartRateCurve curve) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TeamSensor sensor;
    sensor.belt = std::make_unique<SimBelt>(number, std::move(curve));
    sensor.id = sensor.belt->sensorId();
    sensor.added = Clock::now();
    // The first message comes one pause after the sensor is added. If a scan is opened later,
    // opening sets this time anew.
    sensor.nextAt = sensor.added + nextSensorPause();
    m_sensors.push_back(std::move(sensor));
}

void AntReceiverSim::addSensor(std::uint16_t type, std::uint16_t number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TeamSensor sensor;
    sensor.id = teamSensorId(type, number);
    sensor.added = Clock::now();
    sensor.nextAt = sensor.added + nextSensorPause();
    m_sensors.push_back(std::move(sensor));
}

// Removes the first sensor with this id and returns false if there is none.
bool AntReceiverSim::removeSensor(std::uint32_t sensorId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find_if(m_sensors.begin(), m_sensors.end(),
                                 [&](const TeamSensor& s) { return s.id == sensorId; });
    if (it == m_sensors.end())
        return false;
    // A belt taken off keeps its beats for the test to compare.
    if (it->belt)
        m_goneBelts.push_back(std::move(it->belt));
    m_sensors.erase(it);
    return true;
}

// The span is in sensor time: at a sensorSpeed of 10, a span of 5000 ms silences the sensor for
// 500 ms of real time. Silenced messages are not built at all, so they do not count as lost.
void AntReceiverSim::silenceSensor(std::uint32_t sensorId, std::chrono::milliseconds span) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (TeamSensor& s : m_sensors) {
        if (s.id == sensorId)
            s.silentUntil = Clock::now() + toReal(duration_cast<microseconds>(span));
    }
}

void AntReceiverSim::loseSensorMessages(unsigned k) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loseSensor = k;
}

void AntReceiverSim::shortenSensorMessages(unsigned k) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shortenSensor = k;
}

// Frames from the host are still recorded and counted as ignored, but no command takes effect, not
// even a reset.
void AntReceiverSim::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void AntReceiverSim::setTrickle(bool trickle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trickle = trickle;
}

void AntReceiverSim::ignoreFrames(unsigned k) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ignore = k;
}

// Belts still present are searched before removed ones, so a number added again gives the
// intervals of the new belt. An unknown number gives an empty list.
std::vector<int> AntReceiverSim::trueIntervals(std::uint16_t beltNumber) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const TeamSensor& s : m_sensors) {
        if (s.belt && s.belt->number() == beltNumber)
            return s.belt->trueIntervals();
    }
    for (const auto& belt : m_goneBelts) {
        if (belt->number() == beltNumber)
            return belt->trueIntervals();
    }
    return {};
}

std::vector<std::int64_t> AntReceiverSim::trueBeats(std::uint16_t beltNumber) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const TeamSensor& s : m_sensors) {
        if (s.belt && s.belt->number() == beltNumber)
            return s.belt->beats();
    }
    for (const auto& belt : m_goneBelts) {
        if (belt->number() == beltNumber)
            return belt->beats();
    }
    return {};
}

// Divides by the speed, so 250000 microseconds at speed 4 become 62500. A speed of zero or below
// counts as 1.
AntReceiverSim::Clock::duration AntReceiverSim::toReal(std::chrono::microseconds sensorTime) const {
    const double speed = m_timing.sensorSpeed > 0 ? m_timing.sensorSpeed : 1.0;
    return duration_cast<Clock::duration>(
        duration<double, std::micro>(static_cast<double>(sensorTime.count()) / speed));
}

// Draws from the shared random generator, so the caller holds the lock. The pause is at least 1000
// microseconds of sensor time, however large the jitter, which keeps the timer moving forward.
AntReceiverSim::Clock::duration AntReceiverSim::nextSensorPause() {
    const auto jitter = m_timing.sensorJitter.count();
    std::uniform_int_distribution<long long> spread(-jitter, jitter);
    const auto pause =
        std::max<long long>(1000, m_timing.sensorPeriod.count() + (jitter > 0 ? spread(m_jitter) : 0));
    return toReal(microseconds(pause));
}

// Sends at most one message per sensor and pass. A silenced sensor's timer runs on, so it resumes
// in its own rhythm.
void AntReceiverSim::runSensors(Clock::time_point now) {
    for (TeamSensor& sensor : m_sensors) {
        if (sensor.nextAt > now)
            continue;
        if (now >= sensor.silentUntil)
            sendSensorMessage(sensor, now);
        // Counting from the planned time, not from now, keeps small thread delays from adding up.
        sensor.nextAt += nextSensorPause();
        // A late thread skips what it missed, as a radio would.
        if (sensor.nextAt <= now)
            sensor.nextAt = now + nextSensorPause();
    }
}

// The payload is built before the loss check on purpose: a lost message still advances the counter
// or reads the belt, so the host sees a gap and not a delayed message.
void AntReceiverSim::sendSensorMessage(TeamSensor& sensor, Clock::time_point now) {
    std::array<std::uint8_t, PAYLOAD> payload{};
    if (sensor.belt) {
        // The belt's clock runs from when it was added, at the sensors' speed.
        const double speed = m_timing.sensorSpeed > 0 ? m_timing.sensorSpeed : 1.0;
        // Real time is multiplied by the speed, the reverse of toReal(): 500 ms after adding at
        // speed 4 is 2000 ms on the belt's clock.
        const auto ms = static_cast<std::int64_t>(
            duration_cast<duration<double, std::milli>>(now - sensor.added).count() * speed);
        payload = sensor.belt->payloadAt(ms);
    } else {
        // Without a belt the payload is a recognisable pattern: counter 7 gives bytes 7, 8, 9 and
        // so on, wrapping at 256.
        ++sensor.counter;
        for (std::size_t i = 0; i < PAYLOAD; ++i)
            payload[i] = static_cast<std::uint8_t>(sensor.counter + i);
    }
    if (m_loseSensor > 0) {
        --m_loseSensor;
        ++m_stats.lostMessages;
        return;
    }
    // The id holds the type in its upper 16 bits and the number in its lower. The number goes out
    // high byte first but the type low byte first: 0x00780102 becomes 01 02 78 00.
    const std::uint16_t number = sensor.id & 0xFFFF;
    const std::uint16_t type = sensor.id >> 16;
    std::array<std::uint8_t, 5 + PAYLOAD> data{
        CHANNEL_0, static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number & 0xFF),
        static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8)};
    std::copy(payload.begin(), payload.end(), data.begin() + 5);
    std::size_t length = data.size();
    if (m_shortenSensor > 0) {
        --m_shortenSensor;
        ++m_stats.shortMessages;
        // Keeps the channel, the four id bytes and the first four payload bytes. The cut comes
        // before framing, so the frame itself is built for the shorter length.
        length = 9;
    }
    ++m_stats.sensorMessages;
    emit(frame(BROADCAST_DATA_ID, data.data(), length));
}

AntSimStats AntReceiverSim::stats() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stats;
}

std::vector<std::vector<std::uint8_t>> AntReceiverSim::hostFrames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_hostFrames.begin(), m_hostFrames.end()};
}

// The condition runs with the mutex held, so it must use the statistics it is given and not call
// back into this object. It is checked again after each pass of the thread; at the limit its last
// result is returned.
bool AntReceiverSim::waitFor(const std::function<bool(const AntSimStats&)>& condition,
                             std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return condition(m_stats); });
}

bool AntReceiverSim::openPty() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return false;
    char name[PATH_MAX] = {};
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Both descriptors of the pair, and the eventfd if it was created, are closed on failure, so
    // the members keep their closed values.
    if (wake < 0 || ::ttyname_r(slave, name, sizeof name) != 0) {
        ::close(master);
        ::close(slave);
        if (wake >= 0)
            ::close(wake);
        return false;
    }
    setRaw(slave);
    setRaw(master);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // Keeping a slave descriptor open spares the master the hang-up it would report
    // whenever the program has the port closed, and keeps the raw settings in place.
    m_master = master;
    m_slave = slave;
    m_wake = wake;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = name;
    return true;
}

// Call it only once the thread has been joined, or before it exists.
void AntReceiverSim::closePty() {
    // The master goes first, so the program's side sees the hang-up of an unplugged device.
    closeFd(m_master);
    closeFd(m_slave);
    closeFd(m_wake);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path.clear();
}

// Needs the lock held. Attached sensors, armed faults, counters and bytes already in the output
// buffer survive a reset.
void AntReceiverSim::resetRadio() {
    m_stats.channelOpen = false;
    m_stats.channelPeriod = 8192;
    m_scanMode = false;
    m_stats.scanMode = false;
    m_transfers.clear();
    m_burstIn.clear();
    m_nextBurstSequence = 0;
    m_burstInProgress = false;
    m_timed.clear();
    m_reader.reset();
}

// A configured period overrides the host's. Otherwise the value counts ticks of 1/32768 s: 8192
// gives 250 ms. Multiplying first in 64 bits avoids losing the fraction.
AntReceiverSim::Clock::duration AntReceiverSim::period() const {
    if (m_timing.channelPeriod.count() > 0)
        return m_timing.channelPeriod;
    return duration_cast<Clock::duration>(
        nanoseconds(std::int64_t{m_stats.channelPeriod} * 1'000'000'000 / 32768));
}

// The result may lie in the past when work is overdue; run() then waits for zero time.
AntReceiverSim::Clock::time_point AntReceiverSim::nextDeadline(Clock::time_point now) const {
    Clock::time_point d = now + MAX_WAIT;
    if (m_stats.channelOpen && !m_scanMode)
        d = std::min(d, m_nextSlot);
    if (!m_timed.empty())
        d = std::min(d, m_timed.begin()->first);
    if (m_stats.channelOpen && m_scanMode) {
        for (const TeamSensor& sensor : m_sensors)
            d = std::min(d, sensor.nextAt);
    }
    return d;
}

// Each pass waits without the lock, handles input and due work with it, calls the unit without it,
// and finally writes output. Setters do not wake the thread, so a change made during the wait may
// take up to MAX_WAIT to be noticed.
void AntReceiverSim::run() {
    std::array<std::uint8_t, 4096> buffer{};
    while (!m_stopping) {
        Clock::time_point now = Clock::now();
        Clock::time_point deadline;
        bool pendingOutput = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            deadline = nextDeadline(now);
            pendingOutput = !m_out.empty();
        }
        const auto wait = std::max(Clock::duration::zero(), deadline - now);
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(duration_cast<seconds>(wait).count());
        ts.tv_nsec = static_cast<long>(duration_cast<nanoseconds>(wait % seconds(1)).count());
        // POLLOUT is asked for only while output waits; a writable master would otherwise end
        // every poll at once and keep the thread spinning.
        pollfd fds[2] = {{m_master, static_cast<short>(POLLIN | (pendingOutput ? POLLOUT : 0)), 0},
                         {m_wake, POLLIN, 0}};
        const int ready = ::ppoll(fds, 2, &ts, nullptr);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            // Reading sets the eventfd back to zero, so the same wake-up does not end the next
            // poll too.
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = ::read(m_wake, &count, sizeof count);
        }
        if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN))
            std::this_thread::sleep_for(milliseconds(1));

        std::vector<UnitCall> calls;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Time has passed in the poll, so due work is judged by a fresh reading.
            now = Clock::now();
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
                if (n > 0)
                    handleInput(buffer.data(), static_cast<std::size_t>(n), now);
            }
            if (m_stats.channelOpen && !m_scanMode && m_nextSlot <= now) {
                // The slot's planned time is passed rather than now, so the frames it schedules
                // keep the channel's rhythm.
                runSlot(m_nextSlot, calls);
                m_nextSlot += period();
                // A late thread skips the periods it missed, as the radio would not queue them.
                if (m_nextSlot <= now)
                    m_nextSlot = now + period();
            }
            if (m_stats.channelOpen && m_scanMode)
                runSensors(now);
            emitDue(now);
        }
        // The unit is called without the lock, so it may use this object.
        for (const UnitCall& call : calls) {
            std::shared_ptr<ISimUnit> unit;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                unit = m_unit;
                ++m_stats.unitRequests;
            }
            std::vector<std::uint8_t> reply =
                unit ? unit->onRequest(call.payload) : std::vector<std::uint8_t>{};
            // The channel may have closed or the radio been reset during the call, so its state is
            // checked again before the reply is scheduled.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!reply.empty() && m_stats.channelOpen)
                sendUnitReply(reply, call.replyAt);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // A slow unit may return after its reply time; this second look sends such frames in the
        // same pass.
        emitDue(Clock::now());
        writeOutput();
        m_changed.notify_all();
    }
}

void AntReceiverSim::handleInput(const std::uint8_t* bytes, std::size_t n, Clock::time_point now) {
    for (std::size_t i = 0; i < n; ++i) {
        // A restarting receiver hears nothing.
        if (now < m_silentUntil) {
            m_reader.reset();
            return;
        }
        // The reader keeps a partial frame between calls, so a frame may arrive split over several
        // reads, and one read may hold several frames. Bad frames are counted but not answered.
        switch (m_reader.push(bytes[i])) {
        case FrameReader::Result::Good:
            handleFrame(m_reader.id(), m_reader.data(), m_reader.length(), now);
            break;
        case FrameReader::Result::Bad:
            ++m_stats.badFramesReceived;
            break;
        case FrameReader::Result::Pending:
            break;
        }
    }
}

// The checks run in a fixed order: record the frame, ignore it if told to, apply a response
// override, and only then act on the command.
void AntReceiverSim::handleFrame(std::uint8_t id, const std::uint8_t* data, std::size_t length,
                                 Clock::time_point now) {
    ++m_stats.framesReceived;
    m_hostFrames.push_back(m_reader.frame());
    if (m_hostFrames.size() > MAX_HOST_FRAMES)
        m_hostFrames.pop_front();
    if (m_silent || m_ignore > 0) {
        if (m_ignore > 0)
            --m_ignore;
        ++m_stats.ignoredRequests;
        return;
    }

    const std::uint8_t channel = length > 0 ? static_cast<std::uint8_t>(data[0] & CHANNEL_NUMBER_MASK) : 0;
    if (id != SYSTEM_RESET_ID) {
        if (auto fault = m_responseCodes.find(id); fault != m_responseCodes.end()) {
            respond(channel, id, fault->second);
            return;
        }
    }
    const bool open = m_stats.channelOpen;
    switch (id) {
    case SYSTEM_RESET_ID:
        ++m_stats.resets;
        // This also resets m_reader, the source of data, so data must not be read after this call.
        // Bytes behind the reset in the same read are discarded by handleInput() once the pause is
        // set.
        resetRadio();
        m_silentUntil = now + m_timing.resetPause;
        return;
    case REQUEST_ID:
        handleRequest(data, length);
        return;
    case ASSIGN_CHANNEL_ID:
        respond(channel, id, length >= 3 ? NO_ERROR : INVALID_MESSAGE);
        return;
    case CHANNEL_ID_ID:
        respond(channel, id, length >= 5 ? NO_ERROR : INVALID_MESSAGE);
        return;
    case SEARCH_TIMEOUT_ID:
    case RADIO_FREQUENCY_ID:
        respond(channel, id, length >= 2 ? NO_ERROR : INVALID_MESSAGE);
        return;
    case CHANNEL_PERIOD_ID: {
        // Low byte first: 0x00 then 0x20 gives 0x2000, or 8192. Zero also stands for a frame that
        // is too short, and is refused because a zero period would never move the slot forward.
        const std::uint16_t p = length >= 3 ? static_cast<std::uint16_t>(data[1] | (data[2] << 8)) : 0;
        if (p == 0) {
            respond(channel, id, INVALID_MESSAGE);
            return;
        }
        m_stats.channelPeriod = p;
        respond(channel, id, NO_ERROR);
        return;
    }
    case OPEN_CHANNEL_ID:
    case OPEN_RX_SCAN_ID:
        if (open || length < 1) {
            respond(channel, id, open ? CHANNEL_IN_WRONG_STATE : INVALID_MESSAGE);
            return;
        }
        ++m_stats.channelOpens;
        m_stats.channelOpen = true;
        m_scanMode = id == OPEN_RX_SCAN_ID;
        m_stats.scanMode = m_scanMode;
        m_nextSlot = now + period();
        // Timers ran out while no scan was open; starting them anew prevents all sensors from
        // sending at once.
        for (TeamSensor& sensor : m_sensors)
            sensor.nextAt = now + nextSensorPause();
        respond(channel, id, NO_ERROR);
        return;
    case CLOSE_CHANNEL_ID:
        if (!open) {
            respond(channel, id, CHANNEL_IN_WRONG_STATE);
            return;
        }
        ++m_stats.channelCloses;
        m_stats.channelOpen = false;
        m_scanMode = false;
        m_stats.scanMode = false;
        m_transfers.clear();
        m_burstInProgress = false;
        // Events and unit packets still scheduled are dropped, so none follow the answer to the
        // close, which goes straight to the output.
        m_timed.clear();
        respond(channel, id, NO_ERROR);
        return;
    case BROADCAST_DATA_ID:
        // The radio repeats the last broadcast each period; success has no answer.
        if (!open || m_scanMode || length < 1 + PAYLOAD)
            respond(channel, id, open ? INVALID_MESSAGE : CHANNEL_IN_WRONG_STATE);
        else
            ++m_stats.broadcasts;
        return;
    case ACKNOWLEDGED_DATA_ID:
        if (!open || m_scanMode || length < 1 + PAYLOAD) {
            respond(channel, id, open ? INVALID_MESSAGE : CHANNEL_IN_WRONG_STATE);
            return;
        }
        if (m_transfers.size() >= MAX_PENDING_TRANSFERS) {
            respond(channel, id, TRANSFER_IN_PROGRESS);
            return;
        }
        ++m_stats.acknowledged;
        // Accepted data gets no immediate answer; the host learns the outcome from the event that
        // runSlot() schedules. The channel byte is left out of the payload.
        m_transfers.push_back({false, false, std::vector<std::uint8_t>(data + 1, data + 1 + PAYLOAD)});
        return;
    case BURST_DATA_ID:
        if (!open || m_scanMode || length < 1 + PAYLOAD) {
            respond(channel, id, open ? INVALID_MESSAGE : CHANNEL_IN_WRONG_STATE);
            return;
        }
        handleBurstPacket(data);
        return;
    default:
        respond(channel, id, INVALID_MESSAGE);
        return;
    }
}

void AntReceiverSim::handleRequest(const std::uint8_t* data, std::size_t length) {
    // A request too short to name a message becomes 0 and ends in the INVALID_MESSAGE answer
    // below.
    const std::uint8_t wanted = length >= 2 ? data[1] : 0;
    if (wanted == VERSION_ID) {
        ++m_stats.versionRequests;
        answer(frame(VERSION_ID, VERSION.data(), VERSION.size()));
    } else if (wanted == CAPABILITIES_ID) {
        ++m_stats.capabilityRequests;
        answer(frame(CAPABILITIES_ID, CAPABILITIES.data(), CAPABILITIES.size()));
    } else {
        respond(length > 0 ? data[0] : 0, REQUEST_ID, INVALID_MESSAGE);
    }
}

// Sequence 0 begins a burst and discards whatever an unfinished one had gathered. Later packets
// must follow in order, and the last-packet flag hands the whole burst to the transfer queue.
void AntReceiverSim::handleBurstPacket(const std::uint8_t* data) {
    const std::uint8_t sequence = burstSequenceOf(data[0]);
    const bool last = isLastBurstPacket(data[0]);
    if (sequence == 0) {
        m_burstIn.assign(data + 1, data + 1 + PAYLOAD);
        m_burstInProgress = true;
    } else {
        // A stray packet of no burst is lost on the air.
        if (!m_burstInProgress)
            return;
        if (sequence != m_nextBurstSequence || m_burstIn.size() + PAYLOAD > MAX_HOST_BURST) {
            m_burstInProgress = false;
            // A broken or oversized burst is queued as already failed, with no payload, so the
            // host gets its failure event at a slot as for other transfers.
            if (m_transfers.size() < MAX_PENDING_TRANSFERS)
                m_transfers.push_back({true, true, {}});
            return;
        }
        m_burstIn.insert(m_burstIn.end(), data + 1, data + 1 + PAYLOAD);
    }
    m_nextBurstSequence = nextBurstSequence(sequence);
    if (!last)
        return;
    m_burstInProgress = false;
    ++m_stats.bursts;
    if (m_transfers.size() >= MAX_PENDING_TRANSFERS) {
        respond(CHANNEL_0, BURST_DATA_ID, TRANSFER_IN_PROGRESS);
        return;
    }
    m_transfers.push_back({true, false, std::move(m_burstIn)});
    m_burstIn.clear();
}

// One slot settles one queued transfer, in order of arrival; with none waiting it reports a plain
// EVENT_TX.
void AntReceiverSim::runSlot(Clock::time_point slot, std::vector<UnitCall>& calls) {
    if (m_transfers.empty()) {
        ++m_stats.eventTx;
        schedule(slot, eventFrame(EVENT_TX));
        return;
    }
    HostTransfer t = std::move(m_transfers.front());
    m_transfers.pop_front();
    // The outcome event of a burst is delayed by its time on the air: three packets at an interval
    // of 10 ms put it 30 ms after the slot.
    const Clock::duration busy =
        t.burst ? m_timing.burstPacketInterval * static_cast<long>(t.payload.size() / PAYLOAD)
                : Clock::duration::zero();
    bool delivered = !t.failed && m_stats.unitPresent;
    if (delivered && m_dropAcks > 0) {
        --m_dropAcks;
        delivered = false;
    }
    schedule(slot + busy, eventFrame(delivered ? EVENT_TRANSFER_TX_COMPLETED : EVENT_TRANSFER_TX_FAILED));
    ++(delivered ? m_stats.transfersCompleted : m_stats.transfersFailed);
    // A first byte 0 is the host's ping; only data goes on to the unit.
    if (delivered && !t.payload.empty() && t.payload[0] != 0)
        calls.push_back({std::vector<std::uint8_t>(t.payload.begin() + 1, t.payload.end()),
                         slot + std::max(busy, period())});
}

// Puts a sequence byte before the reply, pads to whole packets and schedules them from the given
// time. One packet goes out as acknowledged data, more as a burst.
void AntReceiverSim::sendUnitReply(const std::vector<std::uint8_t>& reply, Clock::time_point at) {
    if (reply.size() > MAX_UNIT_REPLY) {
        ++m_stats.framesDropped;
        return;
    }
    // Never 0: the host takes a first burst byte equal to its cleared last one for a repeat.
    const auto sequenceByte = static_cast<std::uint8_t>(((++m_unitSequence % 15) + 1) * 16 + 2);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(reply.size() + PAYLOAD);
    bytes.push_back(sequenceByte);
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    // Rounds up: with 8-byte payloads, a 20-byte reply plus its sequence byte makes 21 bytes, so 3
    // packets and 3 zero bytes of padding.
    const std::size_t packets = (bytes.size() + PAYLOAD - 1) / PAYLOAD;
    bytes.resize(packets * PAYLOAD, 0);

    // Packet i of the burst, numbered as the radio numbers them.
    auto packetFrame = [&](std::size_t i, std::uint8_t sequence, bool last) {
        std::array<std::uint8_t, 1 + PAYLOAD> d{};
        d[0] = burstChannelByte(CHANNEL_0, sequence, last);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * PAYLOAD), PAYLOAD, d.begin() + 1);
        return frame(BURST_DATA_ID, d.data(), d.size());
    };
    const auto interval = m_timing.burstPacketInterval;
    // With lastFlag false no packet is marked as last, so the burst stays unfinished for the host.
    auto sendPackets = [&](Clock::time_point start, std::size_t count, bool lastFlag) {
        std::uint8_t sequence = 0;
        for (std::size_t i = 0; i < count; ++i) {
            schedule(start + interval * static_cast<long>(i),
                     packetFrame(i, sequence, lastFlag && i + 1 == count));
            sequence = nextBurstSequence(sequence);
        }
    };

    if (packets == 1) {
        ++m_stats.unitAcknowledged;
        std::array<std::uint8_t, 1 + PAYLOAD> d{};
        d[0] = CHANNEL_0;
        std::copy_n(bytes.begin(), PAYLOAD, d.begin() + 1);
        schedule(at, frame(ACKNOWLEDGED_DATA_ID, d.data(), d.size()));
        return;
    }
    ++m_stats.unitBursts;
    const std::size_t half = std::max<std::size_t>(1, packets / 2);
    if (m_failBursts > 0) {
        --m_failBursts;
        // The host gets half of the packets with no end mark, then the failure event: of 5
        // packets, 2 are sent.
        sendPackets(at, half, false);
        schedule(at + interval * static_cast<long>(half), eventFrame(EVENT_TRANSFER_RX_FAILED));
        return;
    }
    if (m_truncateBursts > 0) {
        --m_truncateBursts;
        // Here the half does end with the last-packet flag, so the burst looks complete and its
        // missing data shows only in its length or content.
        sendPackets(at, half, true);
        return;
    }
    sendPackets(at, packets, true);
    if (m_repeatBursts > 0) {
        --m_repeatBursts;
        // The repeat follows directly after the first copy with the same bytes, sequence byte
        // included, so the host can recognise it.
        sendPackets(at + interval * static_cast<long>(packets), packets, true);
    }
}

void AntReceiverSim::respond(std::uint8_t channel, std::uint8_t messageId, std::uint8_t code) {
    answer(frame(RESPONSE_EVENT_ID, {channel, messageId, code}));
}

void AntReceiverSim::answer(std::vector<std::uint8_t> frame) {
    if (m_eventsBefore > 0) {
        --m_eventsBefore;
        emit(eventFrame(EVENT_TX));
    }
    emit(std::move(frame));
}

void AntReceiverSim::emit(std::vector<std::uint8_t> frame) {
    if (m_corrupt > 0) {
        --m_corrupt;
        frame.back() ^= 0xFF;
    }
    // A frame that does not fit is dropped whole; adding part of it would make the host misread
    // the frames that follow.
    if (m_out.size() + frame.size() > MAX_OUTPUT) {
        ++m_stats.framesDropped;
        return;
    }
    m_out.insert(m_out.end(), frame.begin(), frame.end());
}

void AntReceiverSim::schedule(Clock::time_point at, std::vector<std::uint8_t> frame) {
    if (m_timed.size() >= MAX_TIMED_FRAMES) {
        ++m_stats.framesDropped;
        return;
    }
    m_timed.emplace(at, std::move(frame));
}

// Timed frames pass through emit() only when due, so corruption counts are used up in sending
// order, not in scheduling order.
void AntReceiverSim::emitDue(Clock::time_point now) {
    while (!m_timed.empty() && m_timed.begin()->first <= now) {
        emit(std::move(m_timed.begin()->second));
        m_timed.erase(m_timed.begin());
    }
}

// The master does not block: when it takes no more bytes, the rest stays in the buffer and makes
// run() poll for POLLOUT.
void AntReceiverSim::writeOutput() {
    constexpr std::size_t TRICKLE_BYTES = 3;
    while (!m_out.empty()) {
        // In trickle mode frames go out in pieces of at most 3 bytes with pauses between, so the
        // host has to join them from several reads.
        const std::size_t size = m_trickle ? std::min(m_out.size(), TRICKLE_BYTES) : m_out.size();
        const ssize_t n = ::write(m_master, m_out.data(), size);
        if (n <= 0)
            return;
        m_out.erase(m_out.begin(), m_out.begin() + n);
        if (m_trickle && !m_out.empty())
            std::this_thread::sleep_for(microseconds(300));
    }
}

} // namespace Norvak::Sim
