/*
 * Tests the receiver simulator from the host's side, through a pseudo-terminal. The fixture starts
 * the simulator with a scripted unit, opens its device path as a host and offers helpers that open
 * the channel, send transfers and collect bursts. Requests travel as raw frames, and answers are
 * read back through the codec's parser. A transfer needs an open channel, and it completes only
 * after a button press has made the unit present. Frames and counters are separate views of the
 * simulator, so tests wait for a counter where no answer shows that a frame has been read.
 */
#include "devices/protocol/antcodec.h"
#include "sim/antreceiver.h"

#include "common/waitlimit.h"

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace Norvak::Communication;
using namespace std::chrono_literals;
using Norvak::Sim::AntReceiverSim;
using Norvak::Sim::AntSimStats;
using Norvak::Sim::AntSimTiming;
using Norvak::Sim::ISimUnit;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

using Norvak::Test::WAIT_LIMIT;

// Takes the length byte from the data's size, so callers list only the data, channel byte first.
Bytes frame(std::uint8_t id, const Bytes& data) {
    return buildAntFrame(id, data.data(), data.size());
}
Bytes response(std::uint8_t id, std::uint8_t code = RESPONSE_NO_ERROR) {
    return frame(MESG_RESPONSE_EVENT_ID, {CHANNEL_0, id, code});
}
// An event has the layout of a response, with the event marker where a response names its request.
Bytes event(std::uint8_t code) {
    return frame(MESG_RESPONSE_EVENT_ID, {CHANNEL_0, MESG_EVENT_ID, code});
}
bool isEvent(const Bytes& f, std::uint8_t code) {
    // Compares the whole frame, so channel and check byte have to match too.
    return f == event(code);
}
bool isEventTx(const Bytes& f) {
    return isEvent(f, EVENT_TX);
}
bool isTransferEvent(const Bytes& f) {
    return isEvent(f, EVENT_TRANSFER_TX_COMPLETED) || isEvent(f, EVENT_TRANSFER_TX_FAILED);
}

// Counts the directory's entries, including the dot entries and the descriptor that the listing
// itself uses. The number is therefore only good for comparing two calls. It is 0 if the directory
// cannot be opened.
std::size_t openDescriptors() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d))
            ++n;
        ::closedir(d);
    }
    return n;
}

// The program's side of the link: the pseudo-terminal slave in raw mode, read
// frame by frame with the codec's parser.
class PtyHost {
public:
    // The time is taken when the bytes are read, so frames that come in with one read share it.
    struct Received {
        Bytes frame;
        Clock::time_point at;
    };

    explicit PtyHost(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Leaves the object without a descriptor; callers find out through isOpen, and sends and
        // reads then fail.
        if (m_fd < 0)
            return;
        // Raw mode is needed because the frames are binary: a terminal in its default mode would
        // echo input, translate line ends and hold bytes back until a line is complete.
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B115200);
        ::cfsetospeed(&t, B115200);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    ~PtyHost() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // A write may take only part of the bytes, so the rest is offered again until all are out. An
    // error or a write of nothing ends the attempt.
    bool send(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The next frame, within `limit`.
    std::optional<Bytes> next(std::chrono::milliseconds limit = WAIT_LIMIT) {
        return nextWhere([](const Bytes&) { return true; }, limit);
    }
    // The next frame for which `wanted` holds; the others are skipped.
    std::optional<Bytes> nextWhere(const std::function<bool(const Bytes&)>& wanted,
                                   std::chrono::milliseconds limit = WAIT_LIMIT) {
        // One deadline covers the whole search. If each skipped frame started a new wait, the
        // steady EVENT_TX frames could keep it going forever.
        const auto deadline = Clock::now() + limit;
        for (;;) {
            // Frames queued earlier are looked at first, without regard to the deadline. What
            // follows the match stays queued for the next call; what was skipped is gone.
            while (!m_frames.empty()) {
                Received r = std::move(m_frames.front());
                m_frames.erase(m_frames.begin());
                if (wanted(r.frame))
                    return r.frame;
            }
            if (!fill(deadline))
                return std::nullopt;
        }
    }
    // The first frame that is not an EVENT_TX.
    std::optional<Bytes> nextAnswer(std::chrono::milliseconds limit = WAIT_LIMIT) {
        return nextWhere([](const Bytes& f) { return !isEventTx(f); }, limit);
    }
    // Every frame that arrives within `span`.
    std::vector<Received> collect(std::chrono::milliseconds span) {
        // Starts with frames that were already queued, so the result can hold some that arrived
        // before this call.
        const auto deadline = Clock::now() + span;
        while (fill(deadline)) {
        }
        std::vector<Received> all = std::move(m_frames);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before the
        // next frames go in.
        m_frames.clear();
        return all;
    }
    // Every frame that arrives until `done` holds for them, or a test has waited long enough.
    std::vector<Received> collectUntil(const std::function<bool(const std::vector<Received>&)>& done) {
        const auto deadline = Clock::now() + WAIT_LIMIT;
        // The condition sees the full list each time, also before the first read, so it has to
        // count from the start on each call. On a time-out the frames so far are returned, and the
        // caller checks whether they suffice.
        while (!done(m_frames) && fill(deadline)) {
        }
        std::vector<Received> all = std::move(m_frames);
        m_frames.clear();
        return all;
    }
    // Frames the parser dropped for a wrong check byte since this host was opened.
    std::size_t badFrames() const { return m_bad; }

private:
    // Reads what comes before `deadline`; false when nothing came.
    bool fill(Clock::time_point deadline) {
        // Rounded down to whole milliseconds, so a remainder below one millisecond counts as
        // expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || m_fd < 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        // A hang-up without readable data also ends here and counts as nothing received.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0 || !(p.revents & POLLIN))
            return false;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        // Taken once right after the read, before parsing, so that parsing time does not enter the
        // measured distances.
        const auto now = Clock::now();
        // One read can bring several frames or only part of one. The parser keeps the part for the
        // next call, so true means that bytes came, not that a frame is ready. The complete frame
        // is stored with sync, length and check byte.
        m_bad += m_parser.feed(buffer, static_cast<std::size_t>(n), [&](const AntMessage&) {
            m_frames.push_back({Bytes(m_parser.frame(), m_parser.frame() + m_parser.frameSize()), now});
        });
        return true;
    }

    int m_fd = -1;
    AntFrameParser m_parser;
    std::vector<Received> m_frames;
    std::size_t m_bad = 0;
};

// The serial port as the codec sees it: reads wait for all bytes or the time-out.
class FdChannel : public IChannel {
public:
    // Borrows the descriptor and never closes it. The host that owns it must stay alive, and bytes
    // read here no longer reach the host's own queue.
    explicit FdChannel(int fd) : m_fd(fd) {}
    bool write(const std::uint8_t* data, std::size_t n) override {
        // A partial write counts as a failure and is not continued.
        return n == 0 || ::write(m_fd, data, n) == static_cast<ssize_t>(n);
    }
    std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) override {
        // The limit applies to the whole read and not to each piece, so a slow trickle of bytes
        // cannot stretch it.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t got = 0;
        while (got < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{m_fd, POLLIN, 0};
            // Kept at zero or above because poll takes a negative time-out as endless. With a
            // time-out of 0 the read still collects what is already waiting, which is what the
            // codec's flush asks for.
            if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) <= 0 ||
                !(p.revents & POLLIN))
                break;
            const ssize_t r = ::read(m_fd, dest + got, n - got);
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        // Fewer bytes than asked for means that the time ran out or the descriptor failed; the
        // caller sees only the count.
        return got;
    }
    bool setup(const std::uint8_t*, std::size_t) override { return true; }

