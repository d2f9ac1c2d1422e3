/*
 * Builds the memory image of a simulated Q9 and stores logs in it as chains of pages. The
 * constructor passes geometry and identity to PagedUnit and then writes the fixed blocks. addLog
 * checks a log, writes its three streams, and then writes a header that names their first pages,
 * followed by the laps; the list in memory holds the first page of that last chain. m_logs keeps
 * the source values in step with the entries of the base class, and m_mutex guards both while a
 * log is added. The page and header getters read the image back, not m_logs.
 */
#include "sim/q9unit.h"

#include <algorithm>

namespace Norvak::Sim {

using namespace Q9Map;

namespace {

constexpr std::uint8_t SET_SETTINGS = 35;
// What erased memory holds.
constexpr std::uint8_t ERASED = 0xFF;

// High byte first: 0x1234 is stored as 12 34.
void putBe16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 8);
    at[1] = static_cast<std::uint8_t>(v & 0xFF);
}

} // namespace

// Only laps of kind 1 count; checkLog compares the result with the number of beat stretches.
unsigned SimQ9Log::markedLaps() const {
    return static_cast<unsigned>(
        std::count_if(laps.begin(), laps.end(), [](const SimQ9Lap& lap) { return lap.kind == 1; }));
}

// The step of 37 makes each value differ from the others, and the modulus keeps the extra byte in
// range: record 2 is 0x034A with extra 14.
std::array<SimWeatherRecord, WEATHER_RECORDS> defaultSimWeather() {
    std::array<SimWeatherRecord, WEATHER_RECORDS> records{};
    for (std::size_t k = 0; k < records.size(); ++k)
        records[k] = {static_cast<std::uint16_t>(0x0300 + 37 * k), static_cast<std::uint8_t>(k * 7 % 251)};
    return records;
}

Q9Unit::Q9Unit(const Config& config)
    : PagedUnit(Geometry{Q9_PAGE_COUNT, 1, Q9_LIST_SIZE, Q9_MEMORY_SIZE, config.pageStride},
                [&config] {
                    // This runs while the base is being built, before m_config exists, so it has
                    // to read the constructor's parameter.
                    CspUnit::Config c;
                    c.deviceVersion = {config.model, config.version[0], config.version[1], config.version[2]};
                    c.cspVersion = config.cspVersion;
                    c.deviceState = config.recording ? 1 : 0;
                    return c;
                }(),
                {{SET_SETTINGS, {config.settings.begin(), config.settings.end()}}}),
      m_config(config) {
    // The image needs m_config, so it can be written only after the base and the members are set
    // up.
    writeImage();
}

// Stopping in the base destructor would be too late, because m_logs is already gone by then.
Q9Unit::~Q9Unit() {
    // Deletions reach this object's list from the unit's thread: it ends first.
    m_csp->stop();
}

void Q9Unit::writeImage() {
    setMemory(IDENTIFICATION_DATA, {m_config.serialDigits.begin(), m_config.serialDigits.end()});
    setMemory(SETTINGS_EXTENSION, {m_config.extension.begin(), m_config.extension.end()});
    setMemory(PAIRED_VREX, {m_config.pairing.begin(), m_config.pairing.end()});
    setMemory(TEXAS_VERSION, {m_config.tiVersion.begin(), m_config.tiVersion.end()});
    setMemory(HISTORY, {m_config.history.begin(), m_config.history.end()});
    // The index byte comes first and each record takes three bytes, so record k starts at offset 1
    // + 3k: record 5 at offset 16.
    std::vector<std::uint8_t> weather{m_config.weatherNewest};
    for (const SimWeatherRecord& r : m_config.weather) {
        weather.push_back(static_cast<std::uint8_t>(r.value >> 8));
        weather.push_back(static_cast<std::uint8_t>(r.value & 0xFF));
        weather.push_back(r.extra);
    }
    setMemory(WEATHER_LOG_INDEX, weather);
    // writeList reads the entries and the page use, so the lock is taken before it, as in addLog.
    std::lock_guard lock(m_mutex);
    writeList();
}

