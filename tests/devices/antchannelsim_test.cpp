/*
 * Drives a channel against a simulated receiver and checks both ends. Each test creates the
 * channel, configures it on the simulator's device path and then steers the simulator with button
 * presses, response codes and fault counts. Results come from the state and codes the channel
 * reports and from the frames and counters the simulator keeps. The tests wait for a counter or a
 * code before they compare values, because the simulator answers at its own pace. The long test
 * stacks a command protocol on the channel and holds the unit's memory against a local model.
 */
#include "devices/antchannelfixture.h"
#include "devices/protocol/cspprotocol.h"
#include "sim/antreceiver.h"
#include "sim/cspantunit.h"

#include <random>

namespace {

using namespace Norvak;
using namespace Norvak::AntTest;
using namespace Norvak::Communication;
using Norvak::Sim::AntReceiverSim;
using Norvak::Sim::AntSimStats;
using Norvak::Sim::AntSimTiming;
using Norvak::Sim::CspAntUnit;
using Norvak::Sim::CspUnit;

// What the set-up sends, in order: wait for the receiver, reset, wait again, version,
// capabilities, assign, channel id, period 6554, 2465 MHz, open, first broadcast.
const std::vector<Bytes> SET_UP_FRAMES{
    {0xA4, 0x02, 0x4D, 0x00, 0x3D, 0xD6},
    {0xA4, 0x01, 0x4A, 0x00, 0xEF},
    {0xA4, 0x02, 0x4D, 0x00, 0x3D, 0xD6},
    {0xA4, 0x02, 0x4D, 0x00, 0x3D, 0xD6},
    {0xA4, 0x02, 0x4D, 0x00, 0x54, 0xBF},
    {0xA4, 0x03, 0x42, 0x00, 0x10, 0x01, 0xF4},
    {0xA4, 0x05, 0x51, 0x00, 0x01, 0x00, 0x0A, 0x02, 0xF9},
    {0xA4, 0x03, 0x43, 0x00, 0x9A, 0x19, 0x67},
    {0xA4, 0x02, 0x45, 0x00, 0x41, 0xA2},
    {0xA4, 0x01, 0x4B, 0x00, 0xEE},
    {0xA4, 0x09, 0x4E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xE3},
};

// Passes everything on and keeps each frame written, as the unit should receive it.
class RecordingChannel final : public IChannel {
public:
    // Keeps a reference, so the wrapped channel must outlive the recorder.
    explicit RecordingChannel(IChannel& inner) : m_inner(inner) {}
    bool write(const std::uint8_t* data, std::size_t n) override {
        // Recorded before it is passed on, so a write that fails and its retry both appear in the
        // list.
        m_writes.emplace_back(data, data + n);
        return m_inner.write(data, n);
    }
    std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) override {
        return m_inner.read(dest, n, timeoutMs);
    }
    bool setup(const std::uint8_t* data, std::size_t n) override { return m_inner.setup(data, n); }
    const std::vector<Bytes>& writes() const { return m_writes; }

private:
    IChannel& m_inner;
    std::vector<Bytes> m_writes;
};

// Drops only neighbours that are equal: A, A, B, A becomes A, B, A. Order and later reappearances
// survive, so a lost or reordered command still shows.
std::vector<Bytes> withoutRepeats(const std::vector<Bytes>& frames) {
    std::vector<Bytes> out;
    for (const Bytes& f : frames)
        if (out.empty() || out.back() != f)
            out.push_back(f);
    return out;
}

class AntChannelSimTest : public Norvak::AntTest::AntSimFixture {
protected:
    bool simWaitFor(const std::function<bool(const AntSimStats&)>& condition) {
        return m_sim.waitFor(condition, LIMIT);
    }
};

