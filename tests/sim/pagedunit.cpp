/*
 * Simulates a serial device with a paged log memory behind a pseudo-terminal and builds the beat
 * streams stored in it. PagedUnit owns both ends of the pseudo-terminal and a CspUnit that talks
 * through Wire, which feeds it the set-up frames first and then the host's bytes. A derived class
 * lays logs out with writeChain and lists them with appendEntry; a delete request comes back the
 * other way, from Wire through onDelete to forget and writeList. Callers and the unit's thread
 * share the log list and page flags under m_mutex, and that thread must stop before they are
 * destroyed.
 */
#include "sim/pagedunit.h"
#include "sim/ptyio.h"

#include "sim/sampleencoder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <numeric>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace Norvak::Sim {

using namespace Q9Map;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t DELETE_LOG = 33;
constexpr std::uint8_t DELETE_ALL = 255;
constexpr std::uint32_t COUNTER_MODULUS = 65535;
// What erased memory holds.
constexpr std::uint8_t ERASED = 0xFF;
constexpr std::uint16_t RAW_STREAM = 0;
constexpr std::uint16_t COMPRESSED_STREAM = 1;

void putBe16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 8);
    at[1] = static_cast<std::uint8_t>(v & 0xFF);
}

std::uint8_t xorOf(const std::vector<std::uint8_t>& bytes, std::size_t end) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < end; ++i)
        x ^= bytes[i];
    return x;
}

// The layout is command, parameter length high byte first, parameters, then the XOR of the bytes
// before it: command 33 with the parameter 2 gives 33, 0, 1, 2, 34. One parameter thus makes 5
// bytes with the parameter at index 3, which carryOutDelete relies on.
std::vector<std::uint8_t> frame(std::uint8_t command, const std::vector<std::uint8_t>& params) {
    std::vector<std::uint8_t> f{command, static_cast<std::uint8_t>(params.size() >> 8),
                                static_cast<std::uint8_t>(params.size() & 0xFF)};
    f.insert(f.end(), params.begin(), params.end());
    f.push_back(xorOf(f, f.size()));
    return f;
}

} // namespace

// ---- beat streams ----

std::vector<std::uint16_t> SimBeats::intervals() const {
    std::vector<std::uint16_t> all;
    for (const auto& stretch : stretches)
        all.insert(all.end(), stretch.begin(), stretch.end());
    return all;
}

// With firstCount 1000, stretches {800, 810} and {790} and gap 700 the words are 1000, 1800, 2610,
// the mark 2609, then 3310, 4100 and the mark 4099. A stretch without intervals still gives one
// beat and a mark.
std::vector<std::uint16_t> SimBeats::counts() const {
    std::vector<std::uint16_t> v;
    std::uint32_t counter = firstCount % COUNTER_MODULUS;
    std::uint16_t mark = 0;
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        if (s > 0) {
            counter = (counter + gap) % COUNTER_MODULUS;
            // One below the mark would read as a second mark.
            if (static_cast<std::uint16_t>(counter + 1) == mark)
                counter = (counter + 1) % COUNTER_MODULUS;
        }
        v.push_back(static_cast<std::uint16_t>(counter));
        for (std::uint16_t interval : stretches[s]) {
            counter = (counter + interval) % COUNTER_MODULUS;
            v.push_back(static_cast<std::uint16_t>(counter));
        }
        mark = static_cast<std::uint16_t>(counter - 1);
        v.push_back(mark);
    }
    return v;
}

// Explicit words win over the stretches and the compressed flag, so they have to bring their own
// kind word. Otherwise only the counter words are packed; the kind word stays in front as it is.
std::vector<std::uint16_t> SimBeats::encode() const {
    if (words)
        return *words;
    const std::vector<std::uint16_t> values = counts();
    std::vector<std::uint16_t> stream{compressed ? COMPRESSED_STREAM : RAW_STREAM};
    if (compressed) {
        const std::vector<std::uint16_t> packed = SampleStreamEncoder::encode(values);
        stream.insert(stream.end(), packed.begin(), packed.end());
    } else {
        stream.insert(stream.end(), values.begin(), values.end());
    }
    return stream;
}