// Rebuilds both tables in full from the present entries, so a removed log leaves no trace in
// either. The caller holds m_mutex.
void Q9Unit::writeList() {
    // Places past the last entry stay 0xFF, as in erased memory.
    std::vector<std::uint8_t> list(Q9_LIST_SIZE, ERASED);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        list[i] = static_cast<std::uint8_t>(m_entries[i].front());
    m_csp->setMemory(LOG_LIST, list);
    std::vector<std::uint8_t> table(PAGE_ALLOC_SIZE, 0);
    // Pages count from 1 but bits from 0, lowest bit first: page 10 is bit 1 of byte 1.
    for (unsigned page = 1; page <= pageCount(); ++page) {
        if (pageUsed(page))
            table[(page - 1) / 8] |= static_cast<std::uint8_t>(1u << ((page - 1) % 8));
    }
    m_csp->setMemory(LOG_PAGE_ALLOC_TABLE, table);
}

// Drops the source values of entry i, so that later indices still mean the same log in m_logs and
// in the list.
void Q9Unit::forget(std::size_t i) {
    if (i < m_logs.size())
        m_logs.erase(m_logs.begin() + static_cast<std::ptrdiff_t>(i));
}

// Returns the reason a log is refused, or an empty string. A log with three marked laps and two
// stretches is refused; one without marked laps may have a single stretch.
std::string Q9Unit::checkLog(const SimQ9Log& log) {
    // The header keeps the year as one byte counted from 2000, so 2255 is stored as 255.
    if (log.year < 2000 || log.year > 2255)
        return "start year 2000..2255";
    // The lap count has one byte in the header.
    if (log.laps.size() > 255)
        return "at most 255 laps";
    if (std::string why = log.beats.check(); !why.empty())
        return why;
    // Each marked lap leaves a mark; the last mark ends the stream.
    if (!log.beats.words && !log.beats.stretches.empty() &&
        log.beats.stretches.size() != std::max(1u, log.markedLaps()))
        return "one stretch of beats per marked lap, at least one";
    return {};
}

// The streams go first because the header must name their first pages. The lock is held from the
// capacity check to the new entry, so no other addLog can come between.
bool Q9Unit::addLog(const SimQ9Log& log) {
    if (!checkLog(log).empty())
        return false;
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= Q9_LIST_SIZE)
        return false;
    // Pages taken by the streams so far, kept so that a later failure can give them back.
    std::vector<unsigned> all;
    const auto stream = [&](const std::vector<std::uint16_t>& words,
                            std::uint16_t fill) -> std::optional<unsigned> {
        // No value means the chain could not be written. A chain without pages is a success and
        // gives 0, which is no page number since pages count from 1.
        const auto pages = writeChain({}, 0, streamBytes(words, fill));
        if (!pages)
            return std::nullopt;
        all.insert(all.end(), pages->begin(), pages->end());
        return pages->empty() ? 0u : pages->front();
    };
    // Extra streams end by repeating their last value to the page's end.
    const auto beat = stream(log.beats.encode(), 0xFFFF);
    // Each stream is tried only if the one before succeeded, so testing the third covers all three
    // and makes the dereferences below valid.
    const auto second = beat
                            ? stream(log.secondStream, log.secondStream.empty() ? 0 : log.secondStream.back())
                            : std::nullopt;
    const auto third =
        second ? stream(log.thirdStream, log.thirdStream.empty() ? 0 : log.thirdStream.back()) : std::nullopt;
    if (!third) {
        freePages(all);
        return false;
    }
    const auto header = encodeHeader(log, *beat, *second, *third);
    std::vector<std::uint8_t> laps;
    for (const SimQ9Lap& lap : log.laps) {
        const auto bytes = encodeLap(lap);
        laps.insert(laps.end(), bytes.begin(), bytes.end());
    }
    const auto first = writeChain({header.begin(), header.end()}, LAP_OFFSET, laps);
    if (!first) {
        freePages(all);
        return false;
    }
    // The header's chain has to lead, because writeList puts the front page of each entry into the
    // list.
    std::vector<unsigned> pages = *first;
    pages.insert(pages.end(), all.begin(), all.end());
    m_logs.push_back(log);
    appendEntry(std::move(pages));
    return true;
}

