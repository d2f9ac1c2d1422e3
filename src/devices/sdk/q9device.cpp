/*
 * Finds a unit behind a USB serial adapter and serves its logs, settings and other data, keeping
 * what it has read in Q9memory. The constructor runs open(), which searches the ports, picks the
 * variant in m_imp by the model byte and fetches the first page of each log. getLog() then follows
 * the page chains through readLogPages(): laps, beat stream and two extra streams, joined into one
 * TrLog that later calls get back without a new reading. Before a log is read from the unit,
 * checkDevice() compares the serial number and model with those stored by open(). Reasons for
 * failure go into the last error.
 */
#include "devices/sdk/q9device.h"

#include "devices/sdk/sampledecoder.h"
#include "devices/serial/portenumeration.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string>

namespace Norvak {

using namespace Q9Memory;
using Communication::CommPort;

namespace {

// These limits go to the protocol when it is built, before the model is known; chooseVariant()
// lowers them to the belt's values once a belt has answered.
constexpr std::uint32_t MAX_READ = 196;
constexpr std::uint32_t MAX_WRITE = 196;
constexpr std::uint32_t BELT_MAX_READ = 75;
constexpr std::uint32_t BELT_MAX_WRITE = 50;
constexpr std::uint8_t DELETE_ALL = 255;
// Words of a beat stream whose kind word is this are compressed.
constexpr std::uint16_t COMPRESSED_STREAM = 1;
// Lap records of this kind leave a mark in the beat stream.
constexpr std::uint8_t MARKED_LAP = 1;

// Numbers on the unit have their high byte first: 0x12, 0x34 gives 0x1234. Reading byte by byte
// works at odd addresses too, which the lap records need.
std::uint16_t be16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

// Word k of an extra stream; a stream that ends early repeats its last word.
std::uint16_t wordAt(const std::vector<std::uint16_t>& words, std::size_t k) {
    // A stream without words gives 0 at each position, since back() on an empty vector is
    // undefined. With the words {7, 9}, k = 1 and k = 5 both give 9.
    if (words.empty())
        return 0;
    return k < words.size() ? words[k] : words.back();
}

} // namespace

// The class declares m_settings, m_port and m_retryCount before m_protocol, because the protocol
// is built from the settings and the addresses of the other two; keep that order. The search runs
// with findRetries and findTimeoutMs, and open() sets the normal values once a unit is identified.
Q9Device::Q9Device(const Q9DeviceSettings& settings)
    : m_settings(settings), m_protocol(&m_port, MAX_READ, MAX_WRITE, true, 0, settings.findRetries,
                                       settings.findTimeoutMs, &m_retryCount) {
    open();
}

Q9Device::~Q9Device() {
    Q9memory.logs.clear();
    m_imp.reset();
}

void Q9Device::open() {
    m_port.configure(115200, 8, CommPort::ParNone, CommPort::Stop1);
    m_port.setHandshake(CommPort::HandShakeOff, false, 17, 19);

    std::array<std::uint8_t, 4> devInfo{};
    if (!findUnit(devInfo) || !chooseVariant(devInfo))
        return;
    m_protocol.setTimeout(m_settings.timeoutMs);
    m_protocol.setRetries(m_settings.retries);
    setLastError(TR_ERR_NONE);

    TrDeviceInfo& info = Q9memory.info;
    // info starts zeroed and strncpy gets one byte less than the field has, so the last byte stays
    // zero and a name that is cut still ends.
    std::strncpy(info.modelName, m_imp->name(), sizeof info.modelName - 1);
    info.deviceType = m_imp->modelCode();
    info.serial = readSerialNumber();
    std::copy(devInfo.begin() + 1, devInfo.end(), info.version);
    if (!VERIFY(
            m_protocol.readFrom(Q9memory.info.tiVersion, TEXAS_VERSION, sizeof Q9memory.info.tiVersion))) {
        setLastError(TR_ERR_READ_FAILED);
        return;
    }
    if (!m_imp->readStatus(Q9memory.status))
        return;
    const std::vector<std::uint16_t> pages = m_imp->readLogList();
    // An empty list means either no logs or a failed read. The last error, cleared above before
    // the first reading, tells the two apart.
    if (getLastError() != TR_ERR_NONE)
        return;
    // The order of this list is the numbering: an index passed to getLog() or deleteLog() is a
    // position here, and the unit is told that position plus one.
    for (std::uint16_t page : pages) {
        auto log = std::make_shared<Q9log>();
        log->firstPage = page;
        Q9memory.logs.push_back(std::move(log));
    }
}

// Leaves the port open and devInfo filled on success. Otherwise the error tells how far the search
// came: TR_ERR_PORT_NOT_OPEN when no adapter's name fitted, TR_ERR_NO_DEVICE when one fitted but
// did not open or answer.
bool Q9Device::findUnit(std::array<std::uint8_t, 4>& devInfo) {
    std::vector<Communication::PortInfo> ports;
    Communication::enumeratePorts(ports, true);
    setLastError(TR_ERR_PORT_NOT_OPEN);
    // A belt's adapter first, then any adapter of the maker's; never a Vrex receiver.
    for (int pass = 1; pass <= 2; ++pass) {
        for (const Communication::PortInfo& port : ports) {
            const std::string name = upperAscii(port.m_friendlyName);
            if (!contains(name, "NORVAK USB SERIAL PORT") || contains(name, "VREX"))
                continue;
            if (pass == 1 && !contains(name, "BELT"))
                continue;
            setLastError(TR_ERR_NO_DEVICE);
            if (m_port.open(port.m_portNumber) &&
                m_protocol.command(Communication::CspProtocol::GET_DEVICEVERSION, nullptr, 0, devInfo.data(),
                                   devInfo.size())) {
                TrDeviceInfo& info = Q9memory.info;
                info.portNumber = static_cast<std::uint8_t>(port.m_portNumber & 0xFF);
                std::strncpy(info.portName, port.m_friendlyName.c_str(), sizeof info.portName - 1);
                info.portName[sizeof info.portName - 1] = '\0';
                setLastError(TR_ERR_NONE);
                return true;
            }
            DebugTrace() << "Cannot find q9 device on COM" << port.m_portNumber << "\n";
            // The same m_port is used for the next candidate, so a port that gave no answer is
            // closed first.
            m_port.close();
        }
    }
    return false;
}

// devInfo[0] names the model, and the bytes after it are the firmware version. For a belt, 0 and
// 10 pick PVImp, while 0 and 11, or 1 and 0, pick NewPVImp.
bool Q9Device::chooseVariant(const std::array<std::uint8_t, 4>& devInfo) {
    const DevAbs::Context context{m_protocol, *this, m_settings};
    switch (devInfo[0]) {
    case MODEL_Q9:
        m_imp = std::make_unique<Q9Imp>(context);
        // The result is not needed to go on: a unit that leaves this question unanswered is still
        // accepted, with the version it did not give left out.
        VERIFY(
            m_protocol.command(Communication::CSP_GET_CSP_VERSION, nullptr, 0, &Q9memory.info.cspVersion, 1));
        return true;
    case MODEL_PULVAN:
        // The first belt firmware keeps the shorter log list.
        if (devInfo[1] == 0 && devInfo[2] < 11)
            m_imp = std::make_unique<PVImp>(context);
        else
            m_imp = std::make_unique<NewPVImp>(context);
        m_protocol.setMaxRead(BELT_MAX_READ);
        m_protocol.setMaxWrite(BELT_MAX_WRITE);
        return true;
    default:
        setLastError(TR_ERR_UNKNOWN_MODEL);
        return false;
    }
}

bool Q9Device::readMemory(std::uint8_t* data, std::uint32_t address, std::uint32_t size) {
    return VERIFY(m_protocol.readFrom(data, address, size));
}

// Each byte holds two decimal digits, so 12, 34, 56, 78 becomes 12345678. A failed read gives 0,
// which checkDevice() takes as no unit answering.
std::uint32_t Q9Device::readSerialNumber() {
    std::array<std::uint8_t, 4> sn{};
    if (!readMemory(sn.data(), IDENTIFICATION_DATA, sn.size()))
        return 0;
    return sn[0] * 1000000u + sn[1] * 10000u + sn[2] * 100u + sn[3];
}

// Tells only that a variant was chosen when the device was opened, and so that m_imp may be used.
// Whether the unit is still attached is a matter for checkDevice().
bool Q9Device::haveUnit() {
    if (m_imp)
        return true;
    setLastError(m_port.isOpen() ? TR_ERR_NO_DEVICE : TR_ERR_PORT_NOT_OPEN);
    return false;
}

bool Q9Device::validIndex(unsigned index) {
    if (VERIFY(index < Q9memory.logs.size()))
        return true;
    setLastError(TR_ERR_BAD_ARGUMENT);
    return false;
}

// Cached pages and log positions belong to one unit, so work with another one in its place must
// stop here. A serial number of 0 gives TR_ERR_NO_DEVICE; another number, or another model, gives
// TR_ERR_OTHER_DEVICE.
bool Q9Device::checkDevice() {
    const std::uint32_t serial = readSerialNumber();
    if (!m_port.isOpen()) {
        setLastError(TR_ERR_PORT_NOT_OPEN);
        return false;
    }
    std::array<std::uint8_t, 4> devInfo{};
    VERIFY(m_protocol.command(Communication::CspProtocol::GET_DEVICEVERSION, 0, 0, devInfo.data(),
                              devInfo.size()));
    if (serial == Q9memory.info.serial && devInfo[0] == Q9memory.info.deviceType)
        return true;
    setLastError(serial != 0 ? TR_ERR_OTHER_DEVICE : TR_ERR_NO_DEVICE);
    return false;
}

void Q9Device::reportProgress() {
    // With nothing expected the fraction is 0, which avoids a division by zero. Three pages read
    // of two expected would give 1.5 and is told as 1.0.
    const double fraction = m_pagesExpected == 0 ? 0.0 : double(m_pagesRead) / double(m_pagesExpected);
    // The expected count is an estimate; the fraction stays within what the callback expects.
    ITrDevice::notifyProgress(std::min(fraction, 1.0), m_stage);
}

unsigned Q9Device::readLink(const std::uint8_t* bytes, unsigned linkSize) const {
    return linkSize == 1 ? bytes[0] : be16(bytes);
}

// A page ends with the number of the next one, in linkSize() bytes, and 0 ends the chain. A first
// page of 0 therefore gives an empty destination and true. After a failure the destination may
// hold the pages read so far.
bool Q9Device::readLogPages(unsigned firstPage, std::vector<std::uint8_t>& destination,
                            unsigned startOffset) {
    const unsigned pageCount = m_imp->pageCount();
    const unsigned e = m_imp->linkSize();
    if (!VERIFY(pageCount <= PV_PAGE_COUNT)) {
        setLastError(TR_ERR_UNEXPECTED);
        return false;
    }
    destination.clear();
    // Pages count from 1, because 0 is the end of a chain, so the set needs one bit more than
    // there are pages.
    std::bitset<PV_PAGE_COUNT + 1> pagesRead;
    unsigned g = startOffset != 0 ? startOffset : e;
    // At least one content byte must lie between the start offset and the link. Otherwise toRead -
    // e, which is unsigned, could wrap around.
    if (!VERIFY(g + e < LOG_PAGE_SIZE)) {
        setLastError(TR_ERR_UNEXPECTED);
        return false;
    }
    std::array<std::uint8_t, LOG_PAGE_SIZE> pageBuf{};
    unsigned page = firstPage;
    while (page != 0) {
        if (!VERIFY(page <= pageCount)) {
            setLastError(TR_ERR_INVALID_DATA);
            return false;
        }
        // A chain that comes back to a page it passed would never end.
        if (!VERIFY(pagesRead.test(page) == false)) {
            setLastError(TR_ERR_PAGE_TWICE);
            return false;
        }
        const std::uint32_t addr = pageAddress(page) + g;
        // The read runs to the end of the page so that it brings the link along. With e = 2, a
        // page after the first gives its size less 4 bytes: two skipped at the front and two taken
        // by the link.
        const std::uint32_t toRead = LOG_PAGE_SIZE - g;
        if (!VERIFY(m_protocol.readFrom(pageBuf.data(), addr, toRead))) {
            setLastError(TR_ERR_READ_FAILED);
            return false;
        }
        ++m_pagesRead;
        reportProgress();
        destination.insert(destination.end(), pageBuf.begin(), pageBuf.begin() + (toRead - e));
        pagesRead.set(page);
        page = readLink(pageBuf.data() + toRead - e, e);
        // The start offset holds for the first page only, where header or laps begin at their own
        // place. Later pages start right after their first e bytes.
        g = e;
    }
    return true;
}

bool Q9Device::readWordStream(unsigned firstPage, std::vector<std::uint16_t>& words) {
    std::vector<std::uint8_t> bytes;
    if (!readLogPages(firstPage, bytes, 0))
        return false;
    // A last odd byte is dropped: 7 bytes make 3 words.
    words.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = be16(&bytes[2 * i]);
    return true;
}

bool Q9Device::getLogHeader(TrDeviceLogHeader& record, unsigned index) {
    if (!haveUnit() || !validIndex(index))
        return false;
    Q9log& log = *Q9memory.logs[index];
    // The raw header is read once and kept, but it is converted on each call, so convertHeader()
    // must bear being run again on a header it has already changed.
    if (!log.headerRead) {
        if (!checkDevice())
            return false;
        if (!VERIFY(log.firstPage <= m_imp->pageCount())) {
            setLastError(TR_ERR_INVALID_DATA);
            return false;
        }
        if (!VERIFY(m_protocol.readFrom(log.header.data(), pageAddress(log.firstPage), HEADER_SIZE))) {
            setLastError(TR_ERR_READ_FAILED);
            return false;
        }
        // Set only after a complete read, so a failed one is tried again on the next call.
        log.headerRead = true;
    }
    return m_imp->convertHeader(record, log.header);
}

// The laps start at LAP_OFFSET in the log's header page and run on along its chain. The number of
// marks found here is what beatIntervals() needs to know where the beat stream ends, so this must
// run first.
bool Q9Device::readLaps(Q9log& log, TrLogImp& imp, int& lapMarks) {
    lapMarks = 0;
    const unsigned count = m_imp->lapCount(log.header);
    if (count == 0)
        return true;
    std::vector<std::uint8_t> bytes;
    if (!readLogPages(log.firstPage, bytes, LAP_OFFSET))
        return false;
    // The pages usually hold more bytes than the laps fill, so the header's count sets the end. If
    // the chain is shorter than that count, only whole records are taken.
    const std::size_t whole = std::min<std::size_t>(count, bytes.size() / LAP_SIZE);
    for (std::size_t k = 0; k < whole; ++k) {
        const std::uint8_t* rec = bytes.data() + k * LAP_SIZE;
        TrDeviceLap lap{};
        lap.type = rec[0];
        lap.hour = rec[1];
        lap.minute = rec[2];
        lap.second = rec[3];
        lap.tenth = rec[4];
        lap.sample.word2 = be16(rec + 5);
        lap.q9Value1 = be16(rec + 7);
        lap.q9Value2 = be16(rec + 9);
        // 0xFF stands for no heart rate and is given out as 0.
        lap.sample.hr = rec[11] == 0xFF ? 0 : rec[11];
        lap.hrAvg = rec[12];
        // The whole distance; the sample keeps its low 16 bits.
        lap.distance = be16(rec + 13) * 10u;
        // A raw value of 7000 makes a distance of 70000, of which the sample keeps 70000 - 65536 =
        // 4464.
        lap.sample.word3 = static_cast<std::uint16_t>(lap.distance & 0xFFFF);
        if (lap.type == MARKED_LAP)
            ++lapMarks;
        imp.laps.push_back(lap);
    }
    return true;
}

// A stream of another kind is left as it is and counts as success. The words are replaced only
// after finish() accepts the whole stream, so a refusal leaves them unchanged. Word 0 keeps its
// value of 1, so a second call would try to decode the decoded values: call this once per stream.
bool Q9Device::expandBeatStream(std::vector<std::uint16_t>& words) {
    if (words.empty() || words[0] != COMPRESSED_STREAM)
        return true;
    std::vector<std::int32_t> values;
    SampleStreamDecoder decoder(values);
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!decoder.feed(words[i]))
            return false;
    }
    if (!decoder.finish())
        return false;
    // The kind word stays in front, so that beatIntervals() finds the first count at index 1 for
    // both kinds of stream.
    words.resize(1);
    words.reserve(1 + values.size());
    for (std::int32_t v : values)
        words.push_back(static_cast<std::uint16_t>(v));
    return true;
}

