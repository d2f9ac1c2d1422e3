/*
 * Runs a simulated W9 behind a pseudo-terminal, so that a host can open it by path like a serial
 * port. Line carries the bytes and drops what arrives under wrong line settings, while CspUnit
 * answers the requests from its memory. W9Unit fills that memory with identity, settings, history
 * and weather. Its getters decode the same bytes again, so each setter and getter pair must share
 * one layout. The CspUnit holds a reference to the line, which therefore has to exist first and
 * outlast its work.
 */
#include "sim/w9unit.h"
#include "sim/ptyio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace Norvak::Sim {

using namespace W9Map;

namespace {

// Low byte first, as the history block is stored; the weather entries are the other way round.
void putLow16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v & 0xFF);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void putLow32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t low16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// Each byte is widened before the shift, so a top byte of 0x80 or more does not run into a sign
// bit.
std::uint32_t low32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

} // namespace

// The unit's end of a pseudo-terminal. It keeps the slave side open too, so the
// master never sees a hang-up between two hosts, and reads the host's line
// settings from it.
class W9Unit::Line : public Communication::IChannel {
public:
    Line() {
        termios t{};
        ::cfmakeraw(&t);
        // Not the unit's speed: the host has to set the line itself.
        ::cfsetispeed(&t, B38400);
        ::cfsetospeed(&t, B38400);
        // CLOCAL ignores modem control lines and CREAD turns the receiver on.
        t.c_cflag |= CLOCAL | CREAD;
        char name[128] = {};
        if (::openpty(&m_master, &m_slave, name, &t, nullptr) != 0) {
            // A master of -1 marks the line as not open: started() is then false and read only
            // idles.
            m_master = m_slave = -1;
            return;
        }
        m_path = name;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Line() override {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }

    bool open() const { return m_master >= 0; }
    const std::string& path() const { return m_path; }
    void setSilent(bool silent) { m_silent = silent; }
    std::size_t garbled() const { return m_garbled; }

    // Gathers up to n bytes and returns how many came in time, which may be fewer than asked or
    // none.
    std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) override {
        if (m_master < 0) {
            // No line: idle like a unit nobody talks to.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 20u)));
            return 0;
        }
        // One deadline covers the whole call, so bytes that trickle in do not prolong it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t got = 0;
        while (got < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_master, POLLIN, 0};
            // A negative time-out would make poll wait without end, so an expired deadline counts
            // as 0 and only looks at what is there.
            const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            if (!(p.revents & POLLIN)) {
                if (left.count() > 0)
                    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
                continue;
            }
            const ssize_t r = ::read(m_master, dest + got, n - got);
            if (r <= 0) {
                // An interrupted read, or one that finds no data on the non-blocking master, goes
                // back to waiting; other errors and end of file end the call with what was
                // gathered.
                if (r < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                break;
            }
            // Unwanted bytes are still taken off the line, so they cannot turn up in a later read.
            // They do not add to `got`, and the wait goes on until the deadline. Only bytes under
            // wrong settings count as garbled, not those dropped in silence.
            if (m_silent || !lineIsOurs()) {
                if (!m_silent)
                    m_garbled += static_cast<std::size_t>(r);
                continue;
            }
            got += static_cast<std::size_t>(r);
        }
        return got;
    }

    bool write(const std::uint8_t* data, std::size_t n) override {
        // Reports success although nothing is sent, so to the unit a silent line looks like a
        // working one.
        if (m_silent)
            return true;
        return writeAll(m_master, data, n);
    }