private:
    int m_fd;
};

// A unit that records each request and answers from a script (or echoes).
class ScriptedUnit : public ISimUnit {
public:
    // The request is recorded before the reply is made. The reply function runs with the mutex
    // held, so it must not call back into this unit. Without a reply function the payload is
    // echoed.
    std::vector<std::uint8_t> onRequest(const std::vector<std::uint8_t>& payload) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(payload);
        return m_reply ? m_reply(payload) : payload;
    }
    void setReply(std::function<Bytes(const Bytes&)> reply) {
        // The simulator may ask for a reply while the test replaces the function, hence the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reply = std::move(reply);
    }
    // Returns a copy, so the test can examine it while further requests arrive.
    std::vector<Bytes> requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    std::function<Bytes(const Bytes&)> m_reply;
    std::vector<Bytes> m_requests;
};

// A reply frame of the command protocol: [command][length, 2 bytes, high first][payload][XOR].
Bytes replyFrame(std::uint8_t command, std::size_t payloadLength) {
    // For command 15 with 2 payload bytes the frame is 15, 0, 2, 1, 8 and the check byte 4, since
    // 15 ^ 0 ^ 2 ^ 1 ^ 8 is 4. The payload follows i * 7 + 1, so misplaced bytes stand out. The
    // whole frame is 4 bytes longer than the payload.
    Bytes r{command, static_cast<std::uint8_t>(payloadLength >> 8), static_cast<std::uint8_t>(payloadLength)};
    for (std::size_t i = 0; i < payloadLength; ++i)
        r.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    r.push_back(xorChecksum(0, r.begin(), r.end()));
    return r;
}

// Expects exactly eight bytes; with the channel byte they make the 9 data bytes of an acknowledged
// message.
Bytes acknowledged(const Bytes& eight) {
    Bytes d{CHANNEL_0};
    d.insert(d.end(), eight.begin(), eight.end());
    return frame(MESG_ACKNOWLEDGED_DATA_ID, d);
}
// Eight zeros. The zero in first place is what sets a ping apart, as data carries a sequence byte
// other than zero there.
const Bytes PING(8, 0);

