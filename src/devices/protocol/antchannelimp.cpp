#include "devices/protocol/antchannelimp.h"

#include "devices/protocol/antthread.h"
#include "toolkit/clock.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <array>
#include <thread>

namespace Norvak {

using namespace Communication;

namespace {

// The wrist units' channel: network, channel id, period (1/32768 s) and RF frequency (2400 + n MHz).
constexpr std::uint8_t ANT_NETWORK = 1;
constexpr std::uint16_t DEVICE_NUMBER = 1;
constexpr std::uint8_t DEVICE_TYPE = 10;
constexpr std::uint8_t TRANSMISSION_TYPE = 2;
constexpr std::uint16_t CHANNEL_PERIOD = 6554;
constexpr std::uint8_t RF_FREQUENCY = 65;

// The longest command frame a burst carries behind its sequence byte.
constexpr std::size_t MAX_FRAME = 255;
constexpr int REOPEN_CHECKS = 4;

constexpr auto CTS_FIRST_WAIT = std::chrono::microseconds(300);
constexpr auto CTS_EXTRA_WAIT = std::chrono::microseconds(100);
constexpr int CTS_MAX_EXTRA_WAITS = 100;
// Long waits look at the running flag this often, so a stop is not held up.
constexpr auto STOP_CHECK_SLICE = std::chrono::milliseconds(50);

std::int64_t monotonicTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SwToolkit::clock().monotonicNow().time_since_epoch())
        .count();
}

} // namespace

AntChannelImp::AntChannelImp(AntThread* thread, const std::atomic<bool>* running,
                             const AntChannelSettings& settings)
    : m_waitCallback(this, &AntChannelImp::waitClearToSend), m_thread(thread), m_running(running),
      m_settings(settings),
      m_protocol(&m_port, &m_waitCallback, static_cast<unsigned>(settings.replyTimeout.count())),
      m_readJob(this, &AntChannelImp::readInput) {
    m_burst.reserve(1000);
    touch();
    m_port.configure(115200, 8, CommPort::ParNone, CommPort::Stop1);
    m_port.setHandshake(CommPort::HandShakeHardware, false, 0x11, 0x13);
    m_port.addObserver(this);
}

AntChannelImp::~AntChannelImp() {
    m_port.removeObserver(this);
    close();
}

bool AntChannelImp::pauseWhileRunning(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (running()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, STOP_CHECK_SLICE));
    }
    return false;
}

void AntChannelImp::touch() {
    m_lastActivity = monotonicTicks();
}

bool AntChannelImp::idleLongerThan(std::chrono::milliseconds span) const {
    return monotonicTicks() - m_lastActivity.load() >
           std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
}

// ---- configuration ----

bool AntChannelImp::configure(int portNum) {
    m_open = false;
    if (!m_port.isOpen() || m_port.openOn() != portNum) {
        if (m_port.isOpen())
            m_port.close();
        m_port.open(portNum);
    }
    if (!VERIFY(portNum > 0 && m_port.openOn() == portNum))
        return false;

    DebugTrace() << "Start ANT configuration\n";
    const bool ok = checkConnection();
    DebugTrace() << "ANT configuration " << (ok ? "OK\n" : "FAILED\n");
    // Lost before open, so the download worker never sees an open link with a stale unit.
    m_lost = true;
    m_open = ok;
    if (!ok)
        m_port.close();
    return ok;
}

bool AntChannelImp::checkConnection() {
    m_parser.reset();
    m_sequence = 0;
    m_failedTransfers = 0;
    resetBurst();
    m_reopenCountdown = 0;
    m_channelOpen = false;
    m_open = false;
    m_lost = true;
    // Bytes of an earlier session answer nothing of this one.
    m_input.clear();

    m_configuring = true;
    const bool ok = runSetUp();
    m_configuring = false;
    return ok;
}