    bool setup(const std::uint8_t*, std::size_t) override { return true; }

private:
    // 9600 baud, 8 data bits, no parity, one stop bit, as the host set the line.
    bool lineIsOurs() const {
        // A pseudo-terminal passes bytes on whatever the speed, so a wrong setting shows only by
        // asking the slave side. It is asked after each chunk, because the host may change the
        // line at any moment.
        termios t{};
        if (::tcgetattr(m_slave, &t) != 0)
            return false;
        return ::cfgetispeed(&t) == B9600 && ::cfgetospeed(&t) == B9600 && (t.c_cflag & CSIZE) == CS8 &&
               !(t.c_cflag & PARENB) && !(t.c_cflag & CSTOPB);
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    // Atomic because these two may be used by the caller while another thread is inside read or
    // write.
    std::atomic<bool> m_silent{false};
    std::atomic<std::size_t> m_garbled{0};
};

// The values rise by 37 and the bytes by 5, so a mixed-up entry is noticed: entry 2 is 1074 with
// byte 13.
W9SimWeather W9SimWeather::sample(std::uint8_t oldest) {
    W9SimWeather w;
    w.oldest = oldest;
    for (std::size_t i = 0; i < w.entries.size(); ++i)
        w.entries[i] = {static_cast<std::uint16_t>(1000 + 37 * i),
                        static_cast<std::uint8_t>((i * 5 + 3) & 0xFF)};
    return w;
}

W9Unit::W9Unit() : W9Unit(Config{}) {}

// The line is made first because the CspUnit is built on it; the image follows once there is
// memory to write to.
W9Unit::W9Unit(const Config& config) : m_line(std::make_unique<Line>()) {
    CspUnit::Config csp;
    csp.checksumStart = 3;
    csp.swapBytes = false;
    csp.memorySize = MEMORY_SIZE;
    csp.logCount = 0;
    m_csp = std::make_unique<CspUnit>(*m_line, csp);
    writeImage(config);
}

// The unit must stop using the line before the members are destroyed.
W9Unit::~W9Unit() {
    m_csp->stop();
}

// Tells only whether the pseudo-terminal could be opened; if not, devicePath() is empty.
bool W9Unit::started() const {
    return m_line->open();
}

std::string W9Unit::devicePath() const {
    return m_line->path();
}

// Four base-100 places, highest first: {12, 34, 56, 78} gives 12345678. The largest possible sum,
// 257575755, fits 32 bits.
std::uint32_t W9Unit::serialNumber(const std::array<std::uint8_t, 4>& g) {
    return g[0] * 1000000u + g[1] * 10000u + g[2] * 100u + g[3];
}

// Two codes share each name; an unknown code gives an empty string.
std::string W9Unit::modelName(std::uint8_t modelCode) {
    switch (modelCode) {
    case W9_FIRST:
    case W9_SECOND:
        return "W9";
    case Z9UD_FIRST:
    case Z9UD_SECOND:
        return "Z9UD";
    case V9_FIRST:
    case V9_SECOND:
        return "V9";
    default:
        return {};
    }
}

// The information block holds the model at 0, the version at 1 and 2, the serial groups at 3 to 6
// and the tail from 7 on.
void W9Unit::writeImage(const Config& config) {
    std::vector<std::uint8_t> info(DEV_INFO_SIZE);
    info[0] = config.modelCode;
    info[1] = config.versionMajor;
    info[2] = config.versionMinor;
    std::copy(config.serialGroups.begin(), config.serialGroups.end(), info.begin() + 3);
    std::copy(config.infoTail.begin(), config.infoTail.end(), info.begin() + 7);
    m_csp->setMemory(DEVICE_MODEL_OFFSET, info);
    setSettings(config.settings);
    setHistory(config.history);
    setWeather(config.weather);
}

// Replaces the model and the serial groups at the offsets writeImage uses, and leaves the version
// and the tail as they are.
void W9Unit::setIdentity(std::uint8_t modelCode, const std::array<std::uint8_t, 4>& serialGroups) {
    m_csp->setMemory(DEVICE_MODEL_OFFSET, {modelCode});
    m_csp->setMemory(DEVICE_MODEL_OFFSET + 3, {serialGroups.begin(), serialGroups.end()});
}

// Ten bytes in a fixed order; settings() fills its result by position, so a change here needs the
// same change there.
void W9Unit::setSettings(const W9SimSettings& s) {
    m_csp->setMemory(OFFSET_SETTINGS,
                     {s.altitudeUnit, s.clockMode, s.dateMode, s.icons, s.lights, s.pressureUnit, s.slopeUnit,
                      s.temperatureUnit, s.tones, s.verticalSpeedUnit});
}

W9SimSettings W9Unit::settings() const {
    const auto b = block(OFFSET_SETTINGS, SETTINGS_SIZE);
    return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]};
}