class AntReceiverSimTest : public ::testing::Test {
protected:
    // The unit is attached before the start, and the device path is opened only after it. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void startSim(AntSimTiming timing = AntSimTiming::fast()) {
        m_sim = std::make_unique<AntReceiverSim>(timing);
        m_sim->attachUnit(m_unit);
        ASSERT_TRUE(m_sim->start());
        m_host = std::make_unique<PtyHost>(m_sim->devicePath());
        ASSERT_TRUE(m_host->isOpen());
    }
    // The wrist-unit link's channel set-up, answers checked on the way.
    void openChannel() {
        // The order is that of a real set-up. 0x9A, 0x19 is 6554 with the low byte first, and the
        // channel id's 1, 0 is device number 1.
        const std::vector<Bytes> requests = {
            frame(MESG_ASSIGN_CHANNEL_ID, {CHANNEL_0, PARAMETER_TX_NOT_RX, 1}),
            frame(MESG_CHANNEL_ID_ID, {CHANNEL_0, 1, 0, 10, 2}),
            frame(MESG_CHANNEL_MESG_PERIOD_ID, {CHANNEL_0, 0x9A, 0x19}),
            frame(MESG_CHANNEL_RADIO_FREQ_ID, {CHANNEL_0, 65}),
            frame(MESG_OPEN_CHANNEL_ID, {CHANNEL_0}),
        };
        for (const Bytes& r : requests) {
            ASSERT_TRUE(m_host->send(r));
            // Byte 2 of the request is its id, which the response has to name. Events are skipped
            // because EVENT_TX frames may mix in once the channel is open.
            EXPECT_EQ(m_host->nextAnswer(), response(r[2]));
        }
        // A broadcast has no answer, so a test that depends on its arrival has to wait for the
        // counter.
        ASSERT_TRUE(m_host->send(frame(MESG_BROADCAST_DATA_ID, Bytes(9, 0))));
    }
    // Sends one host transfer and answers the transfer event that follows.
    std::optional<Bytes> transfer(const Bytes& eight) {
        // Use it for one transfer at a time: the event does not say which transfer it belongs to.
        // Frames that precede the event are skipped and lost, so it returns before a reply that
        // follows the event is touched.
        if (!m_host->send(acknowledged(eight)))
            return std::nullopt;
        return m_host->nextWhere(isTransferEvent);
    }
    // Sends `bytes` (a multiple of 8) as a host burst.
    void sendBurst(const Bytes& bytes) {
        // Whole packets only; a remainder below 8 bytes would not be sent. The packets go out
        // without waiting in between, and one transfer event answers the entire burst.
        const std::size_t packets = bytes.size() / 8;
        for (std::size_t i = 0; i < packets; ++i) {
            Bytes d{burstChannelByte(CHANNEL_0, i, i + 1 == packets)};
            d.insert(d.end(), bytes.begin() + 8 * i, bytes.begin() + 8 * i + 8);
            ASSERT_TRUE(m_host->send(frame(MESG_BURST_DATA_ID, d)));
        }
    }
    // The burst packets of the next unit reply up to and including the last one,
    // or up to an EVENT_TRANSFER_RX_FAILED.
    std::vector<Bytes> receiveBurst() {
        std::vector<Bytes> packets;
        while (auto f = m_host->nextWhere([](const Bytes& b) {
            return b[2] == MESG_BURST_DATA_ID || isEvent(b, EVENT_TRANSFER_RX_FAILED);
        })) {
            packets.push_back(*f);
            // The event that reports a broken burst is kept as the last element, so the caller can
            // tell a broken burst from a finished one. If neither comes in time, the packets so
            // far are returned.
            if (f->at(2) != MESG_BURST_DATA_ID || (f->at(3) & SEQUENCE_LAST_MESSAGE))
                break;
        }
        return packets;
    }

    // Members are destroyed in reverse order: first the host closes its end, then the simulator
    // goes, and this pointer is released last.
    std::shared_ptr<ScriptedUnit> m_unit = std::make_shared<ScriptedUnit>();
    std::unique_ptr<AntReceiverSim> m_sim;
    std::unique_ptr<PtyHost> m_host;
};

// ---------------------------------------------------------------- set-up

TEST_F(AntReceiverSimTest, AnswersTheSetUpRequestsExactly) {
    startSim();
    ASSERT_TRUE(m_host->send(frame(MESG_REQUEST_ID, {0, MESG_VERSION_ID})));
    // Read with next and not nextAnswer, so an unexpected EVENT_TX before the channel opens would
    // fail the comparison.
    EXPECT_EQ(m_host->next(),
              buildAntFrame(MESG_VERSION_ID, AntReceiverSim::VERSION.data(), AntReceiverSim::VERSION.size()));
    ASSERT_TRUE(m_host->send(frame(MESG_REQUEST_ID, {0, MESG_CAPABILITIES_ID})));
    EXPECT_EQ(m_host->next(), buildAntFrame(MESG_CAPABILITIES_ID, AntReceiverSim::CAPABILITIES.data(),
                                            AntReceiverSim::CAPABILITIES.size()));
    // The team receiver's own requests are answered too.
    ASSERT_TRUE(m_host->send(frame(MESG_CHANNEL_SEARCH_TIMEOUT_ID, {CHANNEL_0, 12})));
    EXPECT_EQ(m_host->next(), response(MESG_CHANNEL_SEARCH_TIMEOUT_ID));
    // Before the channel opens there is no radio traffic: each answer is the next frame.
    ASSERT_TRUE(m_host->send(frame(MESG_ASSIGN_CHANNEL_ID, {CHANNEL_0, PARAMETER_TX_NOT_RX, 1})));
    // Spelled out once as bytes to pin the response format: channel 0, request 0x42, code 0, and
    // the XOR of it all.
    EXPECT_EQ(m_host->next(), (Bytes{0xA4, 0x03, 0x40, 0x00, 0x42, 0x00, 0xA4 ^ 0x03 ^ 0x40 ^ 0x42}));

    // Assigns the channel a second time, which the simulator answers like the first.
    openChannel();
    EXPECT_TRUE(m_host->nextWhere(isEventTx).has_value());
    // The channel's first EVENT_TX can come before the receiver read the
    // host's broadcast: wait for the broadcast itself.
    ASSERT_TRUE(m_sim->waitFor([](const AntSimStats& s) { return s.broadcasts > 0; }, WAIT_LIMIT));
    // One snapshot serves all the checks below, so they describe the same moment.
    const AntSimStats s = m_sim->stats();
    EXPECT_TRUE(s.channelOpen);
    EXPECT_EQ(s.channelPeriod, 6554);
    EXPECT_EQ(s.broadcasts, 1u);
    EXPECT_EQ(s.versionRequests, 1u);
    EXPECT_EQ(s.capabilityRequests, 1u);
    EXPECT_EQ(m_host->badFrames(), 0u);
}

