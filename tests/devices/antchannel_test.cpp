#include "devices/antchannelfixture.h"
#include "devices/fakeantreceiver.h"
#include "devices/serial/posixcommport.h"

#include <future>
#include <set>
#include <thread>

namespace {

using namespace Norvak;
using namespace Norvak::AntTest;
using namespace Norvak::Communication;

const Bytes CLOSE_REQUEST{0xA4, 0x01, 0x4C, 0x00, 0xE9};
const Bytes OPEN_REQUEST{0xA4, 0x01, 0x4B, 0x00, 0xEE};
const Bytes BROADCAST{0xA4, 0x09, 0x4E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xE3};
const Bytes PING{0xA4, 0x09, 0x4F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xE2};

bool isDataMessage(const Bytes& f) {
    return f.size() > 2 && (f[2] == MESG_ACKNOWLEDGED_DATA_ID || f[2] == MESG_BURST_DATA_ID);
}

std::vector<Bytes> dataMessages(const std::vector<Bytes>& frames) {
    std::vector<Bytes> out;
    for (const Bytes& f : frames)
        if (isDataMessage(f))
            out.push_back(f);
    return out;
}

// Holds the ANT thread in one job until released, so input piles up unparsed.
class Blocker final : public SwToolkit::FunctorAbs {
public:
    void operator()() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_running = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, LIMIT, [this] { return m_released; });
    }
    bool waitRunning() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, LIMIT, [this] { return m_running; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_running = false;
    bool m_released = false;
};

class Nothing final : public SwToolkit::FunctorAbs {
public:
    void operator()() override {}
};

// A job that is posted without waiting for it; the test waits later.
class PostedJob final : public SwToolkit::FunctorAbs {
public:
    explicit PostedJob(std::function<void()> work) : m_work(std::move(work)) {}
    void operator()() override {
        m_work();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }
    bool waitDone() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, LIMIT, [this] { return m_done; });
    }

private:
    std::function<void()> m_work;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
};

// The threads on which the channel probed its port.
struct ProbeLog {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::size_t count = 0;
};

// The POSIX port with one addition: the zero-length write, which only the channel's
// probe makes, records the thread it runs on. Settings, state and events pass through.
class ProbeRecordingPort final : public CommPortAbs {
public:
    explicit ProbeRecordingPort(std::shared_ptr<ProbeLog> log) : m_log(std::move(log)), m_relay(this) {
        m_inner.addObserver(&m_relay);
    }
    ~ProbeRecordingPort() override {
        m_inner.removeObserver(&m_relay);
        m_inner.close();
    }

    bool write(const std::uint8_t* data, std::size_t n) override {
        if (n == 0) {
            std::lock_guard<std::mutex> lock(m_log->mutex);
            m_log->threads.insert(std::this_thread::get_id());
            ++m_log->count;
        }
        return synced(m_inner.write(data, n));
    }
    std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) override {
        return synced(m_inner.read(dest, n, timeoutMs));
    }
    bool open(const char* fileName) override {
        const Configuration c = configuration();
        const Handshake h = handshake();
        m_inner.configure(c.m_baudRate, c.m_dataBits, c.m_parity, c.m_stopBits);
        m_inner.setHandshake(h.m_handshake, h.m_halfDuplex, h.m_xonChar, h.m_xoffChar);
        return synced(m_inner.open(fileName));
    }
    bool isAvailable(const char* fileName) override { return m_inner.isAvailable(fileName); }
    bool close() override { return synced(m_inner.close()); }
    std::size_t bytesAvailable() override { return synced(m_inner.bytesAvailable()); }
    void flushInput() override {
        m_inner.flushInput();
        synced(true);
    }
    bool setRts(bool on) override { return synced(m_inner.setRts(on)); }
    bool setDtr(bool on) override { return synced(m_inner.setDtr(on)); }
    bool getCts() override { return synced(m_inner.getCts()); }
    bool getDsr() override { return synced(m_inner.getDsr()); }
    bool doConfigurate() override {
        const Configuration c = configuration();
        return synced(m_inner.configure(c.m_baudRate, c.m_dataBits, c.m_parity, c.m_stopBits));
    }
    bool doSetHandshaking() override {
        const Handshake h = handshake();
        return synced(m_inner.setHandshake(h.m_handshake, h.m_halfDuplex, h.m_xonChar, h.m_xoffChar));
    }
    bool buildFileName(char* fileName, std::size_t nameSize, int portNumber) override {
        return m_inner.buildFileName(fileName, nameSize, portNumber);
    }