// Words are running counts and an interval is the difference of neighbours. With two lap marks,
// {0, 100, 200, 199, 300, 450} gives 100, then 199 marks a lap, 300 starts a new count, and 450
// gives 150. With one lap mark the stream ends at 199 and only 100 is left.
std::vector<std::uint16_t> Q9Device::beatIntervals(const std::vector<std::uint16_t>& words, int lapMarks) {
    std::vector<std::uint16_t> intervals;
    if (words.size() <= 2)
        return intervals;
    std::uint16_t prev = words[1];
    int marks = lapMarks;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::uint16_t cur = words[i];
        if (static_cast<std::uint16_t>(cur + 1) == prev) {
            if (--marks <= 0)
                break;
            if (i + 1 < words.size()) {
                // Two marks can follow each other, as in 200, 199, 198. The second must then be
                // seen by the loop as a mark of its own, so it is not skipped as a new start.
                if (static_cast<std::uint16_t>(words[i + 1] + 1) == cur) {
                    prev = cur;
                } else {
                    // The word after a mark starts a new count; it ends no interval.
                    ++i;
                    prev = words[i];
                }
            }
            continue;
        }
        // The unit's counter skips 0xFFFF when it wraps.
        intervals.push_back(static_cast<std::uint16_t>(prev < cur ? cur - prev : cur - 1 - prev));
        prev = cur;
    }
    return intervals;
}