TEST_F(AntReceiverSimTest, TheCodecRunsTheWholeChannelSetUpAgainstIt) {
    // The real codec replaces the hand-made frames here, so each side checks the other's idea of
    // the protocol.
    AntSimTiming timing = AntSimTiming::fast();
    timing.resetPause = 50ms;
    startSim(timing);
    FdChannel port(m_host->fd());
    // The reply time-out is the general test limit, so that a busy machine does not fail a
    // request.
    AntProtocol codec(&port, nullptr, static_cast<unsigned>(WAIT_LIMIT.count()));

    std::uint8_t version[9] = {};
    ASSERT_TRUE(codec.readVersion(version));
    ASSERT_TRUE(codec.reset());
    // Deaf for the pause after it took the reset in: asked only afterwards.
    ASSERT_TRUE(m_sim->waitFor([](const AntSimStats& s) { return s.resets == 1; }, WAIT_LIMIT));
    // Twice the pause of 50 ms. A request sent during the pause would be lost and would then run
    // into the time-out.
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(codec.readVersion(version));
    EXPECT_EQ(Bytes(version, version + 9),
              Bytes(AntReceiverSim::VERSION.begin(), AntReceiverSim::VERSION.end()));
    std::uint8_t caps[4] = {};
    ASSERT_TRUE(codec.readCapabilities(caps));
    std::uint8_t r[3] = {};
    ASSERT_TRUE(codec.assignChannel(CHANNEL_0, PARAMETER_TX_NOT_RX, 1, r));
    EXPECT_EQ(Bytes(r, r + 3), (Bytes{0, MESG_ASSIGN_CHANNEL_ID, 0}));
    ASSERT_TRUE(codec.setChannelId(CHANNEL_0, 1, 10, 2));
    ASSERT_TRUE(codec.setChannelPeriod(CHANNEL_0, 6554));
    ASSERT_TRUE(codec.setRFFrequency(CHANNEL_0, 65));
    ASSERT_TRUE(codec.openChannel(CHANNEL_0, r));
    EXPECT_EQ(Bytes(r, r + 3), (Bytes{0, MESG_OPEN_CHANNEL_ID, 0}));
    const std::uint8_t zeros[8] = {};
    ASSERT_TRUE(codec.sendBroadcastData(CHANNEL_0, zeros));
    ASSERT_TRUE(
        m_sim->waitFor([](const AntSimStats& s) { return s.broadcasts == 1 && s.eventTx > 0; }, WAIT_LIMIT));

    const auto frames = m_sim->hostFrames();
    Bytes ids;
    for (const Bytes& f : frames)
        ids.push_back(f[2]);
    // One id for each of the ten codec calls, in order. The third and fourth are both 0x4D because
    // version and capabilities are asked for with the same request message.
    EXPECT_EQ(ids, (Bytes{0x4D, 0x4A, 0x4D, 0x4D, 0x42, 0x51, 0x43, 0x45, 0x4B, 0x4E}));
    EXPECT_EQ(m_sim->stats().resets, 1u);
}

TEST_F(AntReceiverSimTest, IsDeafForTheResetPauseAndComesBackClosed) {
    AntSimTiming timing = AntSimTiming::fast();
    timing.resetPause = 300ms;
    startSim(timing);
    openChannel();
    ASSERT_TRUE(m_host->nextWhere(isEventTx).has_value());

    // Reset and a version request in one write: the request falls into the pause.
    Bytes both = frame(MESG_SYSTEM_RESET_ID, {0});
    const Bytes version = frame(MESG_REQUEST_ID, {0, MESG_VERSION_ID});
    both.insert(both.end(), version.begin(), version.end());
    const auto sent = Clock::now();
    // Both frames leave in one write, so the version request is already there when the pause
    // begins.
    ASSERT_TRUE(m_host->send(both));
    m_host->collect(20ms); // radio frames already under way
    auto quiet = m_host->collect(150ms);
    // On a busy machine the two collections may outlast the 300 ms pause, and then a frame would
    // be legitimate. Silence is demanded only if the time shows that the pause was still running.
    if (Clock::now() - sent < 300ms) {
        EXPECT_TRUE(quiet.empty()) << "no answer and no EVENT_TX during the pause";
    }
    // The pause starts when the reset is read, a little after sending, which the extra 50 ms allow
    // for.
    std::this_thread::sleep_until(sent + 350ms);
    ASSERT_TRUE(m_host->send(version));
    auto answer = m_host->next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->at(2), MESG_VERSION_ID);
    EXPECT_TRUE(m_host->collect(50ms).empty()) << "the reset closed the channel";
    const AntSimStats s = m_sim->stats();
    EXPECT_FALSE(s.channelOpen);
    // Two version requests were sent but only one is counted: the one in the pause was discarded,
    // not answered late.
    EXPECT_EQ(s.versionRequests, 1u);
    EXPECT_EQ(s.resets, 1u);
}