TEST_F(AntChannelSimTest, SetUpOpensChannel0WithTheExactRequests) {
    makeChannel();
    ASSERT_TRUE(configure(m_sim.devicePath()));
    EXPECT_TRUE(isOpen());
    // Configuring can return before the simulator has read the broadcast, which has no answer.
    // Without this wait the frame list might lack its last entry.
    ASSERT_TRUE(simWaitFor([](const AntSimStats& s) { return s.broadcasts == 1; }));
    const std::vector<Bytes> frames = m_sim.hostFrames();
    ASSERT_GE(frames.size(), SET_UP_FRAMES.size());
    // The first wait for the receiver may take more than one version request.
    std::size_t first = 0;
    // Counts the leading version requests. With three of them first becomes 3, and the slice below
    // starts at index 2, so exactly one of them is compared with the list.
    while (first < frames.size() && frames[first] == SET_UP_FRAMES[0])
        ++first;
    ASSERT_GE(first, 1u);
    const std::vector<Bytes> rest(frames.begin() + static_cast<std::ptrdiff_t>(first - 1),
                                  frames.begin() +
                                      static_cast<std::ptrdiff_t>(first - 1 + SET_UP_FRAMES.size()));
    EXPECT_EQ(rest, SET_UP_FRAMES);
    const AntSimStats stats = m_sim.stats();
    EXPECT_TRUE(stats.channelOpen);
    // 6554 is 0x199A, sent low byte first as 0x9A, 0x19 in the period request.
    EXPECT_EQ(stats.channelPeriod, 6554);
    EXPECT_EQ(stats.resets, 1u);
    // The record of the port in use comes from the port list.
    ScopedEnv ports(PORTS_VARIABLE, "Norvak Vrex USB receiver=" + m_sim.devicePath());
    // The entry has the form name=path. The variable has to be set before this call, and the text
    // left of the equals sign comes back as the friendly name.
    const PortInfo info = channel().portInfo();
    EXPECT_EQ(info.m_portNumber, portNumberOf(m_sim.devicePath()));
    EXPECT_EQ(info.m_friendlyName, "Norvak Vrex USB receiver");
}

// Refuses one set-up request after the other and expects the configuration to stop with that
// request's text in the log. The last configuration shows that the same channel object can still
// be used after five failures.
TEST_F(AntChannelSimTest, RefusedSetUpRequestFailsTheConfiguration) {
    makeChannel();
    const struct {
        std::uint8_t id;
        const char* verifyText;
    } cases[] = {
        {MESG_ASSIGN_CHANNEL_ID, "assignChannel(CHANNEL_0, PARAMETER_TX_NOT_RX, ANT_NETWORK)"},
        {MESG_CHANNEL_ID_ID, "setChannelId(CHANNEL_0, DEVICE_NUMBER, DEVICE_TYPE, TRANSMISSION_TYPE)"},
        {MESG_CHANNEL_MESG_PERIOD_ID, "setChannelPeriod(CHANNEL_0, CHANNEL_PERIOD)"},
        {MESG_CHANNEL_RADIO_FREQ_ID, "setRFFrequency(CHANNEL_0, RF_FREQUENCY)"},
        {MESG_OPEN_CHANNEL_ID, "openChannel(CHANNEL_0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verifyText);
        m_sim.setResponseCode(c.id, Sim::INVALID_MESSAGE);
        EXPECT_FALSE(configure(m_sim.devicePath()));
        EXPECT_FALSE(isOpen());
        EXPECT_NE(logText().find(c.verifyText), std::string::npos);
        EXPECT_FALSE(m_sim.stats().channelOpen);
        // Clears the refusal again. If it stayed, the next round would already fail at this
        // earlier request and never reach its own.
        m_sim.setResponseCode(c.id, RESPONSE_NO_ERROR);
    }
    // A refused open request must not count as an opening either.
    EXPECT_EQ(m_sim.stats().channelOpens, 0u);
    ASSERT_TRUE(configure(m_sim.devicePath()));
    EXPECT_TRUE(m_sim.stats().channelOpen);
}

TEST_F(AntChannelSimTest, ButtonPressFindsTheUnitAndSixDroppedAcknowledgementsLoseIt) {
    makeChannel();
    ASSERT_TRUE(configure(m_sim.devicePath()));
    // Pings go out and fail while nobody listens; that reports nothing.
    ASSERT_TRUE(simWaitFor([](const AntSimStats& s) { return s.transfersFailed >= 3; }));
    EXPECT_TRUE(m_codes.codes().empty());

    m_sim.pressButton();
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_UNIT_FOUND}));

    // Five in a row are not enough.
    unsigned completed = m_sim.stats().transfersCompleted;
    m_sim.dropAcknowledgements(5);
    // One transfer may complete between the snapshot and the drop, so a single further completion
    // would not show that the five losses are over. Waiting for two makes that far less likely.
    ASSERT_TRUE(simWaitFor([&](const AntSimStats& s) { return s.transfersCompleted >= completed + 2; }));
    EXPECT_EQ(m_codes.codes(), (std::vector<std::uint32_t>{NOTIFY_UNIT_FOUND}));

    m_sim.dropAcknowledgements(6);
    // No second button press is needed: once the six losses are used up, the next acknowledged
    // transfer makes the unit count as found again.
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_UNIT_FOUND, NOTIFY_UNIT_LOST, NOTIFY_UNIT_FOUND}));
    EXPECT_EQ(m_codes.codes(),
              (std::vector<std::uint32_t>{NOTIFY_UNIT_FOUND, NOTIFY_UNIT_LOST, NOTIFY_UNIT_FOUND}));
}

