#include "devices/protocol/antchannelimp.h"

#include "devices/protocol/antthread.h"
#include "devices/protocol/trnotification.h"
#include "os/thread.h"
#include "toolkit/debugtrace.h"

#include <algorithm>
#include <array>
#include <thread>

namespace Norvak {

using namespace Communication;

namespace {

// A reply frame is command, two length bytes, payload and check byte; only those with
// fewer payload bytes than this come in one acknowledged message.
constexpr std::size_t SHORT_REPLY_LIMIT = 4;
constexpr std::size_t REPLY_OVERHEAD = 4;
constexpr unsigned MAX_FAILED_TRANSFERS = 5;
constexpr auto POST_RETRY = std::chrono::milliseconds(1);

} // namespace

// ---- receiving ----

void AntChannelImp::notify(const CommPort::EventSet& events) {
    if (!m_thread || !running() || !(events & CommPort::EvReceived) || !m_open)
        return;
    if (m_readPending.exchange(true))
        return;
    const Os::TThreadAbs* self = Os::TThreadAbs::current();
    for (;;) {
        // A stopping ANT thread, or a port that is closing this thread, will never make room.
        if (!running() || m_thread->stopRequested() || !m_thread->isStarted() ||
            (self && self->stopRequested())) {
            m_readPending = false;
            return;
        }
        if (m_thread->post(&m_readJob))
            return;
        std::this_thread::sleep_for(POST_RETRY);
    }
}

void AntChannelImp::readInput() {
    m_readPending = false;
    std::array<std::uint8_t, READ_CHUNK> buffer{};
    while (running()) {
        const std::size_t n = m_port.read(buffer.data(), buffer.size(), 0);
        if (n == 0)
            return;
        parseInput(buffer.data(), n);
    }
}

void AntChannelImp::parseInput(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        switch (m_parser.push(bytes[i])) {
        case AntFrameParser::Status::Frame:
            handleMessage(m_parser.message());
            break;
        case AntFrameParser::Status::BadChecksum:
            dumpMessage("CheckSumError in msg", m_parser.frame(), m_parser.frameSize());
            break;
        case AntFrameParser::Status::Incomplete:
            break;
        }
    }
}

// Each layout is taken only from a message long enough for it (the decoders see to that).
void AntChannelImp::handleMessage(const AntMessage& m) {
    switch (m.id) {
    case MESG_RESPONSE_EVENT_ID:
        dumpMessage("ResponseMsg", m_parser.frame(), m_parser.frameSize());
        if (const auto r = decodeChannelResponse(m))
            handleResponse(*r);
        return;
    case MESG_ACKNOWLEDGED_DATA_ID:
        dumpMessage("AckData", m_parser.frame(), m_parser.frameSize());
        if (const auto a = decodeAcknowledgedData(m); a && !m_configuring && a->channel == CHANNEL_0)
            handleAcknowledged(*a);
        return;
    case MESG_BURST_DATA_ID:
        dumpMessage("BurstData", m_parser.frame(), m_parser.frameSize());
        if (const auto p = decodeBurstPacket(m); p && !m_configuring && p->channel == CHANNEL_0)
            handleBurst(*p);
        return;
    default:
        dumpMessage("OtherMsg", m_parser.frame(), m_parser.frameSize());
        return;
    }
}

void AntChannelImp::handleResponse(const AntChannelResponse& r) {
    if (r.channel != CHANNEL_0)
        return;
    if (m_awaitedId != 0 && r.messageId == m_awaitedId) {
        m_responseSeen = true;
        m_responseCode = r.code;
        m_awaitedId = 0;
        return;
    }
    if (!m_configuring && r.isEvent())
        handleEvent(r.code);
}

void AntChannelImp::handleEvent(std::uint8_t code) {
    switch (code) {
    case EVENT_TX:
        if (idleLongerThan(m_settings.pingIdle))
            sendAckData();
        return;
    case EVENT_TRANSFER_RX_FAILED:
        DebugTrace() << "EVENT_TRANSFER_RX_FAILED\n";
        resetBurst();
        return;
    case EVENT_TRANSFER_TX_COMPLETED:
        touch();
        if (m_lost) {
            m_lost = false;
            DebugTrace() << "Q5/7 device found\n";
            publishTrNotification(NOTIFY_UNIT_FOUND);
        }
        m_failedTransfers = 0;
        return;
    case EVENT_TRANSFER_TX_FAILED:
        if (m_lost)
            return;
        if (++m_failedTransfers > MAX_FAILED_TRANSFERS) {
            m_lost = true;
            DebugTrace() << "Q5/7 device lost\n";
            publishTrNotification(NOTIFY_UNIT_LOST);
        }
        return;
    default:
        return;
    }
}