TEST_F(AntReceiverSimTest, AnswersFaultsAndNonsenseWithResponseCodes) {
    startSim();
    // A message that needs an open channel.
    ASSERT_TRUE(m_host->send(acknowledged(PING)));
    // No channel has been opened yet, so the message is refused with a response that names its own
    // id.
    EXPECT_EQ(m_host->next(), response(MESG_ACKNOWLEDGED_DATA_ID, Norvak::Sim::CHANNEL_IN_WRONG_STATE));
    ASSERT_TRUE(m_host->send(frame(0x77, {0})));
    // An unknown id is answered too, so the host gets an error code and not a time-out.
    EXPECT_EQ(m_host->next(), response(0x77, Norvak::Sim::INVALID_MESSAGE));

    // A failure code by fault switch: the request is not carried out.
    m_sim->setResponseCode(MESG_OPEN_CHANNEL_ID, 0x15);
    ASSERT_TRUE(m_host->send(frame(MESG_OPEN_CHANNEL_ID, {CHANNEL_0})));
    EXPECT_EQ(m_host->next(), response(MESG_OPEN_CHANNEL_ID, 0x15));
    EXPECT_FALSE(m_sim->stats().channelOpen);
    EXPECT_TRUE(m_host->collect(30ms).empty()) << "no EVENT_TX from a channel that did not open";
    // The set code stays in force until it is replaced; storing the success code lets the request
    // be carried out again.
    m_sim->setResponseCode(MESG_OPEN_CHANNEL_ID, RESPONSE_NO_ERROR);
    ASSERT_TRUE(m_host->send(frame(MESG_OPEN_CHANNEL_ID, {CHANNEL_0})));
    EXPECT_EQ(m_host->next(), response(MESG_OPEN_CHANNEL_ID));
    EXPECT_TRUE(m_sim->stats().channelOpen);

    // Closing stops the radio traffic.
    ASSERT_TRUE(m_host->send(frame(MESG_CLOSE_CHANNEL_ID, {CHANNEL_0})));
    EXPECT_EQ(m_host->nextAnswer(), response(MESG_CLOSE_CHANNEL_ID));
    // Throws away events that were already on their way when the channel closed. Only the next 50
    // ms have to be silent.
    m_host->collect(20ms);
    EXPECT_TRUE(m_host->collect(50ms).empty());
}

TEST_F(AntReceiverSimTest, BadChecksumsAndEventsBeforeResponsesOnRequest) {
    startSim();
    const Bytes version = frame(MESG_REQUEST_ID, {0, MESG_VERSION_ID});
    m_sim->corruptChecksums(1);
    ASSERT_TRUE(m_host->send(version));
    // The first answer is spoiled and dropped by the host's parser, so the frame returned below
    // belongs to this second request.
    ASSERT_TRUE(m_host->send(version));
    auto answer = m_host->next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->at(2), MESG_VERSION_ID);
    EXPECT_EQ(m_host->badFrames(), 1u) << "the first answer came with a wrong check byte";

    m_sim->sendEventsBeforeResponses(1);
    ASSERT_TRUE(m_host->send(frame(MESG_ASSIGN_CHANNEL_ID, {CHANNEL_0, PARAMETER_TX_NOT_RX, 1})));
    // The channel is still closed, so this event can only stem from the switch. It has to come
    // ahead of the response, which is why next is used.
    EXPECT_EQ(m_host->next(), event(EVENT_TX));
    EXPECT_EQ(m_host->next(), response(MESG_ASSIGN_CHANNEL_ID));
    ASSERT_TRUE(m_host->send(frame(MESG_CHANNEL_ID_ID, {CHANNEL_0, 1, 0, 10, 2})));
    // The switch was set for one response, so this one arrives without an event before it.
    EXPECT_EQ(m_host->next(), response(MESG_CHANNEL_ID_ID));

    // A host frame with a wrong check byte is ignored.
    Bytes bad = version;
    bad.back() ^= 1;
    ASSERT_TRUE(m_host->send(bad));
    // The counter shows that the frame was read. Without this wait the silence below might only
    // mean that it had not arrived yet.
    ASSERT_TRUE(m_sim->waitFor([](const AntSimStats& s) { return s.badFramesReceived == 1; }, WAIT_LIMIT));
    EXPECT_TRUE(m_host->collect(30ms).empty());
}

// ---------------------------------------------------------------- radio timing