bool AntChannelImp::runSetUp() {
    if (!VERIFY(waitForReceiver()))
        return false;
    if (!VERIFY(m_protocol.reset()))
        return false;
    // The receiver restarts.
    if (!pauseWhileRunning(m_settings.resetPause))
        return false;
    if (!VERIFY(waitForReceiver()))
        return false;
    std::array<unsigned char, MESG_VERSION_SIZE> version{};
    if (!VERIFY(m_protocol.readVersion(version.data())))
        return false;
    std::array<unsigned char, MESG_CAPABILITIES_SIZE> capabilities{};
    if (!VERIFY(m_protocol.readCapabilities(capabilities.data())))
        return false;
    if (!VERIFY(assignChannel(CHANNEL_0, PARAMETER_TX_NOT_RX, ANT_NETWORK)))
        return false;
    if (!VERIFY(setChannelId(CHANNEL_0, DEVICE_NUMBER, DEVICE_TYPE, TRANSMISSION_TYPE)))
        return false;
    if (!VERIFY(setChannelPeriod(CHANNEL_0, CHANNEL_PERIOD)))
        return false;
    if (!VERIFY(setRFFrequency(CHANNEL_0, RF_FREQUENCY)))
        return false;
    if (!VERIFY(openChannel(CHANNEL_0)))
        return false;
    if (!VERIFY(sendBCData()))
        return false;
    return true;
}

bool AntChannelImp::waitForReceiver() {
    const unsigned saved = m_protocol.replyTimeout();
    m_protocol.setReplyTimeout(static_cast<unsigned>(m_settings.receiverWaitTimeout.count()));
    std::array<unsigned char, MESG_VERSION_SIZE> version{};
    bool success = false;
    for (int i = 0; i < m_settings.receiverWaitTries && !success && running(); ++i)
        success = m_protocol.readVersion(version.data());
    m_protocol.setReplyTimeout(saved);
    return VERIFY(success);
}

// ---- state ----

bool AntChannelImp::isOpen() {
    if (!m_open)
        return false;
    if (m_port.isOpen()) {
        // Both calls let a port whose device has vanished notice it and close itself.
        m_port.getCts();
        static const std::uint8_t nothing = 0;
        m_port.write(&nothing, 0);
    }
    // Only ever cleared here: a probe from the worker must not reopen a link under a set-up.
    if (!m_port.isOpen())
        m_open = false;
    return m_open;
}

bool AntChannelImp::isAvailable(int portNumber) {
    return m_port.isOpen() || m_port.isAvailable(portNumber);
}

PortInfo AntChannelImp::portInfo() {
    if (!isOpen())
        return {};
    return PortInfo(m_port.openOn());
}

void AntChannelImp::suspend() {
    DebugTrace() << "CHANNEL_0 closed\n";
    if (isOpen() && m_channelOpen)
        VERIFY(closeChannel(CHANNEL_0));
    m_reopenCountdown = REOPEN_CHECKS;
}

void AntChannelImp::tick() {
    if (!isOpen() || m_reopenCountdown <= 0)
        return;
    if (--m_reopenCountdown > 0)
        return;
    DebugTrace() << "CHANNEL_0 reopened\n";
    VERIFY(openChannel(CHANNEL_0));
    VERIFY(sendBCData());
}

void AntChannelImp::detach() {
    if (isOpen() && m_channelOpen)
        VERIFY(closeChannel(CHANNEL_0));
    m_port.removeObserver(this);
}

void AntChannelImp::close() {
    if (isOpen() && m_channelOpen)
        VERIFY(closeChannel(CHANNEL_0));
    m_open = false;
    if (m_port.isOpen())
        m_port.close();
}

// ---- requests ----

bool AntChannelImp::channelRequest(AntProtocol::Message message) {
    // Only the set-up may throw input away: later on it holds replies and events.
    if (m_configuring) {
        m_protocol.flushInput();
        m_parser.reset();
    }
    m_awaitedId = message[2];
    m_responseSeen = false;
    bool sent;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        sent = sendMessage(message, nullptr);
    }
    if (sent)
        awaitResponse();
    m_awaitedId = 0;
    return sent && m_responseSeen && m_responseCode == RESPONSE_NO_ERROR;
}

// Reads and parses input until the awaited response came or the reply time-out passed;
// what comes meanwhile is handled as always.
void AntChannelImp::awaitResponse() {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + m_settings.replyTimeout;
    std::array<std::uint8_t, READ_CHUNK> buffer{};
    while (!m_responseSeen && m_port.isOpen()) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return;
        std::size_t got = m_port.read(buffer.data(), 1, static_cast<unsigned>(left));
        if (got == 0)
            continue;
        got += m_port.read(buffer.data() + 1, buffer.size() - 1, 0);
        parseInput(buffer.data(), got);
    }
}

bool AntChannelImp::assignChannel(std::uint8_t channel, std::uint8_t type, std::uint8_t network) {
    return channelRequest(AntProtocol::assignChannelMessage(channel, type, network));
}