// The returned pointer belongs to the entry in Q9memory.logs and is gone once deleteLog() removes
// that entry. A failure on the way leaves decoded false, so the next call starts again with a new
// TrLogImp, though a header already read is kept.
TrLog* Q9Device::getLog(unsigned index) {
    if (!haveUnit() || !validIndex(index))
        return nullptr;
    const std::shared_ptr<Q9log> entry = Q9memory.logs[index];
    Q9log& log = *entry;
    if (log.decoded)
        return log.trLog.get();

    // Counts the protocol's retries for this log alone; the sum is judged at the end.
    m_retryCount = 0;
    if (!checkDevice())
        return nullptr;
    auto imp = std::make_shared<TrLogImp>();
    // TrLog is given a plain pointer to this object, so the entry keeps a shared pointer to it
    // alongside.
    log.imp = imp;
    if (!getLogHeader(imp->header, index))
        return nullptr;

    m_stage = STAGE_LAPS;
    m_pagesRead = m_pagesExpected = 0;
    reportProgress();
    int lapMarks = 0;
    if (!readLaps(log, *imp, lapMarks))
        return nullptr;

    const TrDeviceLogHeader& h = imp->header;
    const std::uint32_t seconds = h.durationHours * 3600u + h.durationMinutes * 60u + h.durationSeconds;
    m_stage = STAGE_BEATS;
    // An estimate for the progress only: an hour gives 3600 / 255 = 14 pages.
    m_pagesExpected = seconds / 255;
    m_pagesRead = 0;
    reportProgress();
    std::vector<std::uint16_t> words;
    if (!readWordStream(readLink(log.header.data() + 8, m_imp->linkSize()), words))
        return nullptr;
    // Has to come before beatIntervals(), which expects plain counts after word 0.
    if (!VERIFY(expandBeatStream(words))) {
        setLastError(TR_ERR_INVALID_DATA);
        return nullptr;
    }
    imp->intervals = beatIntervals(words, lapMarks);

    const std::uint32_t expected = h.sampleInterval == 0 ? 0 : seconds / h.sampleInterval / 255 + 1;
    m_stage = STAGE_SECOND_STREAM;
    m_pagesExpected = expected;
    m_pagesRead = 0;
    reportProgress();
    std::vector<std::uint16_t> second;
    if (!readWordStream(m_imp->secondStreamPage(log.header), second))
        return nullptr;
    m_stage = STAGE_THIRD_STREAM;
    m_pagesRead = 0;
    reportProgress();
    std::vector<std::uint16_t> third;
    if (!readWordStream(log.header[7], third))
        return nullptr;
    m_pagesRead = m_pagesExpected = 0;

    const std::uint8_t every = log.header[6];
    if (every != 0) {
        // An hour, 2 minutes and 4 seconds with every = 2 gives 3724 / 2 = 1862 samples. The
        // streams may be shorter; wordAt() fills up the rest.
        const std::uint32_t count = (log.header[10] * 3600u + log.header[11] * 60u + log.header[12]) / every;
        // No stream holds more words than the whole log memory; a damaged header
        // could otherwise ask for close to a million samples per log.
        const std::uint32_t most = m_imp->pageCount() * ((LOG_PAGE_SIZE - 2 * m_imp->linkSize()) / 2);
        if (!VERIFY(count <= most)) {
            setLastError(TR_ERR_INVALID_DATA);
            return nullptr;
        }
        imp->samples.reserve(count);
        for (std::uint32_t k = 0; k < count; ++k)
            imp->samples.push_back({0, wordAt(third, k), wordAt(second, k)});
    }

    // A warning, not a failure: the log is still returned, so a caller may get a valid pointer
    // together with TR_ERR_BATTERY_LOW.
    if (m_retryCount > 3) {
        setLastError(TR_ERR_BATTERY_LOW);
        DebugTrace() << "Warning: Battery low\n";
    }
    log.trLog = std::make_shared<TrLog>(imp.get());
    log.decoded = true;
    return log.trLog.get();
}