TEST_F(AntReceiverSimTest, RealTimingSendsOneEventTxPerChannelPeriod) {
    startSim(AntSimTiming::real());
    // Taken before the channel opens. The real distance to the opening is shorter than the
    // measured one, so the lower bound stays valid.
    const auto start = Clock::now();
    openChannel();
    constexpr std::size_t COUNT = 6;
    std::vector<Clock::time_point> times;
    m_host->collectUntil([&](const std::vector<PtyHost::Received>& frames) {
        // The list passed in holds all frames so far, so the times are rebuilt on each call and
        // not added up.
        times.clear();
        for (const auto& r : frames)
            if (isEventTx(r.frame))
                times.push_back(r.at);
        return times.size() >= COUNT;
    });
    // 6554/32768 s is 200 ms: the n-th event comes n periods after the
    // channel opened or later, never sooner; a busy machine only delays it.
    ASSERT_GE(times.size(), COUNT);
    // Six periods of 200 ms are 1200 ms; the bound allows 1 ms less for each, which makes 1194 ms.
    EXPECT_GE(times[COUNT - 1] - start, COUNT * 199ms);
}

TEST_F(AntReceiverSimTest, RealTimingSpacesBurstPackets) {
    startSim(AntSimTiming::real());
    openChannel();
    m_sim->pressButton();
    // 100 payload bytes make a frame of 104, and with the sequence byte 105. That is 13 full
    // packets and a fourteenth with one byte of content.
    m_unit->setReply([](const Bytes&) { return replyFrame(6, 100); });
    const auto isBurst = [](const PtyHost::Received& r) { return r.frame[2] == MESG_BURST_DATA_ID; };
    // Thirteen gaps of about 3 ms each; only a lower bound is safe to check.
    // A busy machine only delays packets, but a delayed first packet shortens
    // the span seen from here, so a burst is asked for up to three times and
    // one of them must show the whole span; bursts sent at once show none.
    Clock::duration longest{};
    // Ends as soon as one burst shows enough distance; 13 gaps of 3 ms are 39 ms, so 25 ms leaves
    // room for a late first packet.
    for (int attempt = 0; attempt < 3 && longest < 25ms; ++attempt) {
        ASSERT_EQ(transfer({0x21, 6, 0, 0, 6, 0, 0, 0}), event(EVENT_TRANSFER_TX_COMPLETED));
        // The reply follows one period later and takes about 40 ms.
        std::vector<PtyHost::Received> packets;
        for (auto& r : m_host->collectUntil([&](const std::vector<PtyHost::Received>& frames) {
                 // The EVENT_TX frames keep coming between the packets, so burst frames are
                 // counted, not all frames.
                 return std::count_if(frames.begin(), frames.end(), isBurst) >= 14;
             }))
            if (isBurst(r))
                packets.push_back(std::move(r));
        ASSERT_EQ(packets.size(), 14u); // 1 + 104 bytes
        EXPECT_TRUE(packets.back().frame[3] & SEQUENCE_LAST_MESSAGE);
        longest = std::max(longest, packets.back().at - packets.front().at);
    }
    EXPECT_GE(longest, 25ms);
}

// ---------------------------------------------------------------- transfers

TEST_F(AntReceiverSimTest, TheButtonPressMakesTheUnitAnswerPings) {
    startSim();
    openChannel();
    EXPECT_EQ(transfer(PING), event(EVENT_TRANSFER_TX_FAILED)) << "no unit before the button press";
    m_sim->pressButton();
    // Pressing the button is what makes the unit answer; attaching it in the fixture is not
    // enough.
    EXPECT_EQ(transfer(PING), event(EVENT_TRANSFER_TX_COMPLETED));
    EXPECT_TRUE(m_unit->requests().empty()) << "pings stay on the radio";
    // Takes the unit off the air again without closing the channel, so the host still gets its
    // event, but a failed one.
    m_sim->setUnitPresent(false);
    EXPECT_EQ(transfer(PING), event(EVENT_TRANSFER_TX_FAILED));
    const AntSimStats s = m_sim->stats();
    EXPECT_EQ(s.transfersCompleted, 1u);
    EXPECT_EQ(s.transfersFailed, 2u);
    // Counts each acknowledged message sent by the host, whether its transfer completed or not.
    EXPECT_EQ(s.acknowledged, 3u);
}

TEST_F(AntReceiverSimTest, DroppedAcknowledgementsFailTheNextTransfers) {
    startSim();
    openChannel();
    m_sim->pressButton();
    // Each transfer uses up one of the two losses, whether it carries data or is a ping, so the
    // third succeeds.
    m_sim->dropAcknowledgements(2);
    EXPECT_EQ(transfer({0x21, 1, 0, 0, 1, 0, 0, 0}), event(EVENT_TRANSFER_TX_FAILED));
    EXPECT_EQ(transfer(PING), event(EVENT_TRANSFER_TX_FAILED));
    EXPECT_EQ(transfer(PING), event(EVENT_TRANSFER_TX_COMPLETED));
    EXPECT_TRUE(m_unit->requests().empty()) << "a lost transfer never reached the unit";
}