private:
    // Hands on the events of the inner port, which arrive on its threads.
    struct Relay final : CommPort::Observer {
        explicit Relay(ProbeRecordingPort* port) : port(port) {}
        void notify(const CommPort::EventSet& events) override { port->notifyObservers(events); }
        ProbeRecordingPort* port;
    };

    // The inner port opens, fails and closes itself; this one reports what it did.
    template <class T> T synced(T result) {
        m_open = m_inner.isOpen();
        m_portNumber = m_inner.portNumber();
        m_lastError = m_inner.lastError();
        return result;
    }

    std::shared_ptr<ProbeLog> m_log;
    Communication::PosixCommPort m_inner;
    Relay m_relay;
};

class AntChannelTest : public AntChannelFixture {
protected:
    // A configured channel whose unit has answered once (code 3).
    void openWithUnit() {
        makeChannel();
        ASSERT_TRUE(configure(m_rx.path()));
        ASSERT_TRUE(m_rx.send(channelEvent(EVENT_TRANSFER_TX_COMPLETED)));
        ASSERT_TRUE(m_codes.waitForRun({NOTIFY_UNIT_FOUND}));
        // The set-up ends with a broadcast nobody answers: wait until the receiver
        // has it, so that a count taken next does not see it arrive late.
        ASSERT_TRUE(SerialTest::waitUntil([&] {
            const std::vector<Bytes> f = m_rx.frames();
            return !f.empty() && f.back() == BROADCAST;
        }));
    }
    // A short reply that tells the test that everything sent before it was parsed.
    Bytes sendMarker() {
        static std::uint8_t n = 0;
        const Bytes frame = cspReply(0x10, {++n});
        EXPECT_TRUE(m_rx.send(acknowledgedReply(0x52, frame)));
        return frame;
    }

    FakeReceiver m_rx;
};

TEST_F(AntChannelTest, ResponseMustEchoTheRequestAndCarryCodeZero) {
    makeChannel();
    m_rx.setResponse(MESG_ASSIGN_CHANNEL_ID, MESG_CHANNEL_MESG_PERIOD_ID, RESPONSE_NO_ERROR);
    EXPECT_FALSE(configure(m_rx.path()));
    EXPECT_NE(logText().find("assignChannel(CHANNEL_0, PARAMETER_TX_NOT_RX, ANT_NETWORK)"),
              std::string::npos);
    EXPECT_FALSE(isOpen());

    m_rx.setResponse(MESG_ASSIGN_CHANNEL_ID, MESG_ASSIGN_CHANNEL_ID, RESPONSE_NO_ERROR);
    m_rx.setResponse(MESG_CHANNEL_RADIO_FREQ_ID, MESG_CHANNEL_RADIO_FREQ_ID, 0x28);
    EXPECT_FALSE(configure(m_rx.path()));
    EXPECT_NE(logText().find("setRFFrequency(CHANNEL_0, RF_FREQUENCY)"), std::string::npos);

    // Events that come before the response are skipped, not taken for it.
    m_rx.setResponse(MESG_CHANNEL_RADIO_FREQ_ID, MESG_CHANNEL_RADIO_FREQ_ID, RESPONSE_NO_ERROR);
    m_rx.setEventBeforeResponses(true);
    EXPECT_TRUE(configure(m_rx.path()));
    EXPECT_TRUE(isOpen());
}