std::string SimBeats::check() const {
    for (const auto& stretch : stretches) {
        for (std::uint16_t interval : stretch) {
            // A step of 65534 would land one below the previous count and read as a lap mark;
            // 65535 would leave the count unchanged.
            if (interval == 0 || interval > 65533)
                return "beat intervals 1..65533 ms";
        }
    }
    if (gap == 0 || gap > 65533)
        return "gap 1..65533 ms";
    return {};
}

// ---- the line ----

// The unit's end of the pseudo-terminal. It first hands the unit its set-up
// frames and swallows their replies, carries out log deletions on the unit's
// list, and paces the line when a baud rate is set.
class PagedUnit::Wire : public Communication::IChannel {
public:
    Wire(int fd, PagedUnit& owner) : m_fd(fd), m_owner(owner) {}

    void attach(CspUnit* csp) { m_csp = csp; }

    // `replies` counts write calls, so set-up is done once that many writes have been swallowed.
    void preload(const std::vector<std::uint8_t>& bytes, std::size_t replies) {
        std::lock_guard lock(m_mutex);
        m_preload.assign(bytes.begin(), bytes.end());
        m_swallow = replies;
    }

    bool waitSetup(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_setupDone.wait_for(lock, limit, [this] { return m_swallow == 0; });
    }

    void setSilent(bool silent) { m_silent = silent; }
    void setBaudRate(unsigned baud) { m_baud = baud; }
    std::uint64_t lineBytes() const { return m_lineBytes; }
    void resetLineBytes() { m_lineBytes = 0; }

    bool setup(const std::uint8_t*, std::size_t) override { return true; }

    std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) override {
        {
            std::lock_guard lock(m_mutex);
            // Set-up bytes bypass the descriptor: they are neither paced nor counted in
            // m_lineBytes, and they get through even when no pseudo-terminal could be made.
            if (!m_preload.empty()) {
                const std::size_t got = std::min(n, m_preload.size());
                std::copy_n(m_preload.begin(), got, dest);
                m_preload.erase(m_preload.begin(), m_preload.begin() + static_cast<std::ptrdiff_t>(got));
                return got;
            }
        }
        if (m_fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return 0;
        }
        return readFor(m_fd, dest, n, timeoutMs, Hangup::EndRead, [this](std::size_t got) { arrived(got); });
    }

    bool write(const std::uint8_t* data, std::size_t n) override {
        {
            std::lock_guard lock(m_mutex);
            // Swallowed replies return before the deletion step, so a delete frame among the
            // set-up frames would not touch the list.
            if (m_swallow > 0) {
                if (--m_swallow == 0)
                    m_setupDone.notify_all();
                return true;
            }
        }
        std::vector<std::uint8_t> reply(data, data + n);
        // Comes before the silent check: a silent unit still deletes, it just does not answer.
        if (reply.size() == 5 && reply[0] == DELETE_LOG)
            carryOutDelete(reply);
        if (m_silent)
            return true;
        pace(reply.size());
        m_lineBytes += reply.size();
        return send(reply.data(), reply.size());
    }