TEST_F(AntReceiverSimTest, ShortRepliesComeBackAsOneAcknowledgedMessage) {
    startSim();
    openChannel();
    m_sim->pressButton();
    // The check byte is the XOR of the other three: 15 ^ 0 ^ 0 is 15.
    const Bytes command{15, 0, 0, 15}; // command 15, no parameters, XOR
    const Bytes reply = replyFrame(15, 2);
    m_unit->setReply([&](const Bytes&) { return reply; });

    Bytes eight{0x21};
    eight.insert(eight.end(), command.begin(), command.end());
    // An acknowledged message always carries 8 bytes: one sequence byte, four of the command and
    // here three of filler. The value 0xEE makes the filler easy to recognise in the unit's
    // request.
    eight.resize(8, 0xEE);
    EXPECT_EQ(transfer(eight), event(EVENT_TRANSFER_TX_COMPLETED));
    // The 6 byte reply and its sequence byte make 7 bytes, which fit in one message, so no burst
    // is needed.
    auto ack = m_host->nextWhere([](const Bytes& f) { return f[2] == MESG_ACKNOWLEDGED_DATA_ID; });
    ASSERT_TRUE(ack.has_value());
    const auto decoded = decodeAcknowledgedData({ack->at(2), ack->data() + 3, ack->at(1)});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->channel, CHANNEL_0);
    EXPECT_NE(decoded->data[0], 0) << "the unit's sequence byte is never a ping's";
    EXPECT_EQ(Bytes(decoded->data.begin() + 1, decoded->data.begin() + 1 + reply.size()), reply);

    // The unit saw the command behind the host's sequence byte, filler included.
    ASSERT_EQ(m_unit->requests().size(), 1u);
    // The unit receives seven bytes for a command of four, so it has to take the true length from
    // the command itself.
    EXPECT_EQ(m_unit->requests()[0], Bytes(eight.begin() + 1, eight.end()));
    EXPECT_EQ(m_sim->stats().unitAcknowledged, 1u);
}

TEST_F(AntReceiverSimTest, HostBurstsReachTheUnitWhole) {
    startSim();
    openChannel();
    m_sim->pressButton();
    m_unit->setReply([](const Bytes&) { return Bytes{}; });
    Bytes data(32 * 8);
    data[0] = 0x31;
    // Starts at 1 so that the sequence byte set above stays as it is.
    for (std::size_t i = 1; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    sendBurst(data);
    EXPECT_EQ(m_host->nextWhere(isTransferEvent), event(EVENT_TRANSFER_TX_COMPLETED));
    // The transfer event can reach the host before the unit has been given the request, so the
    // counter is awaited first.
    ASSERT_TRUE(m_sim->waitFor([](const AntSimStats& s) { return s.unitRequests == 1; }, WAIT_LIMIT));
    ASSERT_EQ(m_unit->requests().size(), 1u);
    // 32 packets carry 256 bytes; without the sequence byte the unit gets 255.
    EXPECT_EQ(m_unit->requests()[0], Bytes(data.begin() + 1, data.end()));
    EXPECT_EQ(m_sim->stats().bursts, 1u);
}

TEST_F(AntReceiverSimTest, AHostBurstOutOfSequenceFails) {
    startSim();
    openChannel();
    m_sim->pressButton();
    // Packets 0, 1, 3: the third should have carried sequence 2.
    for (std::uint8_t cb : {std::uint8_t{0x00}, std::uint8_t{0x20}, std::uint8_t{0xE0}}) {
        // 0xE0 combines the last flag 0x80 with sequence 3, which is 0x60, on channel 0. The flag
        // ends the burst, so the simulator has to pass its verdict then.
        Bytes d{cb, 0x31, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(m_host->send(frame(MESG_BURST_DATA_ID, d)));
    }
    EXPECT_EQ(m_host->nextWhere(isTransferEvent), event(EVENT_TRANSFER_TX_FAILED));
    // Not even the packets that came in order may be handed over.
    EXPECT_TRUE(m_unit->requests().empty());
}

TEST_F(AntReceiverSimTest, A255ByteReplyArrivesAsPacketsWithTheSequenceBits) {
    startSim();
    openChannel();
    m_sim->pressButton();
    const Bytes reply = replyFrame(5, 251); // 255 bytes
    ASSERT_EQ(reply.size(), 255u);
    m_unit->setReply([&](const Bytes&) { return reply; });
    ASSERT_EQ(transfer({0x21, 5, 0, 3, 1, 0, 100, 0}), event(EVENT_TRANSFER_TX_COMPLETED));

    const std::vector<Bytes> packets = receiveBurst();
    // 256 bytes fill the 32 packets exactly, so there is no filler and the joined bytes can be
    // compared with the whole reply.
    ASSERT_EQ(packets.size(), 32u); // the unit's sequence byte and 255 bytes
    Bytes joined;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const auto p = decodeBurstPacket({packets[i][2], packets[i].data() + 3, packets[i][1]});
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->channel, CHANNEL_0);
        // Packet 0 has sequence 0, later ones repeat 1, 2, 3: packet 4 gives (4 - 1) % 3 + 1,
        // which is 1 again.
        EXPECT_EQ(p->sequence, i == 0 ? 0 : (i - 1) % 3 + 1) << "packet " << i;
        EXPECT_EQ(p->last, i == 31) << "packet " << i;
        joined.insert(joined.end(), p->data.begin(), p->data.end());
    }
    EXPECT_NE(joined[0], 0);
    EXPECT_EQ(Bytes(joined.begin() + 1, joined.end()), reply);
    EXPECT_EQ(m_sim->stats().unitBursts, 1u);
}