// The copy is made under the lock, so the caller can use it while logs come and go.
std::vector<SimQ9Log> Q9Unit::logs() const {
    std::lock_guard lock(m_mutex);
    return m_logs;
}

// Takes the bytes from the unit's memory; a log without a first page gives all zeros.
std::array<std::uint8_t, 46> Q9Unit::header(std::size_t i) const {
    std::array<std::uint8_t, 46> h{};
    const unsigned page = firstPage(i);
    if (page == 0)
        return h;
    const auto mem = memory();
    std::copy_n(mem.begin() + pageAddress(page), h.size(), h.begin());
    return h;
}

// The three page getters return 0 both for a stream without pages and for a log that is not there.
unsigned Q9Unit::beatPage(std::size_t i) const {
    return header(i)[8];
}

unsigned Q9Unit::secondPage(std::size_t i) const {
    return header(i)[9];
}

// The third stream's page is at byte 7, before those of the beats and the second stream.
unsigned Q9Unit::thirdPage(std::size_t i) const {
    return header(i)[7];
}

// Read from memory, so it shows later writes to this block, which config() does not.
std::array<std::uint8_t, 7> Q9Unit::extension() const {
    const auto mem = memory();
    std::array<std::uint8_t, 7> e{};
    std::copy_n(mem.begin() + SETTINGS_EXTENSION, e.size(), e.begin());
    return e;
}

// The offsets must agree with the page getters above, which read bytes 7 to 9. Words are stored
// high byte first.
std::array<std::uint8_t, HEADER_SIZE> Q9Unit::encodeHeader(const SimQ9Log& log, unsigned beatPage,
                                                           unsigned secondPage, unsigned thirdPage) {
    std::array<std::uint8_t, HEADER_SIZE> h{};
    h[0] = static_cast<std::uint8_t>(log.year - 2000);
    h[1] = log.month;
    h[2] = log.day;
    h[3] = log.hour;
    h[4] = log.minute;
    h[5] = log.second;
    h[6] = log.extraInterval;
    h[7] = static_cast<std::uint8_t>(thirdPage);
    h[8] = static_cast<std::uint8_t>(beatPage);
    h[9] = static_cast<std::uint8_t>(secondPage);
    h[10] = log.durationHours;
    h[11] = log.durationMinutes;
    h[12] = log.durationSeconds;
    h[13] = log.durationTenths;
    h[14] = static_cast<std::uint8_t>(log.laps.size());
    // Four words at offsets 15, 17, 19 and 21.
    for (std::size_t k = 0; k < 4; ++k)
        putBe16(&h[15 + 2 * k], log.deviceValues[k]);
    putBe16(&h[23], log.highestValue);
    std::copy(log.highestTime.begin(), log.highestTime.end(), h.begin() + 25);
    putBe16(&h[28], log.lowestValue);
    std::copy(log.lowestTime.begin(), log.lowestTime.end(), h.begin() + 30);
    h[33] = log.hrLow;
    h[34] = log.hrHigh;
    h[35] = log.hrAvg;
    h[36] = log.limitUpper;
    h[37] = log.limitLower;
    putBe16(&h[38], log.secondsAbove);
    putBe16(&h[40], log.secondsWithin);
    putBe16(&h[42], log.secondsBelow);
    // Fills bytes 44 and 45, the last two that header() returns: 512 becomes 02 00.
    putBe16(&h[44], log.distanceTens);
    return h;
}

// The single bytes fill offsets 0 to 4, and the words follow without padding at odd offsets, which
// is why they are written bytewise.
std::array<std::uint8_t, LAP_SIZE> Q9Unit::encodeLap(const SimQ9Lap& lap) {
    std::array<std::uint8_t, LAP_SIZE> b{lap.kind, lap.hours, lap.minutes, lap.seconds, lap.tenths};
    putBe16(&b[5], lap.word2);
    putBe16(&b[7], lap.value1);
    putBe16(&b[9], lap.value2);
    b[11] = lap.hrEnd;
    b[12] = lap.hrAvg;
    putBe16(&b[13], lap.distanceTens);
    return b;
}

} // namespace Norvak::Sim