// Words are low byte first and follow the three date bytes without padding, so they start at the
// odd offsets 3, 5 and 9.
void W9Unit::setHistory(const W9SimHistory& h) {
    std::vector<std::uint8_t> b(HISTORY_SIZE);
    b[0] = h.highestYear;
    b[1] = h.highestMonth;
    b[2] = h.highestDay;
    putLow16(&b[3], h.value);
    putLow32(&b[5], h.value1);
    putLow32(&b[9], h.value2);
    // These two bytes are carried unchanged in both directions.
    b[13] = h.spare[0];
    b[14] = h.spare[1];
    b[15] = h.resetYear;
    b[16] = h.resetMonth;
    b[17] = h.resetDay;
    m_csp->setMemory(OFFSET_HISTORY_DATA, b);
}

// Decodes the unit's present memory, so the result includes writes made after setHistory.
W9SimHistory W9Unit::history() const {
    const auto b = block(OFFSET_HISTORY_DATA, HISTORY_SIZE);
    W9SimHistory h;
    h.highestYear = b[0];
    h.highestMonth = b[1];
    h.highestDay = b[2];
    h.value = low16(&b[3]);
    h.value1 = low32(&b[5]);
    h.value2 = low32(&b[9]);
    h.spare = {b[13], b[14]};
    h.resetYear = b[15];
    h.resetMonth = b[16];
    h.resetDay = b[17];
    return h;
}

// Byte 0 is `oldest`, and entry i starts at 1 + 3i with its value high byte first: entry 2 fills
// bytes 7 to 9. The entries are stored in array order and are not rotated by `oldest`.
void W9Unit::setWeather(const W9SimWeather& w) {
    std::vector<std::uint8_t> b(WEATHER_LOG_SIZE);
    b[0] = w.oldest;
    for (std::size_t i = 0; i < WEATHER_ENTRIES; ++i) {
        b[1 + 3 * i] = static_cast<std::uint8_t>(w.entries[i].value >> 8);
        b[2 + 3 * i] = static_cast<std::uint8_t>(w.entries[i].value & 0xFF);
        b[3 + 3 * i] = w.entries[i].byte;
    }
    m_csp->setMemory(OFFSET_WEATHER_LOG, b);
}

W9SimWeather W9Unit::weather() const {
    const auto b = block(OFFSET_WEATHER_LOG, WEATHER_LOG_SIZE);
    W9SimWeather w;
    w.oldest = b[0];
    // Must mirror setWeather, high byte first, so low16 does not fit here.
    for (std::size_t i = 0; i < WEATHER_ENTRIES; ++i)
        w.entries[i] = {static_cast<std::uint16_t>(b[1 + 3 * i] << 8 | b[2 + 3 * i]), b[3 + 3 * i]};
    return w;
}

std::vector<std::uint8_t> W9Unit::block(std::uint32_t address, std::size_t size) const {
    const auto memory = m_csp->memory();
    // The address is tested first, so the subtraction cannot wrap, and no sum of address and size
    // can overflow in the test. A range that does not fit gives an empty result.
    if (address > memory.size() || size > memory.size() - address)
        return {};
    return {memory.begin() + address, memory.begin() + static_cast<std::ptrdiff_t>(address + size)};
}

// Writes raw bytes past the typed setters, for images they cannot express.
void W9Unit::setMemory(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    m_csp->setMemory(address, bytes);
}

// Takes effect on bytes read or written from now on, without stopping the unit.
void W9Unit::setSilent(bool silent) {
    m_line->setSilent(silent);
}

std::size_t W9Unit::garbledBytes() const {
    return m_line->garbled();
}

} // namespace Norvak::Sim