TEST_F(AntReceiverSimTest, BurstFaultsBreakRepeatAndCutTheUnitsReplies) {
    startSim();
    openChannel();
    m_sim->pressButton();
    const Bytes reply = replyFrame(5, 60); // 64 bytes + sequence byte: 9 packets
    m_unit->setReply([&](const Bytes&) { return reply; });
    // The leading 0x21 is the host's sequence byte; the same command is sent for each fault, so
    // the replies differ only by what the fault does to them.
    const Bytes command{0x21, 5, 0, 3, 1, 0, 60, 0};

    // Broken off half way by EVENT_TRANSFER_RX_FAILED, no last packet.
    m_sim->failBursts(1);
    ASSERT_EQ(transfer(command), event(EVENT_TRANSFER_TX_COMPLETED));
    std::vector<Bytes> failed = receiveBurst();
    // Four of the nine packets and then the failure event, which receiveBurst puts at the end.
    ASSERT_EQ(failed.size(), 5u);
    EXPECT_EQ(failed.back(), event(EVENT_TRANSFER_RX_FAILED));
    for (std::size_t i = 0; i + 1 < failed.size(); ++i)
        EXPECT_FALSE(failed[i][3] & SEQUENCE_LAST_MESSAGE);

    // Cut short: the last-packet flag comes on packet 4 of 9.
    m_sim->truncateBursts(1);
    ASSERT_EQ(transfer(command), event(EVENT_TRANSFER_TX_COMPLETED));
    std::vector<Bytes> cut = receiveBurst();
    ASSERT_EQ(cut.size(), 4u);
    // Sequence 3 with the last flag is just what a genuine burst of four packets ends with. A
    // receiver can notice the loss only by comparing the length in the reply with the bytes it
    // got.
    EXPECT_EQ(cut.back()[3], burstChannelByte(CHANNEL_0, 3, true));

    // Sent twice: both copies start with the same sequence byte.
    m_sim->repeatBursts(1);
    ASSERT_EQ(transfer(command), event(EVENT_TRANSFER_TX_COMPLETED));
    std::vector<Bytes> first = receiveBurst();
    std::vector<Bytes> second = receiveBurst();
    ASSERT_EQ(first.size(), 9u);
    // Identical down to the sequence byte, which is how a receiver can recognise the second copy
    // as a repeat.
    EXPECT_EQ(first, second);

    // The faults were used up: the next reply is whole, with a new sequence byte.
    ASSERT_EQ(transfer(command), event(EVENT_TRANSFER_TX_COMPLETED));
    std::vector<Bytes> whole = receiveBurst();
    ASSERT_EQ(whole.size(), 9u);
    // Index 4 is the first byte after sync, length, id and channel byte, which is the unit's
    // sequence byte. It has to change, or a new reply would look like a repeat of the last one.
    EXPECT_NE(whole[0][4], first[0][4]);
    EXPECT_EQ(Bytes(whole[0].begin() + 5, whole[0].begin() + 12), Bytes(reply.begin(), reply.begin() + 7));
}

// ---------------------------------------------------------------- plug and stop

TEST_F(AntReceiverSimTest, UnplugHangsUpTheSlaveAndReplugGivesAFreshReceiver) {
    startSim();
    openChannel();
    ASSERT_TRUE(m_sim->unplug());
    EXPECT_TRUE(m_sim->devicePath().empty());
    // poll reports a hang-up even if it was not asked for, so POLLIN is enough here.
    pollfd p{m_host->fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    EXPECT_FALSE(m_sim->unplug()) << "already out";

    // The old descriptor stays hung up after this; the host has to open the returned path anew.
    const std::string path = m_sim->replug();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(m_sim->devicePath(), path);
    m_host = std::make_unique<PtyHost>(path);
    ASSERT_TRUE(m_host->isOpen());
    // Nothing of the old state may carry over, so the host needs the full channel set-up again.
    EXPECT_FALSE(m_sim->stats().channelOpen);
    EXPECT_TRUE(m_host->collect(30ms).empty()) << "a fresh receiver has no channel open";
    ASSERT_TRUE(m_host->send(frame(MESG_REQUEST_ID, {0, MESG_VERSION_ID})));
    auto answer = m_host->next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->at(2), MESG_VERSION_ID);
}

TEST(AntReceiverSimLifetime, StopLeavesNoDescriptorsOrThreadsBehind) {
    // Taken before the simulator exists, so whatever the simulator opens shows up as a difference.
    const std::size_t before = openDescriptors();
    {
        AntReceiverSim sim(AntSimTiming::fast());
        ASSERT_TRUE(sim.start());
        EXPECT_TRUE(sim.start()) << "a second start keeps the running receiver";
        EXPECT_FALSE(sim.devicePath().empty());
        sim.stop();
        EXPECT_TRUE(sim.devicePath().empty());
        // stop alone has to release the descriptors, without waiting for the destructor.
        EXPECT_EQ(openDescriptors(), before);
        ASSERT_TRUE(sim.start());
        // Shows that a stopped simulator can be started again, and that the count really reacts to
        // a running one.
        EXPECT_GT(openDescriptors(), before);
    } // the destructor stops the second run
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