bool AntChannelImp::setChannelId(std::uint8_t channel, std::uint16_t deviceNumber, std::uint8_t deviceType,
                                 std::uint8_t transmissionType) {
    return channelRequest(AntProtocol::channelIdMessage(channel, deviceNumber, deviceType, transmissionType));
}

bool AntChannelImp::setChannelPeriod(std::uint8_t channel, std::uint16_t period) {
    return channelRequest(AntProtocol::channelPeriodMessage(channel, period));
}

bool AntChannelImp::setRFFrequency(std::uint8_t channel, std::uint8_t frequency) {
    return channelRequest(AntProtocol::rfFrequencyMessage(channel, frequency));
}

bool AntChannelImp::openChannel(std::uint8_t channel) {
    const bool ok = channelRequest(AntProtocol::openChannelMessage(channel));
    m_channelOpen = m_channelOpen || ok;
    return ok;
}

bool AntChannelImp::closeChannel(std::uint8_t channel) {
    const bool ok = channelRequest(AntProtocol::closeChannelMessage(channel));
    m_channelOpen = false;
    return ok;
}

// ---- sending ----

// Written as it stands, without emptying the input first: once set up, the input holds
// the unit's replies and the receiver's events.
bool AntChannelImp::sendMessage(AntProtocol::Message message, const char* label) {
    if (label)
        dumpMessage(label, message.data(), std::size_t{message[1]} + MESG_HEADER_SIZE);
    return m_protocol.send(message);
}

bool AntChannelImp::sendBCData() {
    if (m_reopenCountdown != 0)
        return false;
    const std::array<std::uint8_t, ANT_DATA_SIZE> zeros{};
    std::lock_guard<std::mutex> lock(m_sendLock);
    return sendMessage(AntProtocol::broadcastMessage(CHANNEL_0, zeros.data()), "sendBroadCastData");
}

// The ping: eight zero bytes, which no command frame starts with.
bool AntChannelImp::sendAckData() {
    if (m_reopenCountdown != 0)
        return false;
    touch();
    const std::array<std::uint8_t, ANT_DATA_SIZE> zeros{};
    std::lock_guard<std::mutex> lock(m_sendLock);
    return sendMessage(AntProtocol::acknowledgedMessage(CHANNEL_0, zeros.data()), "sendAckData");
}

bool AntChannelImp::write(const std::uint8_t* data, std::size_t n) {
    if (!isOpen() || m_lost)
        return false;
    if (n > 0 && !VERIFY(data != nullptr))
        return false;
    touch();
    if (n < ANT_DATA_SIZE) {
        std::array<std::uint8_t, ANT_DATA_SIZE> message{};
        message[0] = nextSequence();
        std::copy_n(data, n, message.begin() + 1);
        std::lock_guard<std::mutex> lock(m_sendLock);
        return sendMessage(AntProtocol::acknowledgedMessage(CHANNEL_0, message.data()),
                           "sendAcknowledgedData");
    }
    if (n > MAX_FRAME)
        return false;
    // Sequence byte and frame, filled up to whole packets.
    std::array<std::uint8_t, MAX_FRAME + 1> bytes{};
    bytes[0] = nextSequence();
    std::copy_n(data, n, bytes.begin() + 1);
    std::lock_guard<std::mutex> lock(m_sendLock);
    // The codec runs waitClearToSend before each packet.
    return m_protocol.sendBurstTransfer(CHANNEL_0, bytes.data(), (n + ANT_DATA_SIZE) / ANT_DATA_SIZE);
}

// The receiver takes a burst packet only every few hundred microseconds, and holds CTS
// off while its buffer is full.
void AntChannelImp::waitClearToSend() {
    std::this_thread::sleep_for(CTS_FIRST_WAIT);
    for (int extra = 0; extra < CTS_MAX_EXTRA_WAITS && !m_port.getCts(); ++extra)
        std::this_thread::sleep_for(CTS_EXTRA_WAIT);
}

// 0x21, 0x31, ..., 0xF1, 0x11, then round again: the low nibble 1 sets data apart from the ping.
std::uint8_t AntChannelImp::nextSequence() {
    const unsigned s = ++m_sequence;
    return static_cast<std::uint8_t>(((s % 15) + 1) * 16 + 1);
}

// Where a developer looks at the traffic; silent in the program.
void AntChannelImp::dumpMessage([[maybe_unused]] const char* label,
                                [[maybe_unused]] const std::uint8_t* bytes,
                                [[maybe_unused]] std::size_t count) {}

} // namespace Norvak