TEST_F(AntChannelTest, TransferEventsFindAndLoseTheUnit) {
    makeChannel();
    ASSERT_TRUE(configure(m_rx.path()));
    const Bytes done = channelEvent(EVENT_TRANSFER_TX_COMPLETED);
    const Bytes failed = channelEvent(EVENT_TRANSFER_TX_FAILED);
    // While lost, failures are not counted.
    ASSERT_TRUE(m_rx.send(joined({failed, failed, failed, failed, failed, failed, done})));
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_UNIT_FOUND}));

    // Five failures leave it found; a success in between starts the count again.
    ASSERT_TRUE(m_rx.send(joined({failed, failed, failed, failed, failed, done, done})));
    ASSERT_TRUE(m_rx.send(joined({failed, failed, failed, failed, failed})));
    sendMarker();
    ASSERT_EQ(readReply(5).size(), 5u);
    EXPECT_EQ(m_codes.codes(), (std::vector<std::uint32_t>{NOTIFY_UNIT_FOUND}));

    // The sixth in a row loses it, once; the next success finds it again.
    ASSERT_TRUE(m_rx.send(joined({failed, failed, failed, done})));
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_UNIT_FOUND, NOTIFY_UNIT_LOST, NOTIFY_UNIT_FOUND}));
    ASSERT_TRUE(m_rx.send(done));
    sendMarker();
    ASSERT_EQ(readReply(5).size(), 5u);
    EXPECT_EQ(m_codes.codes(),
              (std::vector<std::uint32_t>{NOTIFY_UNIT_FOUND, NOTIFY_UNIT_LOST, NOTIFY_UNIT_FOUND}));
}

TEST_F(AntChannelTest, WritesGoAsOneAcknowledgedMessageOrABurst) {
    openWithUnit();
    const std::size_t from = m_rx.frameCount();
    Bytes seven{1, 2, 3, 4, 5, 6, 7};
    Bytes eight{11, 12, 13, 14, 15, 16, 17, 18};
    Bytes longest(255);
    for (std::size_t i = 0; i < longest.size(); ++i)
        longest[i] = static_cast<std::uint8_t>(i * 7 + 3);
    ASSERT_TRUE(channel().write(seven.data(), seven.size()));
    ASSERT_TRUE(channel().write(eight.data(), eight.size()));
    ASSERT_TRUE(channel().write(longest.data(), longest.size()));
    Bytes tooLong(256, 1);
    EXPECT_FALSE(channel().write(tooLong.data(), tooLong.size()));

    const std::vector<Bytes> sent = dataMessages(m_rx.waitForFrames(from, 1 + 2 + 32));
    ASSERT_EQ(sent.size(), 1u + 2u + 32u);
    // Seven bytes: one acknowledged message behind the first sequence byte after the set-up.
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 5), (Bytes{0xA4, 0x09, 0x4F, 0x00, 0x21}));
    EXPECT_EQ(Bytes(sent[0].begin() + 5, sent[0].begin() + 12), seven);

    // A burst: channel bytes 0, then sequence 1, 2, 3, 1, ... and the last flag; the data
    // of the packets joined are the sequence byte and the frame.
    auto checkBurst = [](const std::vector<Bytes>& packets, std::uint8_t sequence, const Bytes& frame) {
        Bytes data;
        std::uint8_t s = 0;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const Bytes& p = packets[i];
            ASSERT_EQ(p.size(), 13u);
            EXPECT_EQ(p[2], Sim::AntWire::BURST_DATA_ID);
            EXPECT_EQ(p[3], Sim::AntWire::burstChannelByte(0, s, i + 1 == packets.size())) << "packet " << i;
            s = Sim::AntWire::nextBurstSequence(s);
            data.insert(data.end(), p.begin() + 4, p.begin() + 12);
        }
        ASSERT_GE(data.size(), frame.size() + 1);
        EXPECT_EQ(data[0], sequence);
        EXPECT_EQ(Bytes(data.begin() + 1, data.begin() + 1 + static_cast<std::ptrdiff_t>(frame.size())),
                  frame);
    };
    checkBurst({sent.begin() + 1, sent.begin() + 3}, 0x31, eight);
    EXPECT_EQ(sent[2][3], 0xA0);
    checkBurst({sent.begin() + 3, sent.end()}, 0x41, longest);
    EXPECT_EQ(sent.back()[3], 0xA0);

    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(dataMessages(m_rx.frames()).size(), sent.size()) << "the refused frame was sent";
}

TEST_F(AntChannelTest, SequenceBytesCycleWithPeriodFifteen) {
    openWithUnit();
    const std::size_t from = m_rx.frameCount();
    const std::uint8_t one = 9;
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(channel().write(&one, 1));
    const std::vector<Bytes> sent = dataMessages(m_rx.waitForFrames(from, 16));
    ASSERT_EQ(sent.size(), 16u);
    const Bytes expected{0x21, 0x31, 0x41, 0x51, 0x61, 0x71, 0x81, 0x91,
                         0xA1, 0xB1, 0xC1, 0xD1, 0xE1, 0xF1, 0x11, 0x21};
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i][4], expected[i]) << "write " << i;
}

