#pragma once
#include "sim/cspunit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Sim {

// The memory of the Q9 wrist unit and the Pulvan belt: blocks at fixed
// addresses and a log area of 512-byte pages chained by page numbers (the last
// link-sized bytes of a page name the next page, 0 ends the chain). Page p
// (from 1) starts at LOG_DATA + (p - 1) * PAGE_SIZE. Multi-byte values are
// stored high byte first.
namespace Q9Map {
inline constexpr std::uint32_t BELT_STATUS = 70;
inline constexpr std::uint32_t IDENTIFICATION_DATA = 90;
inline constexpr std::uint32_t SETTINGS_EXTENSION = 115;
inline constexpr std::uint32_t BELT_NAME = 120;
inline constexpr std::uint32_t PAIRED_VREX = 200;
inline constexpr std::uint32_t PERSONAL_DATA = 200;
inline constexpr std::uint32_t TEXAS_VERSION = 240;
inline constexpr std::uint32_t HISTORY = 3400;
inline constexpr std::uint32_t WEATHER_LOG_INDEX = 3440;
inline constexpr std::uint32_t NEW_LOG_LIST = 3880;
inline constexpr std::uint32_t LOG_LIST = 4020;
inline constexpr std::uint32_t LOG_PAGE_ALLOC_TABLE = 4050;
inline constexpr std::uint32_t LOG_DATA = 4096;
inline constexpr std::uint32_t PAGE_SIZE = 512;

inline constexpr unsigned Q9_PAGE_COUNT = 248;
inline constexpr unsigned PV_PAGE_COUNT = 2040;
inline constexpr std::size_t Q9_MEMORY_SIZE = LOG_DATA + std::size_t(Q9_PAGE_COUNT) * PAGE_SIZE;
inline constexpr std::size_t PV_MEMORY_SIZE = LOG_DATA + std::size_t(PV_PAGE_COUNT) * PAGE_SIZE;

inline constexpr std::size_t HEADER_SIZE = 46;
inline constexpr std::uint32_t LAP_OFFSET = 60;
inline constexpr std::size_t LAP_SIZE = 15;
inline constexpr std::size_t Q9_LIST_SIZE = 30;
inline constexpr std::size_t PV_LIST_SIZE = 30;
inline constexpr std::size_t NEW_PV_LIST_SIZE = 100;
inline constexpr std::size_t WEATHER_RECORDS = 193;
inline constexpr std::size_t PAGE_ALLOC_SIZE = 31;
inline constexpr unsigned PERSONAL_DATA_SIZE = 3384;

inline constexpr std::uint8_t Q9_MODEL = 8;
inline constexpr std::uint8_t PULVAN_MODEL = 20;

inline constexpr std::uint32_t pageAddress(unsigned page) {
    return LOG_DATA + (page - 1) * PAGE_SIZE;
}
} // namespace Q9Map

// A beat stream as the units record it: after a word that tells its kind, the
// beat counter (milliseconds modulo 65535) at every beat; between stretches of
// beats a lap mark (one below the counter) and the counter at the next beat;
// a mark after the last stretch ends the stream.
struct SimBeats {
    // Milliseconds between beats, each 1..65533, per stretch.
    std::vector<std::vector<std::uint16_t>> stretches;
    std::uint16_t firstCount = 1000;
    // The time from the last beat of a stretch to the first of the next, which no interval carries.
    std::uint16_t gap = 700;
    bool compressed = false;
    // Stored as they stand instead of the stream the stretches make (word 0 included).
    std::optional<std::vector<std::uint16_t>> words;

    // The intervals a download should deliver.
    std::vector<std::uint16_t> intervals() const;
    // The counter words that follow the kind word.
    std::vector<std::uint16_t> counts() const;
    // The words as stored.
    std::vector<std::uint16_t> encode() const;
    // Empty when the stream can be stored; else the rule it breaks.
    std::string check() const;
};

// A unit on a pseudo-terminal that answers the command protocol over a memory
// with a paged log area: the Q9 and the Pulvan belt build on it. The program
// opens devicePath() as its serial port. The unit deletes logs from its list on
// request, can fall silent, and can pace its line at a baud rate (10 bits a
// byte, both ways) so that a pseudo-terminal is no faster than the cable.
class PagedUnit {
public:
    virtual ~PagedUnit();
    PagedUnit(const PagedUnit&) = delete;
    PagedUnit& operator=(const PagedUnit&) = delete;