private:
    // Bytes from the host take their time on the line; the unit cannot answer before the last one came.
    void arrived(std::size_t count) {
        m_lineBytes += count;
        // Copied once because another thread may set the rate to 0 between the test and the
        // division.
        if (const unsigned baud = m_baud; baud != 0)
            m_rxFree = std::max(m_rxFree, Clock::now()) + byteTimes(count, baud);
    }

    void pace(std::size_t count) {
        const unsigned baud = m_baud;
        if (baud == 0)
            return;
        // A reply starts when the request's last byte has arrived or the previous reply has left,
        // whichever is later.
        const Clock::time_point start = std::max({Clock::now(), m_rxFree, m_txFree});
        m_txFree = start + byteTimes(count, baud);
        std::this_thread::sleep_until(m_txFree);
    }

    // Ten bits a byte: 960 bytes at 9600 baud take one second. `baud` must not be 0.
    static Clock::duration byteTimes(std::size_t count, unsigned baud) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(count) * 10.0 / double(baud)));
    }

    // The unit's answer to a deletion: the number of the log it deleted, 0 when none.
    void carryOutDelete(std::vector<std::uint8_t>& reply) {
        CspUnit* csp = m_csp;
        if (!csp)
            return;
        const auto frames = csp->frames();
        if (frames.empty() || frames.back().size() != 5 || frames.back()[0] != DELETE_LOG)
            return;
        // The CspUnit's own result byte is replaced, so the check byte has to be made again over
        // the first four bytes.
        reply[3] = m_owner.onDelete(frames.back()[3]);
        reply[4] = xorOf(reply, 4);
    }

    bool send(const std::uint8_t* data, std::size_t n) { return writeAll(m_fd, data, n); }

    const int m_fd;
    PagedUnit& m_owner;
    std::atomic<CspUnit*> m_csp{nullptr};
    std::mutex m_mutex;
    std::condition_variable m_setupDone;
    std::deque<std::uint8_t> m_preload;
    std::size_t m_swallow = 0;
    std::atomic<bool> m_silent{false};
    std::atomic<unsigned> m_baud{0};
    std::atomic<std::uint64_t> m_lineBytes{0};
    // Only the unit's thread moves these.
    Clock::time_point m_rxFree{};
    Clock::time_point m_txFree{};
};

// ---- the paged unit ----

PagedUnit::PagedUnit(const Geometry& geometry, const CspUnit::Config& csp,
                     const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>& setup)
    : m_pageCount(geometry.pageCount), m_linkSize(geometry.linkSize), m_listSize(geometry.listSize),
      m_used(geometry.pageCount + 1, false) {
    // Stepping by a stride that shares no factor with the page count visits every page once: with
    // 2040 pages a stride of 7 gives 1, 8, 15 and so on. A stride of 6 would come back to page 1
    // after 340 pages, so 1 is used instead.
    const unsigned stride = std::gcd(geometry.pageStride, m_pageCount) == 1 ? geometry.pageStride : 1;
    for (unsigned k = 0; k < m_pageCount; ++k)
        m_order.push_back(static_cast<unsigned>((std::uint64_t(k) * stride) % m_pageCount) + 1);

    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    // The master is made non-blocking so that writeAll gets EAGAIN and can give up after its
    // one-second poll when the host stops reading.
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) == 0) {
        // The slave stays open here so the master never sees a hang-up while the program's port is closed.
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        m_path = name;
    } else {
        m_master = m_slave = -1;
    }

    // The order matters from here on: the set-up bytes must lie in the wire before CspUnit is
    // built on it, attach needs the finished CspUnit, and the log area is erased after the wait
    // for set-up.
    m_wire = std::make_unique<Wire>(m_master, *this);
    std::vector<std::uint8_t> bytes;
    for (const auto& [command, params] : setup) {
        const auto f = frame(command, params);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    m_wire->preload(bytes, setup.size());
    m_setupFrames = setup.size();

    CspUnit::Config config = csp;
    config.memorySize = geometry.memorySize;
    config.checksumStart = 0;
    config.swapBytes = true;
    // Every deletion is answered from the unit's own list (see Wire).
    config.logCount = 255;
    m_csp = std::make_unique<CspUnit>(*m_wire, config);
    m_wire->attach(m_csp.get());
    m_wire->waitSetup(std::chrono::seconds(10));
    m_csp->setMemory(LOG_DATA, std::vector<std::uint8_t>(std::size_t(m_pageCount) * PAGE_SIZE, ERASED));
}