// data[0] is the unit's sequence byte; the reply frame starts at data[1], its payload
// length at data[2], data[3].
void AntChannelImp::handleAcknowledged(const AntDataMessage& a) {
    touch();
    const std::size_t payload = (std::size_t{a.data[2]} << 8) | a.data[3];
    if (payload >= SHORT_REPLY_LIMIT)
        return; // such replies come as bursts
    deliver(a.data.data() + 1, payload + REPLY_OVERHEAD);
    // Whatever burst comes next is a new one, even when its sequence byte has come round again.
    m_lastBurstSequence = 0;
}

// The first packet's data are the unit's sequence byte and the start of the reply frame;
// the following packets carry eight more bytes of it each.
void AntChannelImp::handleBurst(const AntBurstPacket& p) {
    touch();
    if (p.sequence == 0) {
        if (p.data[0] == m_lastBurstSequence) {
            // The previous burst again: the rest of it is ignored.
            m_burstRemaining = 0;
            m_burst.clear();
        } else {
            m_lastBurstSequence = p.data[0];
            m_burstRemaining = ((std::size_t{p.data[2]} << 8) | p.data[3]) + REPLY_OVERHEAD;
            const std::size_t count = std::min(ANT_DATA_SIZE - 1, m_burstRemaining);
            m_burst.assign(p.data.begin() + 1, p.data.begin() + 1 + static_cast<std::ptrdiff_t>(count));
            m_burstRemaining -= count;
        }
    } else if (m_burstRemaining > 0) {
        const std::size_t count = std::min(ANT_DATA_SIZE, m_burstRemaining);
        m_burst.insert(m_burst.end(), p.data.begin(), p.data.begin() + static_cast<std::ptrdiff_t>(count));
        m_burstRemaining -= count;
    }
    if (!p.last)
        return;
    if (m_burstRemaining > 0) {
        resetBurst(); // ended with bytes missing: dropped whole
    } else if (!m_burst.empty()) {
        deliver(m_burst.data(), m_burst.size());
        m_burst.clear();
    }
}

void AntChannelImp::resetBurst() {
    m_burst.clear();
    m_burstRemaining = 0;
    m_lastBurstSequence = 0;
}

void AntChannelImp::deliver(const std::uint8_t* bytes, std::size_t n) {
    m_input.write_back(bytes, n);
}

std::size_t AntChannelImp::read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) {
    std::lock_guard<std::mutex> lock(m_readLock);
    return m_input.read_front(dest, n, timeoutMs);
}

// ---- facade ----

AntChannel::AntChannel(AntThread* thread, const std::atomic<bool>* running,
                       const AntChannelSettings& settings)
    : m_pImp(std::make_unique<AntChannelImp>(thread, running, settings)) {}

AntChannel::~AntChannel() = default;

bool AntChannel::configure(int portNumber) {
    return m_pImp->configure(portNumber);
}

bool AntChannel::isOpen() {
    return m_pImp->isOpen();
}

bool AntChannel::isAvailable(int portNumber) {
    return m_pImp->isAvailable(portNumber);
}

PortInfo AntChannel::portInfo() {
    return m_pImp->portInfo();
}

void AntChannel::tick() {
    m_pImp->tick();
}

void AntChannel::suspend() {
    m_pImp->suspend();
}

void AntChannel::detach() {
    m_pImp->detach();
}

void AntChannel::close() {
    m_pImp->close();
}

bool AntChannel::write(const std::uint8_t* data, std::size_t n) {
    return m_pImp->write(data, n);
}

std::size_t AntChannel::read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) {
    return m_pImp->read(dest, n, timeoutMs);
}

bool AntChannel::setup(const std::uint8_t*, std::size_t) {
    return true;
}

} // namespace Norvak
