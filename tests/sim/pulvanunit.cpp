/*
 * Simulates the Pulvan belt on top of PagedUnit: fixed blocks, a list of two-byte page numbers,
 * and logs made of one header page plus a chain of beat pages. The constructor fills the blocks
 * once the base has been given the settings and time frames. addLog writes the beats, then the
 * header that points to them, and appendEntry calls back into writeList; deletions reach forget
 * and writeList from the unit's thread. m_logs runs parallel to m_entries, so both change together
 * under m_mutex.
 */
#include "sim/pulvanunit.h"

#include <algorithm>

namespace Norvak::Sim {

using namespace Q9Map;

namespace {

constexpr std::uint8_t SET_SETTINGS = 35;
constexpr std::uint8_t SET_TIME = 17;
constexpr std::size_t NAME_SIZE = 20;

// 0.10 counts as old, 0.11 and 1.0 as new. The answer decides both the address and the size of the
// log list.
bool isNewFirmware(const std::array<std::uint8_t, 3>& firmware) {
    return !(firmware[0] == 0 && firmware[1] < 11);
}

CspUnit::Config beltCsp(const PulvanUnit::Config& config) {
    CspUnit::Config c;
    c.deviceVersion = {PULVAN_MODEL, config.firmware[0], config.firmware[1], config.firmware[2]};
    c.cspVersion = 0;
    return c;
}

} // namespace

// Links take two bytes because page numbers go up to 2040. The first list is written here because
// the base constructor cannot reach this class's writeList.
PulvanUnit::PulvanUnit(const Config& config)
    : PagedUnit(Geometry{PV_PAGE_COUNT, 2, isNewFirmware(config.firmware) ? NEW_PV_LIST_SIZE : PV_LIST_SIZE,
                         PV_MEMORY_SIZE, config.pageStride},
                beltCsp(config),
                {{SET_SETTINGS, {config.settings.begin(), config.settings.end()}},
                 {SET_TIME, {config.time.begin(), config.time.end()}}}),
      m_config(config) {
    setMemory(IDENTIFICATION_DATA, {config.serialDigits.begin(), config.serialDigits.end()});
    setMemory(BELT_STATUS, {config.status.begin(), config.status.end()});
    // A longer name is cut to 20 bytes and then has no closing zero; name() stops at 20 bytes for
    // that case.
    std::vector<std::uint8_t> name(NAME_SIZE, 0);
    std::copy_n(config.name.begin(), std::min(config.name.size(), NAME_SIZE), name.begin());
    setMemory(BELT_NAME, name);
    setMemory(TEXAS_VERSION, {config.tiVersion.begin(), config.tiVersion.end()});
    std::lock_guard lock(m_mutex);
    writeList();
}

PulvanUnit::~PulvanUnit() {
    // Deletions reach this object's list from the unit's thread: it ends first.
    m_csp->stop();
}

bool PulvanUnit::newFirmware() const {
    return isNewFirmware(m_config.firmware);
}

// Must match the list size given to PagedUnit, or addLog's check and appendEntry's would disagree.
std::size_t PulvanUnit::listCapacity() const {
    return newFirmware() ? NEW_PV_LIST_SIZE : PV_LIST_SIZE;
}

// Page 300 is stored as 1, 44; unused entries read 0xFFFF.
void PulvanUnit::writeList() {
    const std::size_t entries = listCapacity();
    std::vector<std::uint8_t> list(2 * entries, 0xFF);
    for (std::size_t i = 0; i < m_entries.size() && i < entries; ++i) {
        list[2 * i] = static_cast<std::uint8_t>(m_entries[i].front() >> 8);
        list[2 * i + 1] = static_cast<std::uint8_t>(m_entries[i].front() & 0xFF);
    }
    m_csp->setMemory(newFirmware() ? NEW_LOG_LIST : LOG_LIST, list);
}

void PulvanUnit::forget(std::size_t i) {
    if (i < m_logs.size())
        m_logs.erase(m_logs.begin() + static_cast<std::ptrdiff_t>(i));
}

std::string PulvanUnit::checkLog(const SimBeltLog& log) {
    // The header keeps the year in one byte counted from 2000.
    if (log.year < 2000 || log.year > 2255)
        return "start year 2000..2255";
    if (std::string why = log.beats.check(); !why.empty())
        return why;
    if (!log.beats.words && log.beats.stretches.size() > 1)
        return "a belt records one stretch of beats";
    return {};
}

bool PulvanUnit::addLog(const SimBeltLog& log) {
    if (!checkLog(log).empty())
        return false;
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= listCapacity())
        return false;
    // The beats go first because the header stores the number of their first page. If no page is
    // left for the header, the beat pages are given back.
    const auto beats = writeChain({}, 0, streamBytes(log.beats.encode(), 0xFFFF));
    if (!beats)
        return false;
    const unsigned beatPage = beats->empty() ? 0 : beats->front();
    const auto header = encodeHeader(log, beatPage);
    const auto first = writeChain({header.begin(), header.end()}, HEADER_SIZE, {});
    if (!first) {
        freePages(*beats);
        return false;
    }
    // The header page has to lead, as firstPage returns the entry's front. appendEntry finds room,
    // which was checked above under the same lock, and at least this one page.
    std::vector<unsigned> pages = *first;
    pages.insert(pages.end(), beats->begin(), beats->end());
    m_logs.push_back(log);
    appendEntry(std::move(pages));
    return true;
}

std::vector<SimBeltLog> PulvanUnit::logs() const {
    std::lock_guard lock(m_mutex);
    return m_logs;
}

// Read from the header in memory rather than from m_logs, so it shows any change made there
// through setMemory.
unsigned PulvanUnit::beatPage(std::size_t i) const {
    const unsigned page = firstPage(i);
    if (page == 0)
        return 0;
    const auto mem = memory();
    const std::uint8_t* h = mem.data() + pageAddress(page);
    return unsigned(h[8]) << 8 | h[9];
}

std::string PulvanUnit::name() const {
    const auto mem = memory();
    const char* at = reinterpret_cast<const char*>(mem.data() + BELT_NAME);
    return std::string(at, std::find(at, at + NAME_SIZE, '\0'));
}

std::array<std::uint8_t, HEADER_SIZE> PulvanUnit::encodeHeader(const SimBeltLog& log, unsigned beatPage) {
    std::array<std::uint8_t, HEADER_SIZE> h{};
    h[0] = static_cast<std::uint8_t>(log.year - 2000);
    h[1] = log.month;
    h[2] = log.day;
    h[3] = log.hour;
    h[4] = log.minute;
    h[5] = log.second;
    std::copy(log.bytes6to7.begin(), log.bytes6to7.end(), h.begin() + 6);
    h[8] = static_cast<std::uint8_t>(beatPage >> 8);
    h[9] = static_cast<std::uint8_t>(beatPage & 0xFF);
    h[10] = log.durationHours;
    h[11] = log.durationMinutes;
    h[12] = log.durationSeconds;
    std::copy(log.bytes33to35.begin(), log.bytes33to35.end(), h.begin() + 33);
    h[36] = log.limitUpper;
    h[37] = log.limitLower;
    std::copy(log.bytes38to45.begin(), log.bytes38to45.end(), h.begin() + 38);
    return h;
}

} // namespace Norvak::Sim