TEST_F(AntChannelTest, WriteIsRefusedWhileNoUnitAnswers) {
    makeChannel();
    const std::uint8_t one = 1;
    EXPECT_FALSE(channel().write(&one, 1)) << "not configured";
    ASSERT_TRUE(configure(m_rx.path()));
    const std::size_t from = m_rx.frameCount();
    EXPECT_FALSE(channel().write(&one, 1)) << "no unit found yet";
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(dataMessages(m_rx.waitForFrames(from, 0, 0ms)).empty());
}

TEST_F(AntChannelTest, AcknowledgedRepliesCarryOnlyShortPayloads) {
    openWithUnit();
    const Bytes shortReply = cspReply(0x06, {0x01, 0x20, 0x05});
    const Bytes longReply = cspReply(0x05, {0x01, 0x20, 0x01, 0x77});
    ASSERT_TRUE(m_rx.send(acknowledgedReply(0x12, shortReply)));
    ASSERT_TRUE(m_rx.send(acknowledgedReply(0x22, longReply)));
    EXPECT_EQ(readReply(shortReply.size()), shortReply);
    const Bytes marker = sendMarker();
    EXPECT_EQ(readReply(marker.size()), marker) << "a reply of 4 payload bytes came in one message";
}

TEST_F(AntChannelTest, ParserSkipsNoiseAndFramesWithABadCheckByte) {
    openWithUnit();
    const Bytes good = cspReply(0x06, {0x00, 0x10, 0x02});
    Bytes bad = acknowledgedReply(0x12, cspReply(0x06, {0x09, 0x09, 0x09}));
    bad.back() ^= 0x5A;
    Bytes stream{0x00, 0x13, 0xFF, 0x55};
    stream.insert(stream.end(), bad.begin(), bad.end());
    const Bytes next = acknowledgedReply(0x22, good);
    stream.insert(stream.end(), next.begin(), next.end());
    ASSERT_TRUE(m_rx.send(stream));
    EXPECT_EQ(readReply(good.size()), good);
    const Bytes marker = sendMarker();
    EXPECT_EQ(readReply(marker.size()), marker);
}

// Shorter frames than their layout are dropped before any byte of them is taken for
// a length: a two-byte burst frame once made the reassembly copy up to 64 KiB.
TEST_F(AntChannelTest, DataAndResponseFramesShorterThanTheirLayoutAreDropped) {
    openWithUnit();
    // Leaves large stale length bytes behind in the parser's frame.
    const Bytes filler = antFrame(0x61, Bytes(20, 0xFF));
    const std::vector<Bytes> shortFrames{
        antFrame(MESG_BURST_DATA_ID, {}),
        antFrame(MESG_BURST_DATA_ID, {0x00}),
        antFrame(MESG_BURST_DATA_ID, {0x00, 0x12}),
        antFrame(MESG_BURST_DATA_ID, {0x80, 0x12, 0x05}),
        antFrame(MESG_BURST_DATA_ID, {0x00, 0x13, 0x05, 0x00, 0x01, 0x02, 0x03, 0x04}),
        antFrame(MESG_ACKNOWLEDGED_DATA_ID, {}),
        antFrame(MESG_ACKNOWLEDGED_DATA_ID, {0x00}),
        antFrame(MESG_ACKNOWLEDGED_DATA_ID, {0x00, 0x12, 0x06, 0x00, 0x01, 0x01, 0x02, 0x03}),
        antFrame(MESG_RESPONSE_EVENT_ID, {}),
        antFrame(MESG_RESPONSE_EVENT_ID, {0x00}),
        antFrame(MESG_RESPONSE_EVENT_ID, {0x00, 0x01}),
    };
    for (const Bytes& f : shortFrames) {
        SCOPED_TRACE(testing::PrintToString(f));
        ASSERT_TRUE(m_rx.send(joined({filler, f})));
        const Bytes marker = sendMarker();
        EXPECT_EQ(readReply(marker.size()), marker);
    }
    EXPECT_EQ(m_codes.codes(), (std::vector<std::uint32_t>{NOTIFY_UNIT_FOUND}));
    // The reassembly still works afterwards.
    const Bytes reply = cspReply(0x05, Bytes(30, 0x3C));
    ASSERT_TRUE(m_rx.sendFrames(burstPackets(0x42, reply)));
    EXPECT_EQ(readReply(reply.size()), reply);
}