PagedUnit::~PagedUnit() {
    // The unit's thread uses the descriptors and the wire, and m_wire is destroyed before m_csp
    // because it is declared after it, so the thread has to end first.
    m_csp->stop();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

void PagedUnit::setMemory(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    m_csp->setMemory(address, bytes);
}

std::vector<std::vector<std::uint8_t>> PagedUnit::hostFrames() const {
    auto frames = m_csp->frames();
    frames.erase(frames.begin(),
                 frames.begin() + static_cast<std::ptrdiff_t>(std::min(m_setupFrames, frames.size())));
    return frames;
}

std::size_t PagedUnit::hostFrameCount() const {
    const std::size_t all = m_csp->frameCount();
    return all > m_setupFrames ? all - m_setupFrames : 0;
}

void PagedUnit::faultAt(std::size_t index, CspUnit::Fault fault, unsigned delayMs) {
    // With two set-up frames, host frame 0 is the unit's frame 2.
    m_csp->faultAt(index + m_setupFrames, fault, delayMs);
}

void PagedUnit::setSilent(bool silent) {
    m_wire->setSilent(silent);
}

void PagedUnit::setBaudRate(unsigned baud) {
    m_wire->setBaudRate(baud);
}

std::uint64_t PagedUnit::lineBytes() const {
    return m_wire->lineBytes();
}

void PagedUnit::resetLineBytes() {
    m_wire->resetLineBytes();
}

// Follows the links in one copy of the memory. An erased link ends the walk too: 255 and 65535 lie
// beyond the page counts of 248 and 2040.
std::vector<unsigned> PagedUnit::chain(unsigned firstPage) const {
    const std::vector<std::uint8_t> mem = memory();
    std::vector<unsigned> pages;
    std::vector<bool> seen(m_pageCount + 1, false);
    for (unsigned p = firstPage; p != 0 && p <= m_pageCount && !seen[p];) {
        seen[p] = true;
        pages.push_back(p);
        const std::uint8_t* link = mem.data() + pageAddress(p) + PAGE_SIZE - m_linkSize;
        p = m_linkSize == 1 ? link[0] : (unsigned(link[0]) << 8 | link[1]);
    }
    return pages;
}

void PagedUnit::relinkLast(unsigned firstPage, unsigned toPage) {
    // Only memory changes: m_entries keeps the pages as written, so a later deletion still frees
    // the original ones. In a chain that loops, the last page is the one before the first repeat.
    const std::vector<unsigned> pages = chain(firstPage);
    if (pages.empty())
        return;
    std::vector<std::uint8_t> link(m_linkSize);
    if (m_linkSize == 1)
        link[0] = static_cast<std::uint8_t>(toPage);
    else
        putBe16(link.data(), static_cast<std::uint16_t>(toPage));
    m_csp->setMemory(pageAddress(pages.back()) + PAGE_SIZE - m_linkSize, link);
}

unsigned PagedUnit::pagesInUse() const {
    std::lock_guard lock(m_mutex);
    return static_cast<unsigned>(std::count(m_used.begin(), m_used.end(), true));
}

std::size_t PagedUnit::logCount() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

unsigned PagedUnit::firstPage(std::size_t i) const {
    std::lock_guard lock(m_mutex);
    return i < m_entries.size() ? m_entries[i].front() : 0;
}

// The search starts at the head of m_order each time, so a freed page goes out again before later
// ones. The caller holds m_mutex, since onDelete changes the flags from the unit's thread.
std::optional<unsigned> PagedUnit::allocatePage() {
    for (unsigned page : m_order) {
        if (!m_used[page]) {
            m_used[page] = true;
            return page;
        }
    }
    return std::nullopt;
}

// Only the flags change; the old bytes and links stay in memory until something overwrites them.
void PagedUnit::freePages(const std::vector<unsigned>& pages) {
    for (unsigned page : pages)
        m_used[page] = false;
}

// With two-byte links a page holds 512 - 2 - 2 = 508 bytes; from offset 46 the first holds 464, so
// two pages hold 972.
std::size_t PagedUnit::capacity(std::size_t pages, unsigned startOffset) const {
    if (pages == 0)
        return 0;
    const unsigned g = startOffset != 0 ? startOffset : m_linkSize;
    return (PAGE_SIZE - g - m_linkSize) + (pages - 1) * (PAGE_SIZE - 2 * m_linkSize);
}

std::vector<std::uint8_t> PagedUnit::streamBytes(const std::vector<std::uint16_t>& words,
                                                 std::uint16_t fill) const {
    if (words.empty())
        return {};
    const std::size_t perPage = (PAGE_SIZE - 2 * m_linkSize) / 2;
    std::vector<std::uint16_t> padded = words;
    // Rounds up to whole pages: with two-byte links a page takes 254 words, so 300 words become
    // 508, or 1016 bytes.
    padded.resize((words.size() + perPage - 1) / perPage * perPage, fill);
    std::vector<std::uint8_t> bytes(2 * padded.size());
    for (std::size_t i = 0; i < padded.size(); ++i)
        putBe16(&bytes[2 * i], padded[i]);
    return bytes;
}

// An empty vector means there was nothing to write, nullopt that the pages ran out. The caller
// holds m_mutex. `head` has to end before the payload's start, or the payload overwrites its tail.
std::optional<std::vector<unsigned>> PagedUnit::writeChain(const std::vector<std::uint8_t>& head,
                                                           unsigned startOffset,
                                                           const std::vector<std::uint8_t>& payload) {
    if (head.empty() && payload.empty())
        return std::vector<unsigned>{};
    std::size_t count = 1;
    while (capacity(count, startOffset) < payload.size())
        ++count;
    std::vector<unsigned> pages;
    // All pages are taken before the first byte is written: running out then only needs the flags
    // reset, and each page's successor is known when its link is written.
    for (std::size_t i = 0; i < count; ++i) {
        const auto page = allocatePage();
        if (!page) {
            freePages(pages);
            return std::nullopt;
        }
        pages.push_back(*page);
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> bytes(PAGE_SIZE, ERASED);
        unsigned g = m_linkSize;
        if (i == 0) {
            std::copy(head.begin(), head.end(), bytes.begin());
            g = startOffset != 0 ? startOffset : m_linkSize;
        } else {
            // The skipped first bytes: the page before, as a unit might keep it.
            if (m_linkSize == 1)
                bytes[0] = static_cast<std::uint8_t>(pages[i - 1]);
            else
                putBe16(bytes.data(), static_cast<std::uint16_t>(pages[i - 1]));
        }
        const std::size_t room = PAGE_SIZE - g - m_linkSize;
        const std::size_t take = std::min(room, payload.size() - std::min(at, payload.size()));
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(at), take, bytes.begin() + g);
        at += take;
        const unsigned next = i + 1 < count ? pages[i + 1] : 0;
        if (m_linkSize == 1)
            bytes[PAGE_SIZE - 1] = static_cast<std::uint8_t>(next);
        else
            putBe16(&bytes[PAGE_SIZE - 2], static_cast<std::uint16_t>(next));
        m_csp->setMemory(pageAddress(pages[i]), bytes);
    }
    return pages;
}