// Command frames of 7 to 255 bytes go to the unit (writes of 1 to 248 bytes, reads) and
// replies of 7 to 255 bytes come back (write echoes, reads of 1 to 248 bytes), while the
// receiver repeats, breaks off and truncates the unit's bursts and loses transfers.
TEST_F(AntChannelSimTest, ThousandFramesCrossBothWaysByteExact) {
    // The test keeps its own shared pointer so that it can look at the unit's memory and frames at
    // the end.
    auto unit = std::make_shared<CspAntUnit>();
    m_sim.attachUnit(unit);
    m_sim.pressButton();
    makeChannel();
    ASSERT_TRUE(configure(m_sim.devicePath()));
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_UNIT_FOUND}));

    // Sits between protocol and channel, so it sees each command as the protocol wrote it, retries
    // included.
    RecordingChannel recorder(channel());
    std::int32_t retries = 0;
    TCspProtocol<unsigned char> csp(&recorder, 255, 255, true, 0, 10, 150, &retries);
    // The fixed seed repeats the same lengths, offsets and data with a given standard library,
    // which makes a failing frame number reproducible.
    std::mt19937 random(20240611);
    constexpr std::uint32_t AREA = 0x1000;
    constexpr std::uint32_t AREA_SIZE = 0x800;
    // Mirrors the unit's memory area. It starts as zeros because early reads can cover bytes that
    // no write has touched yet.
    Bytes model(AREA_SIZE, 0);

    for (int i = 0; i < 1000; ++i) {
        // Each fault occurs 25 times in 1000 rounds. The four remainders are odd, so the faults
        // are set just before reads, whose replies are the longer ones.
        switch (i % 40) {
        case 7:
            m_sim.repeatBursts(1);
            break;
        case 17:
            m_sim.failBursts(1);
            break;
        case 27:
            m_sim.truncateBursts(1);
            break;
        case 37:
            m_sim.dropAcknowledgements(1);
            break;
        default:
            break;
        }
        const std::uint32_t count = std::uniform_int_distribution<std::uint32_t>(1, 248)(random);
        // The upper limit keeps the access inside the area: 248 bytes start at 1800 at the latest,
        // and 1800 + 248 is 2048.
        const std::uint32_t offset =
            std::uniform_int_distribution<std::uint32_t>(0, AREA_SIZE - count)(random);
        if (i % 2 == 0) {
            Bytes data(count);
            for (auto& b : data)
                b = static_cast<std::uint8_t>(random());
            ASSERT_TRUE(csp.writeTo(AREA + offset, data.data(), count)) << "frame " << i;
            // Updated only after the write has succeeded, so the model never runs ahead of the
            // unit.
            std::copy(data.begin(), data.end(), model.begin() + offset);
        } else {
            Bytes got(count);
            ASSERT_TRUE(csp.readFrom(got.data(), AREA + offset, count)) << "frame " << i;
            ASSERT_EQ(got, Bytes(model.begin() + offset, model.begin() + offset + count)) << "frame " << i;
        }
    }
    const Bytes memory = unit->unit().memory();
    // Compares the whole area, including written bytes that no later read happened to cover.
    EXPECT_EQ(Bytes(memory.begin() + AREA, memory.begin() + AREA + AREA_SIZE), model);
    // Every command reached the unit as written, byte for byte and in order; a retried
    // command may have arrived more than once.
    EXPECT_EQ(withoutRepeats(unit->unit().frames()), withoutRepeats(recorder.writes()));
    const AntSimStats stats = m_sim.stats();
    // There are 500 reads and 500 writes, so these lower bounds prove that both kinds of reply
    // were really used. The 25 dropped acknowledgements explain the bound on failed transfers.
    EXPECT_GE(stats.unitBursts, 450u);
    EXPECT_GE(stats.unitAcknowledged, 450u);
    EXPECT_GE(stats.transfersFailed, 25u);
    EXPECT_GT(retries, 0);
}

TEST_F(AntChannelSimTest, UnpluggedReceiverIsFoundClosedByTheProbe) {
    makeChannel();
    ASSERT_TRUE(configure(m_sim.devicePath()));
    m_sim.pressButton();
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_UNIT_FOUND}));
    ASSERT_TRUE(m_sim.unplug());
    // Nothing is written here to provoke the failure; the channel has to notice the missing device
    // by itself within the wait.
    EXPECT_TRUE(SerialTest::waitUntil([&] { return !isOpen(); }));
    const std::uint8_t one = 1;
    EXPECT_FALSE(channel().write(&one, 1));
}

} // namespace