unsigned Q9Device::getLogCount() {
    return static_cast<unsigned>(Q9memory.logs.size());
}

// An index of ~0u stands for all logs. The unit answers with the number of the log it deleted,
// counted from 1, and 0 means it deleted none.
bool Q9Device::deleteLog(unsigned index) {
    if (!haveUnit())
        return false;
    const bool all = index == ~0u;
    if (!all && !validIndex(index))
        return false;
    if (!checkDevice())
        return false;

    // Logs are named by their position, so a command repeated after a lost answer could reach a
    // different log. The guard lasts to the end of the method and covers the second command below
    // as well.
    Q9SingleAttempt once(m_protocol, m_settings.deleteTimeoutMs);
    std::uint8_t n = all ? DELETE_ALL : static_cast<std::uint8_t>(index + 1);
    std::uint8_t r = 0;
    const bool result = m_protocol.command(Communication::CSP_DELETE_LOG, &n, 1, &r, 1) && r != 0;
    auto& logs = Q9memory.logs;
    if (result) {
        // The list follows the unit's answer rather than the request: r = 3 removes the entry at
        // index 2, and all later logs move down by one index.
        if (all)
            logs.clear();
        else if (r - 1u < logs.size())
            logs.erase(logs.begin() + (r - 1));
    }
    // The last log gone: the unit's list is wiped as a whole, which a delete-all already did.
    if (!all && logs.empty()) {
        std::uint8_t everything = DELETE_ALL;
        m_protocol.command(Communication::CSP_DELETE_LOG, &everything, 1, &r, 1);
    }
    if (!result)
        setLastError(TR_ERR_WRITE_FAILED);
    return result;
}