TEST_F(AntChannelTest, BurstsAreReassembledAndBrokenOnesDropped) {
    openWithUnit();
    auto reply = [](std::uint8_t tag, std::size_t payload) {
        Bytes p(payload);
        for (std::size_t i = 0; i < payload; ++i)
            p[i] = static_cast<std::uint8_t>(tag + i);
        return cspReply(0x05, p);
    };
    auto expectNextIsMarker = [this](const char* what) {
        const Bytes marker = sendMarker();
        EXPECT_EQ(readReply(marker.size()), marker) << what;
    };

    // Whole bursts; the filler of the last packet stays out.
    for (std::size_t payload : {4u, 5u, 12u, 100u, 251u}) {
        const Bytes r = reply(static_cast<std::uint8_t>(payload), payload);
        ASSERT_TRUE(m_rx.sendFrames(burstPackets(static_cast<std::uint8_t>(0x12 + payload), r)));
        EXPECT_EQ(readReply(r.size()), r) << payload;
    }
    expectNextIsMarker("bytes beyond the announced length were delivered");

    // A first packet with the previous first packet's sequence byte: the burst is a repeat.
    const Bytes a = reply(0x30, 20);
    const Bytes b = reply(0x60, 20);
    ASSERT_TRUE(m_rx.sendFrames(burstPackets(0x62, a)));
    EXPECT_EQ(readReply(a.size()), a);
    ASSERT_TRUE(m_rx.sendFrames(burstPackets(0x62, b)));
    // After a failed receive the same sequence byte starts a new burst.
    ASSERT_TRUE(m_rx.send(channelEvent(EVENT_TRANSFER_RX_FAILED)));
    ASSERT_TRUE(m_rx.sendFrames(burstPackets(0x62, b)));
    EXPECT_EQ(readReply(b.size()), b);
    expectNextIsMarker("a repeated burst was delivered");

    // A reply in one message in between: the next burst is new, whatever its sequence byte.
    ASSERT_TRUE(m_rx.sendFrames(burstPackets(0x72, a)));
    EXPECT_EQ(readReply(a.size()), a);
    expectNextIsMarker("marker");
    ASSERT_TRUE(m_rx.sendFrames(burstPackets(0x72, b)));
    EXPECT_EQ(readReply(b.size()), b);

    // The last flag while bytes are missing drops the burst; so does a failed receive.
    ASSERT_TRUE(m_rx.sendFrames(burstPackets(0x82, reply(0x10, 40), 2)));
    expectNextIsMarker("a truncated burst was delivered");
    const std::vector<Bytes> half = burstPackets(0x92, reply(0x20, 40));
    ASSERT_TRUE(m_rx.sendFrames({half.begin(), half.begin() + 3}));
    ASSERT_TRUE(m_rx.send(channelEvent(EVENT_TRANSFER_RX_FAILED)));
    ASSERT_TRUE(m_rx.sendFrames({half.begin() + 3, half.end()}));
    expectNextIsMarker("a failed burst was delivered");

    // Following packets without a first one deliver nothing.
    const std::vector<Bytes> all = burstPackets(0xA2, reply(0x40, 40));
    ASSERT_TRUE(m_rx.sendFrames({all.begin() + 1, all.end()}));
    expectNextIsMarker("a burst without its first packet was delivered");
}

// Data writes go out while the ANT thread parses: they must not empty the port input.
TEST_F(AntChannelTest, WriteKeepsInputThatIsNotParsedYet) {
    openWithUnit();
    Blocker blocker;
    ASSERT_TRUE(m_thread.post(&blocker));
    ASSERT_TRUE(blocker.waitRunning());
    const Bytes r = cspReply(0x06, {0x00, 0x40, 0x08});
    ASSERT_TRUE(m_rx.send(acknowledgedReply(0x12, r)));
    // Gives the port's reader time to take the bytes in; they wait there unparsed.
    std::this_thread::sleep_for(200ms);
    const Bytes command{0x05, 0x00, 0x03, 0x00, 0x40, 0x08, 0x4E};
    EXPECT_TRUE(channel().write(command.data(), command.size()));
    blocker.release();
    EXPECT_EQ(readReply(r.size()), r);
}