    // Empty when the pseudo-terminal could not be made.
    const std::string& devicePath() const { return m_path; }
    // The entry that lists this unit's port under `friendlyName` in the ports variable.
    std::string portEntry(const std::string& friendlyName) const { return friendlyName + "=" + m_path; }

    std::vector<std::uint8_t> memory() const { return m_csp->memory(); }
    void setMemory(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    std::array<std::uint8_t, 14> settingsBlock() const { return m_csp->settings(); }
    std::array<std::uint8_t, 6> time() const { return m_csp->time(); }
    // The serial number the identification block holds, as four decimal digit pairs.
    std::uint32_t serialNumber() const;

    // The frames the host sent, whole and in order.
    std::vector<std::vector<std::uint8_t>> hostFrames() const;
    std::size_t hostFrameCount() const;
    // The reply to host frame `index` (counted over all host frames) suffers `fault`.
    void faultAt(std::size_t index, CspUnit::Fault fault, unsigned delayMs = 0);
    // The unit takes requests (and carries them out) but sends nothing back.
    void setSilent(bool silent);
    // 0: as fast as the pseudo-terminal goes.
    void setBaudRate(unsigned baud);
    // Bytes that went over the line, both ways, since the last reset.
    std::uint64_t lineBytes() const;
    void resetLineBytes();

    unsigned pageCount() const { return m_pageCount; }
    unsigned linkSize() const { return m_linkSize; }
    // The pages of the chain from `firstPage`, as the links stand (stops at a page met twice).
    std::vector<unsigned> chain(unsigned firstPage) const;
    // The last page of the chain from `firstPage` links to `toPage` instead.
    void relinkLast(unsigned firstPage, unsigned toPage);
    unsigned pagesInUse() const;
    std::size_t logCount() const;
    // The first page of log i in list order.
    unsigned firstPage(std::size_t i) const;

protected:
    struct Geometry {
        unsigned pageCount = 0;
        unsigned linkSize = 1;
        std::size_t listSize = 0;
        std::size_t memorySize = 0;
        // Free pages are handed out in steps of this many, so chains jump around.
        unsigned pageStride = 1;
    };

    // `setup` frames (command, parameters) run through the unit before the host comes.
    PagedUnit(const Geometry& geometry, const CspUnit::Config& csp,
              const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>& setup);

    // Writes `head` at the start of a new chain's first page and `payload` from
    // `startOffset` (0: past the link-sized first bytes) on, the other pages
    // past their first link-sized bytes. The pages used, first page first;
    // empty when head and payload are empty or the memory is full.
    std::optional<std::vector<unsigned>> writeChain(const std::vector<std::uint8_t>& head,
                                                    unsigned startOffset,
                                                    const std::vector<std::uint8_t>& payload);
    // Payload bytes that `pages` pages hold from `startOffset`.
    std::size_t capacity(std::size_t pages, unsigned startOffset) const;
    // Words that a stream chain of whole pages holds: `words` padded with `fill`.
    std::vector<std::uint8_t> streamBytes(const std::vector<std::uint16_t>& words, std::uint16_t fill) const;
    void freePages(const std::vector<unsigned>& pages);
    // Appends a log whose pages are `pages` (the first is the one listed).
    bool appendEntry(std::vector<unsigned> pages);
    // The list and page bookkeeping into memory; the caller holds m_mutex.
    virtual void writeList() = 0;
    // Log i left the list; the caller holds m_mutex.
    virtual void forget(std::size_t i) = 0;
    bool pageUsed(unsigned page) const { return m_used[page]; }

    mutable std::mutex m_mutex;
    std::unique_ptr<CspUnit> m_csp;
    // Per log in list order: every page it uses, the listed one first.
    std::vector<std::vector<unsigned>> m_entries;

private:
    class Wire;
    std::uint8_t onDelete(std::uint8_t number);
    std::optional<unsigned> allocatePage();

    unsigned m_pageCount;
    unsigned m_linkSize;
    std::size_t m_listSize;
    std::vector<unsigned> m_order;
    std::vector<bool> m_used;
    std::size_t m_setupFrames = 0;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::unique_ptr<Wire> m_wire;
};

} // namespace Norvak::Sim