bool Q9Device::getSettings(TrDeviceSettings& settings) {
    if (!haveUnit() || !checkDevice())
        return false;
    m_stage = STAGE_READ_SETTINGS;
    reportProgress();
    if (!m_imp->getSettings(settings)) {
        setLastError(TR_ERR_READ_FAILED);
        return false;
    }
    return true;
}

bool Q9Device::setSettings(const TrDeviceSettings& settings) {
    if (!haveUnit() || !checkDevice())
        return false;
    m_stage = STAGE_WRITE_SETTINGS;
    reportProgress();
    if (!m_imp->setSettings(settings)) {
        setLastError(TR_ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

bool Q9Device::getStatus(std::uint16_t& status) {
    // Uses the bytes read in open() and does not ask the unit again. Byte 1 is the high one: {255,
    // 40} gives 40 * 256 + 255 = 10495.
    status = static_cast<std::uint16_t>(Q9memory.status[0] | Q9memory.status[1] << 8);
    return true;
}

bool Q9Device::getHistory(TrDeviceHistory& history) {
    return haveUnit() && m_imp->getHistory(history);
}

bool Q9Device::resetHistory() {
    return haveUnit() && checkDevice() && m_imp->resetHistory();
}

bool Q9Device::getWeatherLog(TrDeviceWeatherLog& weatherLog) {
    if (!haveUnit() || !checkDevice())
        return false;
    // The weather is read from the unit once for the life of this object. The flag is set only
    // after success, so a failed read is tried again.
    if (!Q9memory.weatherRead) {
        if (!m_imp->getWeatherLog(Q9memory.weather))
            return false;
        Q9memory.weatherRead = true;
    }
    weatherLog = Q9memory.weather;
    return true;
}

bool Q9Device::getDevice(TrDeviceInfo& device) {
    device = Q9memory.info;
    return true;
}

bool Q9Device::writePersonalData(const std::uint8_t* buffer, unsigned length, unsigned offset) {
    return haveUnit() && m_imp->writePersonalData(buffer, length, offset);
}

bool Q9Device::readPersonalData(std::uint8_t* buffer, unsigned length, unsigned offset) {
    return haveUnit() && m_imp->readPersonalData(buffer, length, offset);
}

unsigned Q9Device::getPersonalDataMaxLength() {
    return m_imp ? m_imp->personalDataMaxLength() : 0;
}

bool Q9Device::getTime(TrDeviceTime& t) {
    return haveUnit() && m_imp->getTime(t);
}

bool Q9Device::setTime(const TrDeviceTime& t) {
    return haveUnit() && m_imp->setTime(t);
}

unsigned Q9Device::getVrexCount() {
    return haveUnit() ? m_imp->getVrexCount() : 0;
}

// For the Q9 variant, call getVrexCount() first: it reads the pairing list that the index refers
// to.
bool Q9Device::getVrex(TrDeviceVrex& vrex, unsigned index) {
    return haveUnit() && m_imp->getVrex(vrex, index);
}

// The pointer reaches into this object and ends with it. Timeouts, retries or limits changed
// through it also hold for the device's own commands.
Communication::TCspProtocol<unsigned char>* Q9Device::protocol() {
    return &m_protocol;
}

} // namespace Norvak