// The caller holds m_mutex, as writeList requires. On false the list is unchanged and the pages
// stay marked as used until the caller frees them.
bool PagedUnit::appendEntry(std::vector<unsigned> pages) {
    if (m_entries.size() >= m_listSize || pages.empty())
        return false;
    m_entries.push_back(std::move(pages));
    writeList();
    return true;
}

// Runs on the unit's thread, called from Wire::write, and takes m_mutex because a log may be added
// at the same time. The result goes into the reply.
std::uint8_t PagedUnit::onDelete(std::uint8_t number) {
    std::lock_guard lock(m_mutex);
    if (number == DELETE_ALL) {
        if (m_entries.empty())
            return 0;
        while (!m_entries.empty()) {
            freePages(m_entries.back());
            forget(m_entries.size() - 1);
            m_entries.pop_back();
        }
        writeList();
        return DELETE_ALL;
    }
    if (number == 0 || number > m_entries.size())
        return 0;
    // Log numbers start at 1 and close up after a deletion: with three logs, deleting 2 makes the
    // old 3 the new 2.
    const std::size_t i = number - 1u;
    freePages(m_entries[i]);
    forget(i);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    writeList();
    return number;
}

// Digit pairs 12, 34, 56 and 78 give 12345678; a byte above 99 would run into the pair before it.
std::uint32_t PagedUnit::serialNumber() const {
    const auto mem = memory();
    const std::uint8_t* sn = mem.data() + IDENTIFICATION_DATA;
    return sn[0] * 1000000u + sn[1] * 10000u + sn[2] * 100u + sn[3];
}

} // namespace Norvak::Sim