TEST_F(AntChannelTest, InputGivesUpPostingWhenTheAntThreadStops) {
    openWithUnit();
    Blocker blocker;
    ASSERT_TRUE(m_thread.post(&blocker));
    ASSERT_TRUE(blocker.waitRunning());
    Nothing nothing;
    while (m_thread.post(&nothing)) {
    }
    // The ring is full: the parsing job for this input cannot be posted.
    ASSERT_TRUE(m_rx.send(acknowledgedReply(0x12, cspReply(0x06, {0, 0, 1}))));
    std::this_thread::sleep_for(100ms);
    m_thread.terminate();

    // Detaching waits for the port's reader to leave the channel's notification.
    auto detaching = std::async(std::launch::async, [this] { channel().detach(); });
    const bool detached = detaching.wait_for(LIMIT) == std::future_status::ready;
    EXPECT_TRUE(detached) << "the port's reader is still trying to post";
    if (!detached)
        m_running = false; // lets a reader that ignores the stopping thread go, so the test ends
    blocker.release();
    detaching.wait();
    m_thread.join();
}

TEST_F(AntChannelTest, SuspendClosesChannel0UntilTheFourthTick) {
    openWithUnit();
    tick(); // not suspended: nothing to do
    std::size_t from = m_rx.frameCount();
    suspend();
    std::vector<Bytes> frames = m_rx.waitForFrames(from, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], CLOSE_REQUEST);

    // No ping while suspended, however long the link is quiet.
    from = m_rx.frameCount();
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(30ms);
        ASSERT_TRUE(m_rx.send(channelEvent(EVENT_TX)));
        tick();
    }
    const Bytes marker = sendMarker();
    EXPECT_EQ(readReply(marker.size()), marker);
    EXPECT_EQ(m_rx.frameCount(), from);

    tick();
    frames = m_rx.waitForFrames(from, 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], OPEN_REQUEST);
    EXPECT_EQ(frames[1], BROADCAST);

    // Reopened: a quiet link is pinged again.
    std::this_thread::sleep_for(30ms);
    from = m_rx.frameCount();
    ASSERT_TRUE(m_rx.send(channelEvent(EVENT_TX)));
    frames = m_rx.waitForFrames(from, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], PING);
}

TEST_F(AntChannelTest, SetUpFailsWithoutAnAnsweringReceiver) {
    AntChannelSettings settings = fastChannelSettings();
    settings.receiverWaitTries = 3;
    makeChannel(settings);
    SerialTest::PtyPair silent;
    const int number = portNumberOf(silent.path());
    EXPECT_FALSE(configure(silent.path()));
    EXPECT_NE(logText().find("VERIFY(success)"), std::string::npos);
    EXPECT_FALSE(isOpen());
    // The port was closed again.
    bool available = false;
    onAntThread(m_thread, [&] { available = channel().isAvailable(number); });
    EXPECT_TRUE(available);
    EXPECT_EQ(channel().portInfo().m_portNumber, 0);
}

TEST_F(AntChannelTest, HungUpReceiverClosesTheChannelOnTheAntThread) {
    openWithUnit();
    // Input right before the hang-up makes the port's reader notify as it goes.
    ASSERT_TRUE(m_rx.send(joined({channelEvent(EVENT_TX), channelEvent(EVENT_TX)})));
    m_rx.hangUp();
    EXPECT_TRUE(SerialTest::waitUntil([&] { return !isOpen(); }));
    const std::uint8_t one = 1;
    EXPECT_FALSE(channel().write(&one, 1));
    EXPECT_EQ(channel().portInfo().m_portNumber, 0);
}

// The parser keeps each frame in one buffer, so behind a short frame lie its own check
// byte and then the bytes of the longer frame before it. A burst packet read with them
// would deliver a reply that never came.
TEST_F(AntChannelTest, AShortBurstFrameIsNotReadWithTheBytesBehindIt) {
    openWithUnit();
    // A unit broadcast whose bytes from the third on are the reply 06 00 03 01 02 03 with
    // its check byte: the data of a whole one-packet burst.
    const Bytes stale = antFrame(0x4E, {0x00, 0x33, 0x06, 0x00, 0x03, 0x01, 0x02, 0x03, 0x07});
    const std::vector<Bytes> shortFrames{
        // Channel byte: first and last packet; its check byte stands where the unit's
        // sequence byte would, the stale reply behind it.
        antFrame(MESG_BURST_DATA_ID, {0x80}),
        // Eight bytes: the check byte would be the reply's last byte.
        antFrame(MESG_BURST_DATA_ID, {0x80, 0x34, 0x06, 0x00, 0x03, 0x01, 0x02, 0x03}),
    };
    for (const Bytes& f : shortFrames) {
        SCOPED_TRACE(testing::PrintToString(f));
        ASSERT_TRUE(m_rx.send(joined({stale, f})));
        const Bytes marker = sendMarker();
        EXPECT_EQ(readReply(marker.size()), marker) << "a short burst frame delivered a reply";
    }
}

// A response cut short after the echoed id would be read with its check byte as the
// code: the request would count as refused although its real response follows.
TEST_F(AntChannelTest, AResponseCutShortIsNotTakenForTheAwaitedOne) {
    makeChannel();
    m_rx.setCutResponseBeforeResponses(true);
    EXPECT_TRUE(configure(m_rx.path()));
    EXPECT_EQ(logText().find("VERIFY"), std::string::npos) << logText();
}

// The probe may close the port; on the port's own thread that close could not wait for
// the thread to end. Input makes the port notify, and the probe still runs only on
// the ANT thread.
TEST_F(AntChannelTest, ThePortIsProbedOnTheAntThreadOnlyNotWhereInputIsNotified) {
    auto log = std::make_shared<ProbeLog>();
    Communication::setCommPortFactory(
        [log] { return std::unique_ptr<CommPortAbs>(std::make_unique<ProbeRecordingPort>(log)); });
    struct ResetFactory {
        ~ResetFactory() { Communication::setCommPortFactory(nullptr); }
    } resetFactory;
    openWithUnit();
    std::thread::id antThread;
    ASSERT_TRUE(onAntThread(m_thread, [&] { antThread = std::this_thread::get_id(); }));
    for (int i = 0; i < 5; ++i) {
        const Bytes marker = sendMarker();
        ASSERT_EQ(readReply(marker.size()), marker);
    }
    EXPECT_TRUE(isOpen());
    std::lock_guard<std::mutex> lock(log->mutex);
    EXPECT_GT(log->count, 0u);
    EXPECT_EQ(log->threads, std::set<std::thread::id>{antThread});
}

// After the set-up the port's input holds the unit's replies and the receiver's events:
// a channel request (closing and reopening channel 0) must not throw them away.
TEST_F(AntChannelTest, ChannelRequestsAfterTheSetUpKeepInputThatIsNotParsedYet) {
    openWithUnit();
    struct Step {
        const char* name;
        std::function<void()> request;
    };
    const std::vector<Step> steps{
        {"close", [this] { channel().suspend(); }},
        {"open",
         [this] {
             for (int i = 0; i < 4; ++i)
                 channel().tick();
         }},
    };
    std::uint8_t payload = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::size_t from = m_rx.frameCount();
        Blocker blocker;
        ASSERT_TRUE(m_thread.post(&blocker));
        ASSERT_TRUE(blocker.waitRunning());
        // Queued ahead of the parsing job the reply below makes the port post.
        PostedJob request(step.request);
        ASSERT_TRUE(m_thread.post(&request));
        const Bytes r = cspReply(0x06, {0x00, 0x40, ++payload});
        ASSERT_TRUE(m_rx.send(acknowledgedReply(0x12, r)));
        // Gives the port's reader time to take the bytes in; they wait there unparsed.
        std::this_thread::sleep_for(200ms);
        blocker.release();
        ASSERT_TRUE(request.waitDone());
        // The request went out while the reply waited in the port.
        EXPECT_FALSE(m_rx.waitForFrames(from, 1).empty());
        EXPECT_EQ(readReply(r.size()), r);
    }
}

} // namespace
